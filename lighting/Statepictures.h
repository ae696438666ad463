#pragma once
// The state pictures of a theme or model item: for each state the file name
// that the item's attribute of that name gives (relative to the catalogue's
// folder) and its picture, decoded once when the catalogue is read.
#include <map>
#include <memory>
#include <span>
#include <vector>

#include <tinyxml.h>

#include "base/Strings.h"
#include "lighting/Kvrxmlbase.h"
#include "lighting/Picture.h"

using TStateFiles = std::map<UnicodeString, UnicodeString>;
using TStatePictures = std::map<UnicodeString, std::unique_ptr<TArgbPicture>>;

struct TPictureFolder {
    UnicodeString Path;       // the folder the file names are relative to
    const wchar_t* LogLabel;  // the catalogue's label in the debug console
};

// For each state, in order: its file name into `files` and a picture object
// into `pictures`, loaded from the file when it exists. A name that leaves
// the folder is refused (logged, stored as no name); a file that cannot be
// decoded is logged and leaves its picture empty.
void ReadStatePictures(const TiXmlElement* element, std::span<const wchar_t* const> states,
                       const TPictureFolder& folder, TStateFiles& files, TStatePictures& pictures);

// The picture of a state while its file exists, else null.
TArgbPicture* PictureWhileFilePresent(const UnicodeString& folder, const TStateFiles& files,
                                      const TStatePictures& pictures, const UnicodeString& state);

// The path of a file of the folder.
UnicodeString PathInFolder(const UnicodeString& folder, const UnicodeString& fileName);

// The item at a position of a component's list; null for a component
// without items or a position outside them.
template <typename Item>
Item* ItemAt(const std::map<UnicodeString, std::vector<std::unique_ptr<Item>>>& components,
             const UnicodeString& component, int index) {
    const auto found = components.find(component);
    if (found == components.end() || index < 0 || static_cast<size_t>(index) >= found->second.size()) return nullptr;
    return found->second[static_cast<size_t>(index)].get();
}

// Reads the walk of component elements that starts at `first`: every one
// with a Name gets a list of items (replacing an earlier component of that
// name), one item per child element, whatever its element name, made by
// `readItem` (element -> std::unique_ptr<Item>). Components without a name
// are passed over.
template <typename Item, typename ReadItem>
void ReadComponents(TiXmlElement* first, std::map<UnicodeString, std::vector<std::unique_ptr<Item>>>& components,
                    ReadItem readItem) {
    for (TiXmlElement* component = first; component; component = component->NextSiblingElement()) {
        const char* name = component->Attribute("Name");
        if (!name || !*name) continue;
        auto& items = components[WideText(name)];
        items.clear();
        for (const TiXmlElement* e = component->FirstChildElement(); e; e = e->NextSiblingElement())
            items.push_back(readItem(e));
    }
}
