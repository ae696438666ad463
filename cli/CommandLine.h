#pragma once
// What the command lines of our tools (boardsim, hwtool) share.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// Makes every option and argument of `app` and its subcommands refuse an
// empty value: an empty address, range or count is a mistake, never "all"
// or "the default".
inline void RefuseEmptyValues(CLI::App& app) {
    static const CLI::Validator notEmpty(
        [](std::string& value) { return value.empty() ? std::string("an empty value is not allowed") : std::string(); },
        "", "NOT_EMPTY");
    for (CLI::Option* option : app.get_options())
        if (option->get_type_size() != 0) option->check(notEmpty);
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) RefuseEmptyValues(*sub);
}

// The first level of a parsed command line, from the program down through
// the subcommands given, that lacks the subcommand it requires; null when
// none does.
inline const CLI::App* LevelLackingSubcommand(const CLI::App& app) {
    const CLI::App* level = &app;
    while (level->get_subcommands().size() >= level->get_require_subcommand_min()) {
        const std::vector<CLI::App*> given = level->get_subcommands();
        if (given.empty()) return nullptr;
        level = given.front();
    }
    return level;
}

// "hwtool smbus": the program's file name and the subcommands down to `level`.
inline std::string CommandPath(const CLI::App& level) {
    const CLI::App* parent = level.get_parent();
    if (!parent) return std::filesystem::path(level.get_name()).filename().string();
    return CommandPath(*parent) + " " + level.get_name();
}

// What a level lacking its subcommand was given instead (the first word
// that is no option, which the parser left over there) and the subcommands
// it has, e.g. `hwtool smbus: unknown command "reed"; the commands are:
// detect, read, write`.
inline std::string MissingSubcommandText(const CLI::App& level) {
    std::string names;
    for (const CLI::App* sub : level.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    const std::vector<std::string> left = level.remaining();
    const auto word = std::find_if(left.begin(), left.end(), [](const std::string& w) { return w.rfind('-', 0) != 0; });
    const std::string said = word == left.end() ? "a command is required" : "unknown command \"" + *word + "\"";
    return CommandPath(level) + ": " + said + "; the commands are: " + names;
}

// Ends a failed parse as CLI::App::exit does (same streams and exit codes),
// except that a missing subcommand is said with MissingSubcommandText.
inline int Exit(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App* level = LevelLackingSubcommand(app);
    const bool missingSubcommand =
        level && std::string(error.what()) ==
                     CLI::RequiredError::Subcommand(level->get_require_subcommand_min()).what();
    if (!missingSubcommand) return app.exit(error);
    return app.exit(CLI::RequiredError(MissingSubcommandText(*level), CLI::ExitCodes::RequiredError));
}

}  // namespace cli
