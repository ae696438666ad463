#pragma once
// The per-thread last error and the system error codes with their message
// texts. Codes keep the values the programs' callers compare with.
#include <string>

#include "base/Types.h"

namespace os {

inline constexpr u32 ERROR_SUCCESS = 0;
inline constexpr u32 ERROR_INVALID_FUNCTION = 1;
inline constexpr u32 ERROR_FILE_NOT_FOUND = 2;
inline constexpr u32 ERROR_PATH_NOT_FOUND = 3;
inline constexpr u32 ERROR_ACCESS_DENIED = 5;
inline constexpr u32 ERROR_INVALID_HANDLE = 6;
inline constexpr u32 ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr u32 ERROR_WRITE_FAULT = 29;
inline constexpr u32 ERROR_GEN_FAILURE = 31;
inline constexpr u32 ERROR_NOT_SUPPORTED = 50;
inline constexpr u32 ERROR_INVALID_PARAMETER = 87;
inline constexpr u32 ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr u32 ERROR_PROC_NOT_FOUND = 127;
inline constexpr u32 ERROR_ALREADY_EXISTS = 183;
inline constexpr u32 ERROR_MORE_DATA = 234;
inline constexpr u32 ERROR_NO_MORE_ITEMS = 259;
inline constexpr u32 ERROR_BADDB = 1009;
inline constexpr u32 ERROR_BADKEY = 1010;
inline constexpr u32 ERROR_CANTOPEN = 1011;
inline constexpr u32 ERROR_CANTREAD = 1012;
inline constexpr u32 ERROR_CANTWRITE = 1013;
inline constexpr u32 ERROR_KEY_DELETED = 1018;
inline constexpr u32 ERROR_SERVICE_EXISTS = 1073;
// Codes of the file, device and service layers (os/Files.h, os/DeviceIo.h, os/Services.h).
inline constexpr u32 ERROR_INVALID_DATA = 13;
// A write into a read-only file system.
inline constexpr u32 ERROR_WRITE_PROTECT = 19;
inline constexpr u32 ERROR_DEV_NOT_EXIST = 55;
inline constexpr u32 ERROR_FILE_EXISTS = 80;
inline constexpr u32 ERROR_DISK_FULL = 112;
inline constexpr u32 ERROR_INVALID_NAME = 123;
inline constexpr u32 ERROR_BAD_EXE_FORMAT = 193;
inline constexpr u32 ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr u32 ERROR_FILE_TOO_LARGE = 223;
inline constexpr u32 ERROR_EXE_MACHINE_TYPE_MISMATCH = 216;
inline constexpr u32 ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr u32 ERROR_SERVICE_DATABASE_LOCKED = 1055;
inline constexpr u32 ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr u32 ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr u32 ERROR_SERVICE_NOT_ACTIVE = 1062;
// A write into a pipe whose reader has gone.
inline constexpr u32 ERROR_NO_DATA = 232;
// A connection to a local socket that nobody takes (os/Instance.h).
inline constexpr u32 ERROR_CONNECTION_REFUSED = 1225;

// The calling thread's last error (0 until something sets it).
u32 GetLastError();
void SetLastError(u32 code);
// Sets the last error with a note of what the failing call found and why it
// refused it ("<path> is a folder, ..."); SetLastError(code) drops the note.
void SetLastError(u32 code, const std::string& note);
// The last error's message text, followed by its note when it has one.
std::string LastErrorText();
// The last error's note alone; empty without one.
std::string LastErrorNote();

// The message text of a code, without a trailing line break; codes that have
// no text give "Unknown error <code>".
std::string FormatMessageText(u32 code);

// True when the code has a text of its own in the message table.
bool HasMessageText(u32 code);

}  // namespace os
