/*
 * Builds the window skin in two reads. First the selector file gives the theme folder's name; then
 * the platform's variant of the theme file in that folder is read and parsed into the main colour
 * and each component's items. The constructor runs Load before ParseTheme, because parsing works
 * on the Root and Loaded state that the second Reload leaves.
 */
#include "lighting/Themeconf.h"

#include <tinyxml.h>

#include "common/Apppath.h"
#include "common/Debugconsole.h"
#include "lighting/Statepictures.h"
#include "platform/Mbplatform.h"

namespace {

constexpr const wchar_t* kDefaultTheme = L"BS";
constexpr const wchar_t* kLogLabel = L"ThemeConf";

}  // namespace

TThemeConf::TThemeConf() : BaseFolder(GetAppBaseDir()) {
    Load();
    ParseTheme();
}

TThemeConf::~TThemeConf() { Clear(); }

void TThemeConf::Load() {
    ThemeName = kDefaultTheme;
    FileName = BaseFolder + L"/Themes/ThemeConf.xml";
    // Without a readable selector, or when IsContainedName refuses the name, the default theme
    // folder stays.
    if (Reload()) {
        if (const TiXmlElement* themes = SelectElement(Root, "/Themes")) {
            const UnicodeString name = ReadTextAttribute(themes, "Name");
            if (IsContainedName(name)) ThemeName = name;
            else TDebugConsole::Instance(false)->WriteStatus(kLogLabel, L"Theme name refused: " + name, 12);
        }
    }
    if (TMBPlatform::Instance()->IsV1Platform()) {
        TDebugConsole::Instance(false)->WriteStatusA("Theme Version", "v1", 10);
        FileName = GetThemeFolder() + L"/Theme_v1.xml";
    } else {
        FileName = GetThemeFolder() + L"/Theme.xml";
    }
    Reload();
}

void TThemeConf::ParseTheme() {
    // Nothing is parsed when the theme file did not read, and components read earlier are kept.
    if (!Loaded || !Root) return;
    Clear();
    if (const TiXmlElement* theme = SelectElement(Root, "/Theme")) {
        const char* text = theme->Attribute("MainColor");
        // A text of at most two characters keeps the current colour, and the current colour is
        // also the value passed to HexTextToInt.
        if (text && std::string(text).size() > 2) MainColor = HexTextToInt(text, MainColor);
    }
    const TPictureFolder folder{GetThemeFolder(), kLogLabel};
    ReadComponents(SelectElement(Root, "/Theme/Component"), Components, [&](const TiXmlElement* e) {
        auto item = std::make_unique<TUIItem>();
        ReadDecimalAttribute(e, "Index", item->Index);
        ReadStatePictures(e, kThemeStates, folder, item->Files, item->Pictures);
        // Lock is true only for the exact text 1.
        item->Lock = ReadTextAttribute(e, "Lock") == L"1";
        ReadDecimalAttribute(e, "OffsetX", item->OffsetX);
        ReadDecimalAttribute(e, "OffsetY", item->OffsetY);
        return item;
    });
}

void TThemeConf::Clear() { Components.clear(); }

TUIItem* TThemeConf::GetItem(const UnicodeString& component, int index) { return ItemAt(Components, component, index); }

TArgbPicture* TThemeConf::GetPicture(const UnicodeString& component, int index, const UnicodeString& state) {
    const TUIItem* item = GetItem(component, index);
    // The file check is made against GetThemeFolder, the folder that ParseTheme read the item's
    // files from.
    return item ? PictureWhileFilePresent(GetThemeFolder(), item->Files, item->Pictures, state) : nullptr;
}

UnicodeString TThemeConf::GetThemeFolder() const { return BaseFolder + L"/Themes/" + ThemeName; }
