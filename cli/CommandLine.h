#pragma once
// What the command lines of our tools (boardsim, hwtool) share.
#include <CLI/CLI.hpp>
#include <string>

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

}  // namespace cli
