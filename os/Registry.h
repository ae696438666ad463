#pragma once
// The registry store: a tree of keys under a few roots, each key holding
// named, typed values. It lives in one file of the sysroot ("registry.txt",
// owner-only) and every change is written to a temporary file that is renamed
// over the old one, under a lock file, so processes sharing the sysroot see
// one store. Key names are '\'-separated paths compared without regard to
// ASCII case; empty path parts are ignored. Value names are compared the
// same way; the empty name is the key's default value.
//
// HKEY_LOCAL_MACHINE\Hardware is volatile, as on the system, where it is
// built from the firmware at start: the simulated machine keeps it in a store
// file of its own in its folder ("hardware.txt"), made with the machine, so
// that a new machine brings its own and none of the one before. The uninstall
// entries of the machine's installed software
// (HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)
// live there too. Reads see both files as one store; a change below those
// keys goes to the machine's.
//
// A line of a store file that cannot be read makes the store damaged: reads
// skip the line, changes are refused (ERROR_BADDB) so nothing in it is lost,
// and RegistryDamage names the file and the line.
//
// Results are error codes of os/Error.h (ERROR_SUCCESS on success); the
// functions do not touch the thread's last error.
#include <string>
#include <vector>

#include "base/Types.h"

namespace os {

enum RegRoot {
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER,
    HKEY_LOCAL_MACHINE,
    HKEY_USERS,
    HKEY_CURRENT_CONFIG,
};

// Access rights asked for when opening a key.
using RegSam = u32;
inline constexpr RegSam KEY_QUERY_VALUE = 0x0001;
inline constexpr RegSam KEY_SET_VALUE = 0x0002;
inline constexpr RegSam KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr RegSam KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr RegSam KEY_NOTIFY = 0x0010;
inline constexpr RegSam KEY_CREATE_LINK = 0x0020;
inline constexpr RegSam KEY_WOW64_64KEY = 0x0100;  // view flags: the store
inline constexpr RegSam KEY_WOW64_32KEY = 0x0200;  // has one view, both accepted
inline constexpr RegSam KEY_WOW64_RES = 0x0300;
inline constexpr RegSam DELETE_ACCESS = 0x00010000;
inline constexpr RegSam READ_CONTROL = 0x00020000;
inline constexpr RegSam WRITE_DAC = 0x00040000;
inline constexpr RegSam WRITE_OWNER = 0x00080000;
inline constexpr RegSam KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr RegSam KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr RegSam KEY_ALL_ACCESS = 0xF003F;

// Value types.
inline constexpr u32 REG_NONE = 0;
inline constexpr u32 REG_SZ = 1;
inline constexpr u32 REG_EXPAND_SZ = 2;
inline constexpr u32 REG_BINARY = 3;
inline constexpr u32 REG_DWORD = 4;
inline constexpr u32 REG_MULTI_SZ = 7;
inline constexpr u32 REG_QWORD = 11;

// An open key. Closed when destroyed; movable, not copyable. The key is
// looked up anew by every operation, so changes by others are seen and a key
// deleted meanwhile answers ERROR_KEY_DELETED.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() = default;
    RegKey(RegKey&&) = default;
    RegKey& operator=(RegKey&&) = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Opens subKey under root (a null or empty subKey opens the root) with
    // the rights asked for. ERROR_FILE_NOT_FOUND when the key is missing,
    // ERROR_ACCESS_DENIED when the key refuses one of the rights, ERROR_BADDB
    // when the store file cannot be read.
    u32 Open(RegRoot root, const char* subKey, RegSam access);
    // Opens or creates the key (and the keys above it); needs no rights of
    // the parent. ERROR_ACCESS_DENIED as Open.
    u32 Create(RegRoot root, const char* subKey, RegSam access);
    void Close();
    bool IsOpen() const { return open_; }

    // Reads a value: on success its type (when type is not null), its bytes
    // into data (when data is not null) and its length into size. When data
    // is not null and *size is smaller than the value, answers ERROR_MORE_DATA,
    // sets *size to the length needed and leaves data untouched. With a null
    // data only the length is reported. Needs KEY_QUERY_VALUE.
    u32 QueryValue(const char* name, u32* type, void* data, u32* size) const;
    // Writes a value (creating or replacing it). Needs KEY_SET_VALUE.
    u32 SetValue(const char* name, u32 type, const void* data, u32 size) const;
    // The name of the subkey at `index` in name order (case-insensitive);
    // ERROR_NO_MORE_ITEMS past the last. Needs KEY_ENUMERATE_SUB_KEYS.
    u32 EnumKey(u32 index, std::string& name) const;
    // The name of the value at `index` in the order the values were first
    // written; ERROR_NO_MORE_ITEMS past the last. Needs KEY_QUERY_VALUE.
    u32 EnumValue(u32 index, std::string& name) const;

private:
    u32 Check(RegSam needed) const;

    bool open_ = false;
    RegRoot root_ = HKEY_LOCAL_MACHINE;
    std::string path_;
    RegSam access_ = 0;
};

// Filling the store directly (tests, board profiles, installers): no access
// rights are checked. Keys above the value are created as needed.
u32 RegistrySetValue(RegRoot root, const std::string& key, const std::string& name, u32 type,
                     const std::vector<u8>& data);
// A REG_SZ value stored with its terminating zero.
u32 RegistrySetString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& text);
u32 RegistrySetDword(RegRoot root, const std::string& key, const std::string& name, u32 value);
u32 RegistrySetQword(RegRoot root, const std::string& key, const std::string& name, u64 value);
// Creates the key (and those above it) when missing.
u32 RegistryCreateKey(RegRoot root, const std::string& key);
// Removes a key with everything below it; ERROR_FILE_NOT_FOUND when missing.
u32 RegistryDeleteKey(RegRoot root, const std::string& key);
// Removes one value; ERROR_FILE_NOT_FOUND when the key or value is missing.
u32 RegistryDeleteValue(RegRoot root, const std::string& key, const std::string& name);
// Makes a key refuse to be opened with any of the rights in `denied`
// (0 lifts the refusal). Stands in for a key whose security forbids them.
u32 RegistrySetKeyDenied(RegRoot root, const std::string& key, RegSam denied);

// Where the store lives: SysPath("registry.txt").
std::string RegistryFilePath();
// The Hardware hive of the current machine, or of the machine in a folder:
// <machine folder>/hardware.txt.
std::string HardwareHivePath();
std::string HardwareHivePath(const std::string& machineFolder);
// Sets one value of a key that the machine's hive holds (see above) in a
// hive file, creating the file when it is missing (a machine being made
// writes its own).
u32 WriteHardwareHive(const std::string& file, const std::string& key, const std::string& name, u32 type,
                      const std::vector<u8>& data);
// "<file> line <n>: <what>" for the first damaged line of the store or the
// hive, or "" when both read whole.
std::string RegistryDamage();

}  // namespace os
