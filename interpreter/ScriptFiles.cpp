// The files a script names: the log file of LOGFILE and the dump file of
// DMEM. A relative name is taken against the current folder.
#include <filesystem>
#include <string>
#include <system_error>

#include "interpreter/Interpreter.h"
#include "os/Files.h"
#include "os/Utf8.h"

namespace {

// The file a script's name stands for, as an absolute path, so that it always
// names a plain file (never a device) in the current folder or where the
// script says. Empty when the name is empty.
std::string ScriptFilePath(const UnicodeString& name) {
    if (name.empty()) return {};
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(os::Utf8FromWide(name), error);
    return error ? std::string() : path.string();
}

}  // namespace

bool TInterpreter::RunLogfile(const UnicodeString& name) {
    MessageText = L"Logfile = " + name;
    CloseLogFile();
    LogFileSet = true;
    // Created anew and kept open, empty, until it is closed; a file that
    // cannot be created is not reported.
    const std::string path = ScriptFilePath(name);
    if (!path.empty())
        LogFile = os::CreateFile(path, os::GENERIC_READ | os::GENERIC_WRITE, 0, os::CREATE_ALWAYS,
                                 os::FILE_ATTRIBUTE_NORMAL);
    return true;
}

void TInterpreter::CloseLogFile() {
    if (os::IsValidHandle(LogFile)) os::CloseHandle(LogFile);
    LogFile = os::InvalidHandle;
    LogFileSet = false;
}

bool TInterpreter::SaveOutputLines(const UnicodeString& name, const TStringList& more) {
    const std::string path = ScriptFilePath(name);
    if (path.empty()) return false;
    // ANSI text, every line followed by CR LF; characters outside the 8-bit
    // range become "?".
    std::string text;
    auto append = [&text](const TStringList& lines) {
        for (const UnicodeString& line : lines) {
            for (wchar_t c : line) text.push_back(static_cast<u32>(c) < 0x100 ? static_cast<char>(c) : '?');
            text += "\r\n";
        }
    };
    append(OutputLines);
    append(more);
    return os::WriteWholeFile(path, text.data(), text.size());
}
