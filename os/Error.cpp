/*
 * Holds each thread's last error code with an optional note, and turns codes into message texts.
 * The texts come from a fixed table searched row by row. Setting a code without a note always
 * clears the old note, so LastErrorText and LastErrorNote describe only the most recent failure.
 */
#include "os/Error.h"

#include <iterator>

namespace os {
namespace {

// thread_local gives each thread its own code and note, so one thread's failure never overwrites
// another's.
thread_local u32 lastError = ERROR_SUCCESS;
// Belongs to lastError. Both setters write the two together.
thread_local std::string lastNote;

struct MessageRow {
    u32 Code;
    const char* Text;
};

// One row per code; texts end without a line break.
constexpr MessageRow Messages[] = {
    {ERROR_SUCCESS, "The operation succeeded."},
    {ERROR_INVALID_FUNCTION, "The function is not valid here."},
    {ERROR_FILE_NOT_FOUND, "The file does not exist."},
    {ERROR_PATH_NOT_FOUND, "The path does not exist."},
    {ERROR_ACCESS_DENIED, "Access was refused."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory to carry out the request."},
    {ERROR_WRITE_FAULT, "The data could not be written."},
    {ERROR_GEN_FAILURE, "The device does not work."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer given is too small for the data."},
    {ERROR_PROC_NOT_FOUND, "The function was not found."},
    {ERROR_ALREADY_EXISTS, "The object already exists."},
    {ERROR_MORE_DATA, "More data is available than the buffer holds."},
    {ERROR_NO_MORE_ITEMS, "There are no more entries."},
    {ERROR_BADDB, "The registry store is damaged."},
    {ERROR_BADKEY, "The registry key is not valid."},
    {ERROR_CANTOPEN, "The registry key could not be opened."},
    {ERROR_CANTREAD, "The registry key could not be read."},
    {ERROR_CANTWRITE, "The registry key could not be written."},
    {ERROR_KEY_DELETED, "The registry key has been deleted."},
    {ERROR_SERVICE_EXISTS, "The service already exists."},
    {ERROR_INVALID_DATA, "The data is not valid."},
    {ERROR_WRITE_PROTECT, "The medium is write-protected."},
    {ERROR_DEV_NOT_EXIST, "The device does not exist."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INVALID_NAME, "The file name, folder name or volume label syntax is not valid."},
    {ERROR_BAD_EXE_FORMAT, "The image is not a valid driver image."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
    {ERROR_FILE_TOO_LARGE, "The file is larger than this operation takes."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_EXE_MACHINE_TYPE_MISMATCH, "The image was built for another processor architecture."},
    {ERROR_INVALID_SERVICE_CONTROL, "The control request is not valid for this service."},
    {ERROR_SERVICE_DATABASE_LOCKED, "The service database is locked."},
    {ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running."},
    {ERROR_SERVICE_DOES_NOT_EXIST, "The service does not exist."},
    {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started."},
    {ERROR_CONNECTION_REFUSED, "No program took the connection."},
};

// A linear search that returns the first row with the code. It gives null for any code not in the
// table.
const MessageRow* FindRow(u32 code) {
    for (const auto& row : Messages) {
        if (row.Code == code) return &row;
    }
    return nullptr;
}

}  // namespace

u32 GetLastError() { return lastError; }

void SetLastError(u32 code) {
    lastError = code;
    // Dropping the note stops an earlier failure's explanation from being attached to a new code.
    lastNote.clear();
}

void SetLastError(u32 code, const std::string& note) {
    lastError = code;
    lastNote = note;
}

std::string LastErrorText() {
    const std::string text = FormatMessageText(lastError);
    // The note follows after one space. For example, code 2 with note "a.txt is a folder" gives
    // "The file does not exist. a.txt is a folder".
    return lastNote.empty() ? text : text + " " + lastNote;
}

std::string LastErrorNote() { return lastNote; }

std::string FormatMessageText(u32 code) {
    if (const MessageRow* row = FindRow(code)) return row->Text;
    // The code is printed in decimal, e.g. 4242 gives "Unknown error 4242".
    return "Unknown error " + std::to_string(code);
}

bool HasMessageText(u32 code) { return FindRow(code) != nullptr; }

}  // namespace os
