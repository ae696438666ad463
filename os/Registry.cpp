/*
 * Keeps a registry of keys and typed values in two text files and rebuilds it in memory on each
 * call. LoadBoth merges the store file with the machine's Hardware hive into a map keyed by
 * lower-cased path, so lookups ignore case. Reads hold a shared flock on registry.lock and changes
 * an exclusive one. Each change goes through ChangeStore, which loads the map, lets a lambda edit
 * it and writes the files back when their serialized text differs. RegKey holds only a path and
 * the rights asked for, so each query sees the files as they are at that moment.
 */
#include "os/Registry.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"

namespace os {
namespace {

// ---- The store in memory -------------------------------------------------

struct RegValue {
    // Compared without regard to case by SameName, but stored in the spelling first written.
    std::string Name;
    u32 Type = REG_NONE;
    std::vector<u8> Data;
};

struct RegKeyRecord {
    std::string Path;  // full path as first written, root name included
    // Rights refused when the key is opened; CheckOpen tests the asked rights against it.
    RegSam Denied = 0;
    std::vector<RegValue> Values;  // in the order first written
};

// Keyed by the lower-cased full path, so map order is name order.
using Store = std::map<std::string, RegKeyRecord>;

struct LoadedStore {
    Store Keys;
    bool Damaged = false;  // some line could not be read
    std::string Damage;    // where: "<file> line <n>: ..."
};

// Null for any other value; FullPath then returns an empty path and the callers answer
// ERROR_INVALID_HANDLE.
const char* RootName(RegRoot root) {
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    }
    return nullptr;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Root name and the '\'-separated parts of subKey without empty parts; empty
// when the root is not one of ours.
std::string FullPath(RegRoot root, const char* subKey) {
    const char* rootName = RootName(root);
    if (!rootName) return {};
    std::string path = rootName;
    std::string part;
    const std::string sub = subKey ? subKey : "";
    for (size_t i = 0; i <= sub.size(); ++i) {
        if (i == sub.size() || sub[i] == '\\') {
            if (!part.empty()) path += "\\" + part;
            part.clear();
        } else {
            part += sub[i];
        }
    }
    return path;
}

// Empty for a root; EnsureKey never asks for the parent of a root.
std::string ParentPath(const std::string& path) {
    size_t p = path.rfind('\\');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

bool IsRootPath(const std::string& path) { return path.find('\\') == std::string::npos; }

// Looks the path up lower-cased; a root is found only when a record for it has been stored.
RegKeyRecord* FindKey(Store& store, const std::string& path) {
    auto it = store.find(Lower(path));
    return it == store.end() ? nullptr : &it->second;
}

// A key exists when it is stored or is a root.
bool KeyExists(Store& store, const std::string& path) { return IsRootPath(path) || FindKey(store, path); }

// The recursion stores every ancestor up to the root first, so enumeration sees intermediate keys.
// A key keeps the spelling it was first created with, and the returned reference stays valid
// because std::map insertions do not move elements.
RegKeyRecord& EnsureKey(Store& store, const std::string& path) {
    if (!IsRootPath(path)) EnsureKey(store, ParentPath(path));
    auto [it, added] = store.try_emplace(Lower(path));
    if (added) it->second.Path = path;
    return it->second;
}

// A linear search that returns the first value whose name matches without regard to case.
RegValue* FindValue(RegKeyRecord& key, const std::string& name) {
    for (auto& v : key.Values) {
        if (SameName(v.Name, name)) return &v;
    }
    return nullptr;
}

// ---- The store file -------------------------------------------------------
// Larger than any store the programs make; a larger file is no store.
constexpr size_t kMaxStoreFile = 64u << 20;

// Lines: "key =<path>", "denied 0x<rights>", "value =<name> <type> :<hex>".
// Names are escaped: '%' and bytes outside '!'..'~' as %XX.

std::string Escape(const std::string& s) {
    // Each byte from '!' to '~' except '%' is kept, anything else becomes %XX, and the token
    // always starts with '=': "a b" gives "=a%20b".
    static const char* digits = "0123456789ABCDEF";
    std::string out = "=";
    for (unsigned char c : s) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Needs the leading '=' and two hex digits after each '%'; other characters are copied as they
// stand, so "=a%20b" reads back as "a b".
bool Unescape(const std::string& token, std::string& out) {
    if (token.empty() || token[0] != '=') return false;
    out.clear();
    for (size_t i = 1; i < token.size(); ++i) {
        if (token[i] != '%') {
            out += token[i];
            continue;
        }
        // Fewer than two characters follow the '%', so the escape is cut short.
        if (i + 2 >= token.size()) return false;
        int hi = HexDigit(token[i + 1]);
        int lo = HexDigit(token[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return true;
}

// Two upper-case hex digits per byte after a ':', so {0x01, 0xAB} gives ":01AB".
std::string HexBytes(const std::vector<u8>& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = ":";
    for (u8 b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool ParseHexBytes(const std::string& token, std::vector<u8>& out) {
    // An odd number of digits cannot make whole bytes and is refused.
    if (token.empty() || token[0] != ':' || (token.size() - 1) % 2 != 0) return false;
    out.clear();
    for (size_t i = 1; i < token.size(); i += 2) {
        int hi = HexDigit(token[i]);
        int lo = HexDigit(token[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<u8>(hi << 4 | lo));
    }
    return true;
}

// Base 0 reads "0x1F" as well as plain decimal, so both the hex rights and the decimal types
// Serialize writes parse here. Trailing text, values above 32 bits and a leading '-' are refused,
// since strtoull would otherwise wrap a negative number.
bool ParseNumber(const std::string& token, u32& out) {
    if (token.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(token.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull || token[0] == '-') return false;
    out = static_cast<u32>(v);
    return true;
}

// False marks the line damaged. current carries the key of the last good key line to the denied
// and value lines after it, blank and '#' lines are skipped, and each kind must have exactly its
// number of tokens, which the read into extra checks.
bool ParseLine(const std::string& line, Store& store, RegKeyRecord*& current) {
    std::istringstream in(line);
    std::string word, a, b, c, extra;
    in >> word;
    if (word.empty() || word[0] == '#') return true;
    if (word == "key") {
        current = nullptr;  // values after a bad key line belong to no key
        std::string path;
        if (!(in >> a) || (in >> extra) || !Unescape(a, path)) return false;
        // The path must begin with one of the roots.
        const size_t sep = path.find('\\');
        const std::string root = path.substr(0, sep);
        const std::string rest = sep == std::string::npos ? std::string() : path.substr(sep + 1);
        // The root must match one of the five names exactly, case included; FullPath then drops
        // empty parts from the rest.
        for (RegRoot r : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG}) {
            if (root == RootName(r)) {
                current = &EnsureKey(store, FullPath(r, rest.c_str()));
                return true;
            }
        }
        return false;
    }
    // A denied or value line before any readable key line belongs to no key and counts as damage.
    if (!current) return false;
    if (word == "denied") {
        u32 denied = 0;
        if (!(in >> a) || (in >> extra) || !ParseNumber(a, denied)) return false;
        current->Denied = denied;
        return true;
    }
    if (word == "value") {
        RegValue v;
        u32 type = 0;
        if (!(in >> a >> b >> c) || (in >> extra)) return false;
        if (!Unescape(a, v.Name) || !ParseNumber(b, type) || !ParseHexBytes(c, v.Data)) return false;
        v.Type = type;
        // A second value of the same name replaces the first and keeps its place in the order.
        if (RegValue* old = FindValue(*current, v.Name)) *old = std::move(v);
        else current->Values.push_back(std::move(v));
        return true;
    }
    return false;
}

// Marks the store damaged; the first place found is the one reported.
void MarkDamaged(LoadedStore& loaded, const std::string& where) {
    if (!loaded.Damaged) loaded.Damage = where;
    loaded.Damaged = true;
}

// A bad line is marked but the lines after it are still read, so the loaded map holds everything
// readable while the damage mark blocks any rewrite.
LoadedStore LoadStore(const std::string& file) {
    LoadedStore loaded;
    std::vector<u8> bytes;
    if (!ReadWholeFile(file, bytes, kMaxStoreFile)) {
        // No file yet is an empty store; one that cannot be read is damaged.
        const u32 error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            MarkDamaged(loaded, file + ": " + FormatMessageText(error));
        return loaded;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    RegKeyRecord* current = nullptr;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        // Drops the carriage return of a file with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!ParseLine(line, loaded.Keys, current))
            MarkDamaged(loaded, file + " line " + std::to_string(number) + ": the line cannot be read");
    }
    return loaded;
}

// Walks the map in lower-cased path order, so a parent always precedes its subkeys and the same
// map always gives the same text; ChangeStore relies on that when it compares text before and
// after a change.
std::string Serialize(const Store& store) {
    std::string out = "# registry store\n";
    for (const auto& [lower, key] : store) {
        out += "key " + Escape(key.Path) + "\n";
        if (key.Denied) {
            char buf[32];
            // Written only when some right is denied; a missing line reads back as 0.
            std::snprintf(buf, sizeof buf, "denied 0x%X\n", key.Denied);
            out += buf;
        }
        for (const auto& v : key.Values) {
            out += "value " + Escape(v.Name) + " " + std::to_string(v.Type) + " " + HexBytes(v.Data) + "\n";
        }
    }
    return out;
}

// Written to a temporary file beside the store and renamed over it.
bool SaveStore(const std::string& file, const Store& store) {
    const std::string text = Serialize(store);
    return WriteWholeFile(file, text.data(), text.size());
}

// ---- The Hardware hive ----------------------------------------------------

// The keys a machine brings with it: the volatile Hardware tree and the
// uninstall entries of the software its system has installed.
const std::string kMachineKeys[] = {
    "hkey_local_machine\\hardware",
    "hkey_local_machine\\software\\microsoft\\windows\\currentversion\\uninstall",
};

// Takes a lower-cased path and matches a root itself or anything below it; the added '\' keeps
// "hkey_local_machine\hardwarex" out.
bool InHardwareHive(const std::string& lowerPath) {
    for (const std::string& root : kMachineKeys) {
        if (lowerPath == root || lowerPath.compare(0, root.size() + 1, root + "\\") == 0) return true;
    }
    return false;
}

// The keys of `store` that belong to the hive (or all others).
Store HivePart(const Store& store, bool hive) {
    Store part;
    for (const auto& [lower, key] : store)
        if (InHardwareHive(lower) == hive) part.emplace(lower, key);
    return part;
}

// The store as the programs see it: the store file without any Hardware keys
// of its own, and the machine's hive.
LoadedStore LoadBoth() {
    LoadedStore loaded = LoadStore(RegistryFilePath());
    LoadedStore hive = LoadStore(HardwareHivePath());
    loaded.Keys = HivePart(loaded.Keys, false);
    for (auto& [lower, key] : HivePart(hive.Keys, true)) loaded.Keys.emplace(lower, std::move(key));
    // MarkDamaged keeps the first place, so damage in the store file is the one reported.
    if (hive.Damaged) MarkDamaged(loaded, hive.Damage);
    return loaded;
}

// Holds the store's lock file (shared for reading, exclusive for changing).
class StoreLock {
public:
    explicit StoreLock(bool exclusive) {
        // Retries only when a signal interrupts the flock call. When the lock file cannot be
        // opened, Held is false: ChangeStore then refuses, while ReadStore reads without a lock.
        fd_ = OpenRegularFile(SysPath("registry.lock"), O_RDWR | O_CREAT);
        if (fd_ >= 0) {
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Reads the store, lets `change` alter it and writes it back when the change
// reports ERROR_SUCCESS. A damaged store is not rewritten, so nothing in it is lost.
// Each file is written only when its part changed.
template <typename Change>
u32 ChangeStore(Change change) {
    StoreLock lock(true);
    if (!lock.Held()) return ERROR_CANTWRITE;
    LoadedStore loaded = LoadBoth();
    // A damaged store is refused before the change runs, so nothing is lost from the lines that
    // could not be read.
    if (loaded.Damaged) return ERROR_BADDB;
    const std::string before = Serialize(loaded.Keys);
    const std::string hiveBefore = Serialize(HivePart(loaded.Keys, true));
    // On any other result the function returns at once and nothing is written, even if the change
    // already altered the map.
    u32 rc = change(loaded.Keys);
    if (rc != ERROR_SUCCESS) return rc;
    const Store hive = HivePart(loaded.Keys, true);
    // The machine folder is created before the hive is written, and a failure there stops the
    // store file from being written.
    if (Serialize(hive) != hiveBefore &&
        !(CreateFolders(MachineFolder()) && SaveStore(HardwareHivePath(), hive)))
        return ERROR_CANTWRITE;
    if (Serialize(loaded.Keys) == before) return ERROR_SUCCESS;
    return SaveStore(RegistryFilePath(), HivePart(loaded.Keys, false)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The shared lock keeps a change from running while both files are loaded, so the two are read as
// one consistent pair.
LoadedStore ReadStore() {
    StoreLock lock(false);
    return LoadBoth();
}

// Creates the key and its ancestors when needed; an existing value of that name gets the new type
// and data but keeps its spelling and place. Always ERROR_SUCCESS.
u32 SetValueIn(Store& store, const std::string& path, const std::string& name, u32 type,
               std::vector<u8> data) {
    RegKeyRecord& key = EnsureKey(store, path);
    if (RegValue* old = FindValue(key, name)) {
        old->Type = type;
        old->Data = std::move(data);
    } else {
        key.Values.push_back({name, type, std::move(data)});
    }
    return ERROR_SUCCESS;
}

// KEY_WOW64_RES bits are taken out of the rights asked for before they meet Denied, and a key
// without a record, such as an unstored root, denies nothing.
u32 CheckOpen(Store& store, const std::string& path, RegSam access) {
    if (!KeyExists(store, path)) return ERROR_FILE_NOT_FOUND;
    if (RegKeyRecord* key = FindKey(store, path)) {
        if ((access & ~KEY_WOW64_RES) & key->Denied) return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::string RegistryFilePath() { return SysPath("registry.txt"); }

std::string HardwareHivePath() { return HardwareHivePath(MachineFolder()); }

// Takes the machine folder as given, without a separator at its end.
std::string HardwareHivePath(const std::string& machineFolder) { return machineFolder + "/hardware.txt"; }

// Writes straight into the given file without the lock and without the store file; keys outside
// the hive are refused, a missing file starts empty, and a damaged one is refused.
u32 WriteHardwareHive(const std::string& file, const std::string& key, const std::string& name, u32 type,
                      const std::vector<u8>& data) {
    const std::string path = FullPath(HKEY_LOCAL_MACHINE, key.c_str());
    if (!InHardwareHive(Lower(path))) return ERROR_INVALID_PARAMETER;
    LoadedStore hive = LoadStore(file);
    if (hive.Damaged) return ERROR_BADDB;
    SetValueIn(hive.Keys, path, name, type, data);
    return SaveStore(file, hive.Keys) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Empty while both files read cleanly.
std::string RegistryDamage() { return ReadStore().Damage; }

// ---- RegKey ----------------------------------------------------------------

u32 RegKey::Open(RegRoot root, const char* subKey, RegSam access) {
    // Closes first, so a failed open leaves the key closed. Existence and Denied are checked only
    // here; later calls recheck existence but not Denied.
    Close();
    const std::string path = FullPath(root, subKey);
    if (path.empty()) return ERROR_INVALID_HANDLE;
    LoadedStore loaded = ReadStore();
    u32 rc = CheckOpen(loaded.Keys, path, access);
    if (rc != ERROR_SUCCESS) return rc;
    open_ = true;
    root_ = root;
    path_ = path;
    access_ = access;
    return ERROR_SUCCESS;
}

// A damaged store fails with ERROR_BADDB before anything is created; an existing key is left as it
// is, and Open then applies its Denied rights like any other open.
u32 RegKey::Create(RegRoot root, const char* subKey, RegSam access) {
    Close();
    const std::string path = FullPath(root, subKey);
    if (path.empty()) return ERROR_INVALID_HANDLE;
    u32 rc = ChangeStore([&](Store& store) {
        if (!KeyExists(store, path)) EnsureKey(store, path);
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    return Open(root, subKey, access);
}

void RegKey::Close() {
    open_ = false;
    path_.clear();
    access_ = 0;
}

// Every bit of needed must be among the rights asked for at open.
u32 RegKey::Check(RegSam needed) const {
    if (!open_) return ERROR_INVALID_HANDLE;
    if ((access_ & needed) != needed) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// With data null only the type and size are reported. With a buffer too small, say 4 bytes for a
// 6-byte value, *size becomes 6, nothing is copied and the result is ERROR_MORE_DATA. A null name
// means the value named "".
u32 RegKey::QueryValue(const char* name, u32* type, void* data, u32* size) const {
    if (u32 rc = Check(KEY_QUERY_VALUE); rc != ERROR_SUCCESS) return rc;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    LoadedStore loaded = ReadStore();
    // The key was removed after it was opened.
    if (!KeyExists(loaded.Keys, path_)) return ERROR_KEY_DELETED;
    RegKeyRecord* key = FindKey(loaded.Keys, path_);
    RegValue* value = key ? FindValue(*key, name ? name : "") : nullptr;
    if (!value) return ERROR_FILE_NOT_FOUND;
    const auto length = static_cast<u32>(value->Data.size());
    if (type) *type = value->Type;
    if (data) {
        if (*size < length) {
            *size = length;
            return ERROR_MORE_DATA;
        }
        if (length) std::memcpy(data, value->Data.data(), length);
    }
    if (size) *size = length;
    return ERROR_SUCCESS;
}

u32 RegKey::SetValue(const char* name, u32 type, const void* data, u32 size) const {
    if (u32 rc = Check(KEY_SET_VALUE); rc != ERROR_SUCCESS) return rc;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    // The bytes are copied before the exclusive lock is taken; null data with size 0 stores an
    // empty value.
    std::vector<u8> bytes(static_cast<const u8*>(data), static_cast<const u8*>(data) + (data ? size : 0));
    return ChangeStore([&](Store& store) {
        // A key removed since it was opened is not made again.
        if (!KeyExists(store, path_)) return ERROR_KEY_DELETED;
        return SetValueIn(store, path_, name ? name : "", type, std::move(bytes));
    });
}

// Scans the lower-cased map from the prefix, where all keys below this one lie together, skips
// deeper ones, and counts direct subkeys in lower-cased name order. Each call reloads the files,
// so an index can shift when the store changes between calls.
u32 RegKey::EnumKey(u32 index, std::string& name) const {
    if (u32 rc = Check(KEY_ENUMERATE_SUB_KEYS); rc != ERROR_SUCCESS) return rc;
    LoadedStore loaded = ReadStore();
    if (!KeyExists(loaded.Keys, path_)) return ERROR_KEY_DELETED;
    const std::string prefix = Lower(path_) + "\\";
    u32 seen = 0;
    for (auto it = loaded.Keys.lower_bound(prefix); it != loaded.Keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (it->first.find('\\', prefix.size()) != std::string::npos) continue;  // deeper
        if (seen++ == index) {
            // The name is cut from the spelling first written, not from the lower-cased map key.
            name = it->second.Path.substr(prefix.size());
            return ERROR_SUCCESS;
        }
    }
    return ERROR_NO_MORE_ITEMS;
}

u32 RegKey::EnumValue(u32 index, std::string& name) const {
    if (u32 rc = Check(KEY_QUERY_VALUE); rc != ERROR_SUCCESS) return rc;
    LoadedStore loaded = ReadStore();
    if (!KeyExists(loaded.Keys, path_)) return ERROR_KEY_DELETED;
    RegKeyRecord* key = FindKey(loaded.Keys, path_);
    // Values come in the order they were first written; a key without a record has none.
    if (!key || index >= key->Values.size()) return ERROR_NO_MORE_ITEMS;
    name = key->Values[index].Name;
    return ERROR_SUCCESS;
}

// ---- Filling the store -----------------------------------------------------

u32 RegistrySetValue(RegRoot root, const std::string& key, const std::string& name, u32 type,
                     const std::vector<u8>& data) {
    const std::string path = FullPath(root, key.c_str());
    if (path.empty()) return ERROR_INVALID_HANDLE;
    return ChangeStore([&](Store& store) { return SetValueIn(store, path, name, type, data); });
}

u32 RegistrySetString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& text) {
    std::vector<u8> data(text.begin(), text.end());
    // The terminating zero is stored too, so "abc" becomes 4 bytes.
    data.push_back(0);
    return RegistrySetValue(root, key, name, REG_SZ, data);
}

u32 RegistrySetDword(RegRoot root, const std::string& key, const std::string& name, u32 value) {
    std::vector<u8> data(4);
    // Least significant byte first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) data[i] = static_cast<u8>(value >> (8 * i));
    return RegistrySetValue(root, key, name, REG_DWORD, data);
}

u32 RegistrySetQword(RegRoot root, const std::string& key, const std::string& name, u64 value) {
    std::vector<u8> data(8);
    // Least significant byte first, as for a DWORD.
    for (int i = 0; i < 8; ++i) data[i] = static_cast<u8>(value >> (8 * i));
    return RegistrySetValue(root, key, name, REG_QWORD, data);
}

u32 RegistryCreateKey(RegRoot root, const std::string& key) {
    const std::string path = FullPath(root, key.c_str());
    if (path.empty()) return ERROR_INVALID_HANDLE;
    // An existing key is left as it is, and the call still succeeds.
    return ChangeStore([&](Store& store) {
        EnsureKey(store, path);
        return ERROR_SUCCESS;
    });
}

u32 RegistryDeleteKey(RegRoot root, const std::string& key) {
    const std::string path = FullPath(root, key.c_str());
    if (path.empty()) return ERROR_INVALID_HANDLE;
    // Roots always exist, so deleting one is refused.
    if (IsRootPath(path)) return ERROR_ACCESS_DENIED;
    return ChangeStore([&](Store& store) {
        const std::string lower = Lower(path);
        auto it = store.find(lower);
        // Only a key with a stored record can be deleted.
        if (it == store.end()) return ERROR_FILE_NOT_FOUND;
        store.erase(it);
        // The keys below lie together from the prefix on; siblings such as
        // "sub1" or "sub.x" may sort between the key and its subkeys.
        const std::string prefix = lower + "\\";
        it = store.lower_bound(prefix);
        while (it != store.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = store.erase(it);
        return ERROR_SUCCESS;
    });
}

u32 RegistryDeleteValue(RegRoot root, const std::string& key, const std::string& name) {
    const std::string path = FullPath(root, key.c_str());
    if (path.empty()) return ERROR_INVALID_HANDLE;
    return ChangeStore([&](Store& store) {
        // A missing key and a missing value both give ERROR_FILE_NOT_FOUND.
        RegKeyRecord* k = FindKey(store, path);
        if (!k) return ERROR_FILE_NOT_FOUND;
        for (auto it = k->Values.begin(); it != k->Values.end(); ++it) {
            // Value names are unique without regard to case, since each write replaces a matching
            // name, so removing the first match removes the value.
            if (SameName(it->Name, name)) {
                k->Values.erase(it);
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

u32 RegistrySetKeyDenied(RegRoot root, const std::string& key, RegSam denied) {
    const std::string path = FullPath(root, key.c_str());
    if (path.empty()) return ERROR_INVALID_HANDLE;
    return ChangeStore([&](Store& store) {
        // Creates the key when it is missing; denied = 0 gives all rights back.
        EnsureKey(store, path).Denied = denied;
        return ERROR_SUCCESS;
    });
}

}  // namespace os
