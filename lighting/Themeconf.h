#pragma once
// The skin of Velarin's window: for every control the panels draw a list of
// theme items, each with up to six state pictures, an offset and a lock
// flag, and one main colour. A selector file names the theme folder; the
// theme file in it comes in two variants, chosen by the platform probe.
//
//   <base>/Themes/ThemeConf.xml   <Themes Name="FOLDER"/>
//   <base>/Themes/FOLDER/Theme_v1.xml (v1 platforms) or Theme.xml:
//   <Theme MainColor="HEX">
//     <Component Name="TEXT">
//       <Item Index="DEC" OffsetX="DEC" OffsetY="DEC" Lock="1"
//             Normal="FILE" Selected="FILE" Hot="FILE" Unsupport="FILE" Disabled="FILE" Background="FILE"/> ...
//     </Component> ...
//   </Theme>
//
// Picture files are relative to the theme folder. Every item holds a picture
// object for each of the six states, empty when its file is missing, cannot
// be decoded or names a place outside the folder.
#include <map>
#include <memory>
#include <vector>

#include "base/Strings.h"
#include "lighting/Kvrxmlbase.h"
#include "lighting/Picture.h"

// The states of a theme item, in the order they are read.
inline constexpr const wchar_t* kThemeStates[] = {L"Normal", L"Selected", L"Hot",
                                                  L"Unsupport", L"Disabled", L"Background"};

class TUIItem {
public:
    int Index = -1;
    std::map<UnicodeString, UnicodeString> Files;                    // state -> file name
    std::map<UnicodeString, std::unique_ptr<TArgbPicture>> Pictures;  // state -> picture
    int OffsetX = 0;
    int OffsetY = 0;
    bool Lock = false;
};

using TUIItemList = std::vector<std::unique_ptr<TUIItem>>;

class TThemeConf : public TKvrXmlBase {
public:
    // The process-wide catalogue, read on the first call; never freed.
    static TThemeConf* Instance() { return TCatalogueInstance<TThemeConf>::Get(); }
    // Tests: forget the catalogue so that the next Instance reads anew.
    static void ResetForTesting() { TCatalogueInstance<TThemeConf>::Reset(); }

    ~TThemeConf() override;

    // The item's picture of that state while its file exists; null for a
    // component without items, a position outside them, a state without a
    // file or a file that is gone.
    TArgbPicture* GetPicture(const UnicodeString& component, int index, const UnicodeString& state);
    TUIItem* GetItem(const UnicodeString& component, int index);
    // <base>/Themes/<theme name>: where the items' files lie.
    UnicodeString GetThemeFolder() const;
    int GetMainColor() const { return MainColor; }

    UnicodeString BaseFolder;
    UnicodeString ThemeName;
    std::map<UnicodeString, TUIItemList> Components;
    int MainColor = 0xFFFF;  // 0x00BBGGRR

private:
    friend class TCatalogueInstance<TThemeConf>;
    TThemeConf();
    void Load();
    void ParseTheme();
    void Clear();
};
