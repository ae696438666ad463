#pragma once
// Test helpers: run the system's iasl and dmidecode on bytes we produce or
// read, and pick fields out of their text output.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/Types.h"
#include "os/testing/RunCommand.h"

namespace tables_testing {

inline bool ToolExists(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"}) {
        if (std::filesystem::exists(std::string(dir) + name)) return true;
    }
    return false;
}

inline std::filesystem::path TempDir(const std::string& name) {
    const char* base = std::getenv("NORVIK_TEST_TMP");
    std::filesystem::path dir = base && *base ? base : std::filesystem::temp_directory_path();
    dir /= name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<u8>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Disassembles one table with iasl; the .dsl text, or nothing on failure.
inline std::optional<std::string> IaslDisassemble(const std::vector<u8>& table, const std::string& name) {
    auto dir = TempDir("iasl-" + name);
    auto file = dir / (name + ".dat");
    WriteFile(file, table);
    os::testing::RunCommand("cd '" + dir.string() + "' && iasl -d '" + file.filename().string() + "'",
                            os::testing::Output::StdoutAndStderr);
    auto dsl = dir / (name + ".dsl");
    if (!std::filesystem::exists(dsl)) return std::nullopt;
    std::string text = ReadText(dsl);
    std::filesystem::remove_all(dir);
    return text;
}

// Every value iasl prints for a field label ("SCI Interrupt : 0009"), in
// order, as numbers.
inline std::vector<u64> IaslFields(const std::string& dsl, const std::string& label) {
    std::vector<u64> values;
    std::istringstream in(dsl);
    std::string line;
    const std::string key = " " + label + " : ";
    while (std::getline(in, line)) {
        auto pos = line.find(key);
        if (pos == std::string::npos) continue;
        std::string rest = line.substr(pos + key.size());
        try {
            values.push_back(std::stoull(rest, nullptr, 16));
        } catch (...) {
        }
    }
    return values;
}

}  // namespace tables_testing
