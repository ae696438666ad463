// hwtool script TEXT | hwtool script --file F: runs a hardware command script
// on the machine and prints the value it delivered, the interpreter's message
// and its output lines. Exit code 0 when every statement succeeded, 1 when
// one failed.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/Hextext.h"
#include "interpreter/Interpreter.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Utf8.h"
#include "tools/hwtool/Commands.h"

namespace hwtool {
namespace {

// Scripts are short; a file above this is no script.
constexpr size_t MaxScriptFileSize = 1u << 20;

struct ScriptArgs {
    std::string text;
    std::string file;
};

// Only a regular file is read (never a FIFO or a device, which could block).
UnicodeString ReadScriptFile(const std::string& file) {
    std::error_code error;
    const std::string path = std::filesystem::absolute(file, error).string();
    std::vector<u8> data;
    if (!error && os::ReadWholeFile(path, data, MaxScriptFileSize))
        return os::WideFromUtf8(std::string(data.begin(), data.end()));
    if (!error && os::GetLastError() == os::ERROR_FILE_TOO_LARGE)
        throw Failure("the script file '" + file + "' is larger than the 1 MB a script may have");
    throw Failure("cannot read the script file '" + file + "': " + os::FormatMessageText(os::GetLastError()));
}

}  // namespace

void AddScriptCommands(CLI::App& app) {
    auto args = std::make_shared<ScriptArgs>();
    CLI::App* script = app.add_subcommand("script", "run a hardware command script on the machine");
    CLI::Option* text = script->add_option("TEXT", args->text, "the script");
    CLI::Option* file = script->add_option("--file", args->file, "read the script from this file");
    text->excludes(file);
    script->callback([args, text, file] {
        if (text->count() == 0 && file->count() == 0) throw Failure("give the script's text or --file FILE");
        const UnicodeString source = file->count() != 0 ? ReadScriptFile(args->file) : os::WideFromUtf8(args->text);
        Hardware();
        bool ok = false;
        {
            TInterpreter interpreter;
            i32 value = 0;
            ok = interpreter.Evaluate(source, &value);
            PrintLine(L"value: " + (interpreter.ValueDelivered() ? HexDwordText(static_cast<u32>(value))
                                                                  : UnicodeString(L"none")));
            PrintLine(L"message: " + interpreter.MessageText);
            PrintLine(std::string("output:"));
            for (const UnicodeString& line : interpreter.OutputLines) PrintLine(line);
        }
        if (!ok) throw CLI::RuntimeError(1);
    });
}

}  // namespace hwtool
