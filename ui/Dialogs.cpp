#include "ui/Dialogs.h"

#include "os/Utf8.h"

int MessageBox(HWND, const UnicodeString& text, const UnicodeString& caption, u32 type) {
    return os::MessageBox(os::Utf8FromWide(text), os::Utf8FromWide(caption), type);
}
