/*
 * Gives a catalogue item one picture per state. For each state, ReadStatePictures takes the file
 * name from the element's attribute of that name, empties names that would leave the folder,
 * records the name and loads the file when it exists. Every state gets a picture object, possibly
 * empty. PictureWhileFilePresent later returns the stored picture only while its file still
 * exists, and never reloads it.
 */
#include "lighting/Statepictures.h"

#include <tinyxml.h>

#include "common/Debugconsole.h"
#include "lighting/Kvrxmlbase.h"
#include "os/Files.h"

namespace {

void Log(const wchar_t* label, const UnicodeString& status) {
    TDebugConsole::Instance(false)->WriteStatus(label, status, 12);
}

// The state's file name, or no name when it would leave the folder.
UnicodeString ContainedFileName(const TiXmlElement* element, const UnicodeString& state, const wchar_t* label) {
    // The attribute is named after the state, as in Normal="board.png".
    const UnicodeString name = ReadTextAttribute(element, DocumentText(state).c_str());
    if (IsContainedName(name)) return name;
    Log(label, L"Picture name refused: " + name);
    return {};
}

void LoadPicture(const TPictureFolder& folder, const UnicodeString& fileName, TArgbPicture& picture) {
    const std::string path = DocumentText(PathInFolder(folder.Path, fileName));
    // A missing file leaves the picture empty without a log line; only decode failures are logged.
    if (!os::FileExists(path)) return;
    if (!picture.LoadFromFile(path)) Log(folder.LogLabel, L"Picture not decoded: " + WideText(path));
}

}  // namespace

UnicodeString PathInFolder(const UnicodeString& folder, const UnicodeString& fileName) {
    return folder + L"/" + fileName;
}

void ReadStatePictures(const TiXmlElement* element, std::span<const wchar_t* const> states,
                       const TPictureFolder& folder, TStateFiles& files, TStatePictures& pictures) {
    for (const wchar_t* state : states) {
        const UnicodeString fileName = ContainedFileName(element, state, folder.LogLabel);
        // The entry is written even when the name is empty, so later lookups still find the state.
        files[state] = fileName;
        auto& picture = pictures[state];
        picture = std::make_unique<TArgbPicture>();
        LoadPicture(folder, fileName, *picture);
    }
}

TArgbPicture* PictureWhileFilePresent(const UnicodeString& folder, const TStateFiles& files,
                                      const TStatePictures& pictures, const UnicodeString& state) {
    const auto file = files.find(state);
    const auto picture = pictures.find(state);
    if (file == files.end() || picture == pictures.end()) return nullptr;
    // Checked on each call; a file changed on disk is not reloaded.
    if (!os::FileExists(DocumentText(PathInFolder(folder, file->second)))) return nullptr;
    return picture->second.get();
}
