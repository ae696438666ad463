#pragma once
// The common base of the settings, theme and model catalogues: one TinyXML
// document, the file it came from, load, reload and save; and the reading
// conventions that the three catalogues share, so that their files read
// alike.
//
// Conventions:
//   - Elements are selected by an absolute path from the root ("/Root/VEXA/
//     Channel"); only the first element it names is used. Where several are
//     expected, the reader walks on through the following sibling elements,
//     whatever their names; comments and text are skipped.
//   - Hexadecimal attributes (colours, modes, checks) read "FF", "0xFF" and
//     "0XFF" alike: "0x" is put in front unless the text begins with it. So
//     "255" reads as 0x255. Text that is not "0x" and 1 to 8 hexadecimal
//     digits gives the default.
//   - Decimal attributes read a leading decimal integer ("12abc" is 12); a
//     missing attribute or one not beginning with a number keeps the default.
//   - Text attributes are taken as they stand; a missing one is empty.
//   - Written hexadecimal values are "0x" and two upper-case digits, decimal
//     values plain digits. Writers never create elements.
// Text passes between the program's wide text and the documents as UTF-8.
#include <memory>
#include <mutex>
#include <string>

#include "base/Strings.h"
#include "base/Types.h"

class TiXmlDocument;
class TiXmlElement;

class TKvrXmlBase {
public:
    // Files larger than this, or nested deeper, are not loaded.
    static constexpr size_t kMaxFileSize = 16u << 20;
    static constexpr int kMaxDepth = 256;

    TKvrXmlBase();
    virtual ~TKvrXmlBase();
    TKvrXmlBase(const TKvrXmlBase&) = delete;
    TKvrXmlBase& operator=(const TKvrXmlBase&) = delete;

    // Loads the file into the document (made on the first load, reused
    // after). On success Root is the document's first element; on failure
    // the document is empty and Root null.
    bool Load(const UnicodeString& fileName);
    // Load of FileName.
    bool Reload();
    // Writes the loaded document back to FileName with TinyXML's printer,
    // through a temporary file renamed over it. False, writing nothing,
    // when the document is not loaded or has no file name. A write that
    // fails says on the debug console which file and why.
    bool Save();

    std::unique_ptr<TiXmlDocument> Document;
    TiXmlElement* Root = nullptr;
    bool Loaded = false;
    UnicodeString FileName;
};

// Holds the process-wide object of a catalogue: made by the first Get (under
// a lock, so threads may race to it), kept until the process ends; Reset
// lets tests start afresh. A catalogue with a private constructor befriends
// its holder.
template <typename T>
class TCatalogueInstance {
public:
    static T* Get() {
        std::lock_guard<std::mutex> hold(Lock);
        if (!Object) Object.reset(new T());
        return Object.get();
    }
    static void Reset() {
        std::lock_guard<std::mutex> hold(Lock);
        Object.reset();
    }

private:
    static inline std::mutex Lock;
    static inline std::unique_ptr<T> Object;
};

// The first element that the absolute path names below `root`, whose name
// must be the path's first step; found depth-first in document order. Null
// when nothing matches or the path is not absolute.
TiXmlElement* SelectElement(TiXmlElement* root, const char* path);
// The next sibling element, skipping other nodes; null after the last.
TiXmlElement* NextElement(TiXmlElement* element);

// The conversions of the conventions above. HexTextToInt reads the value as
// a 32-bit pattern ("0xFFFFFFFF" is -1).
int HexTextToInt(const std::string& text, int defaultValue);
int ReadHexAttribute(const TiXmlElement* element, const char* name, int defaultValue);
// Leaves `value` as it is when the attribute is missing or not a number.
void ReadDecimalAttribute(const TiXmlElement* element, const char* name, int& value);
UnicodeString ReadTextAttribute(const TiXmlElement* element, const char* name);
void WriteHexByteAttribute(TiXmlElement* element, const char* name, u8 value);
void WriteDecimalAttribute(TiXmlElement* element, const char* name, int value);

// True when a folder or file name taken from a document stays below the
// folder it is joined to: not absolute, no drive, no ".." step.
bool IsContainedName(const UnicodeString& name);

// Wide text and the 8-bit text of documents and paths.
std::string DocumentText(const UnicodeString& text);
UnicodeString WideText(const std::string& text);
