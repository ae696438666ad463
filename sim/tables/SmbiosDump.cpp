#include "sim/tables/SmbiosDump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "os/WriteAll.h"
#include "sim/tables/Smbios.h"

namespace sim::tables {

Bytes BuildSmbiosDump(u8 major, u8 minor, const Bytes& table) {
    Bytes dump = BuildSmbiosEntryPoint(major, minor, kSmbiosDumpTableOffset, table);
    dump.resize(kSmbiosDumpTableOffset, 0);
    dump.insert(dump.end(), table.begin(), table.end());
    return dump;
}

bool WriteSmbiosDump(const std::string& path, u8 major, u8 minor, const Bytes& table, std::string* error) {
    Bytes dump = BuildSmbiosDump(major, minor, table);
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = os::WriteAll(fd, dump.data(), dump.size()) == dump.size();
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        if (error) *error = path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
    }
    return ok;
}

}  // namespace sim::tables
