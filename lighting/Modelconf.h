#pragma once
// Which board Velarin runs on and how that board is drawn and wired: the
// board picture, its lighting zones (heat sinks, LED strip headers) with
// their pictures and places, the LED controller channel of each zone, the
// channel names, and three switches of the board.
//
//   <base>/Model/ModelConf.xml   <Model><Item Name="BOARD" Folder="FOLDER"/> ...</Model>
//   <base>/Model/FOLDER/Model.xml:
//   <Root>
//     <Component Name="TEXT">
//       <Item Index="DEC" Name="TEXT" ChannelId="DEC" RGB="DEC" DefaultColor="HEX"
//             Top="DEC" Left="DEC" LightTop="DEC" LightLeft="DEC"
//             LightSelectedOffset="DEC" LightSelectedOffsetY="DEC"
//             Normal="FILE" Selected="FILE" LightNormal="FILE" ... /> ...
//     </Component> ...
//     <ModelControl>
//       <Item Name="UnsupportModes"><Mode Value="HEX"/> ...</Item>
//       <Item Name="AlwaysApplyAll" Value="DEC" ReNameIndex="DEC"/>
//       <Item Name="AudioDriverCheck" Value="DEC"/>
//     </ModelControl>
//   </Root>
//
// The board's name comes from the BIOS information record (else SMBIOS) and
// must equal an Item's Name exactly. Picture files are relative to the
// model's folder; every item holds a picture object for each of the eight
// states, empty when its file is missing, cannot be decoded or names a place
// outside the folder.
#include <map>
#include <memory>
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"
#include "lighting/Kvrxmlbase.h"
#include "lighting/Picture.h"

// The states of a model item, in the order they are read.
inline constexpr const wchar_t* kModelStates[] = {L"Normal",          L"Selected",
                                                  L"LightNormal",     L"LightSelected",
                                                  L"LightBackground", L"LightBackgroundSelected",
                                                  L"LightOff",        L"LightOffSelected"};

class TModelItem {
public:
    int Index = -1;
    std::map<UnicodeString, UnicodeString> Files;                    // state -> file name
    std::map<UnicodeString, std::unique_ptr<TArgbPicture>> Pictures;  // state -> picture
    UnicodeString Name;
    int ChannelId = 0;            // the LED controller channel of the zone; negative: none
    int RGB = 1;                  // 0: always drawn in DefaultColor
    int DefaultColor = 0xFFFFFF;  // 0xRRGGBB
    int Top = 0;
    int Left = 0;
    int LightTop = 0;
    int LightLeft = 0;
    int LightSelectedOffset = 0;
    int LightSelectedOffsetY = 0;
};

using TModelItemList = std::vector<std::unique_ptr<TModelItem>>;

struct TModelControl {
    std::map<u8, u8> UnsupportModes;  // a mode is missing when it maps to itself
    bool AlwaysApplyAll = false;
    bool AudioDriverCheck = true;
    int ReNameIndex = 255;  // with AlwaysApplyAll: the channel that names the single entry
};

class TModelConf : public TKvrXmlBase {
public:
    // The process-wide catalogue, read on the first call; never freed.
    static TModelConf* Instance() { return TCatalogueInstance<TModelConf>::Get(); }
    // Tests: forget the catalogue so that the next Instance reads anew.
    static void ResetForTesting() { TCatalogueInstance<TModelConf>::Reset(); }

    ~TModelConf() override;

    // As TThemeConf::GetPicture, in the model's folder.
    TArgbPicture* GetPicture(const UnicodeString& component, int index, const UnicodeString& state);
    TModelItem* GetItem(const UnicodeString& component, int index);
    // The component's first item (in file order) on that channel, or null.
    TModelItem* GetItemByChannel(const UnicodeString& component, int channel);
    // The first item on that channel over all components in name order.
    TModelItem* FindItemByChannel(int channel);
    // The channel's name; empty (and so recorded) for a channel without one.
    UnicodeString GetChannelName(int channel);
    TModelControl* GetModelControl() { return &Control; }
    // <base>/Model/<model folder>: where the items' files lie.
    UnicodeString GetModelFolder() const;

    bool Supported = false;
    UnicodeString BaseFolder;
    UnicodeString ModelFolder;
    std::map<UnicodeString, TModelItemList> Components;
    std::map<int, UnicodeString> ChannelNames;
    TModelControl Control;

private:
    friend class TCatalogueInstance<TModelConf>;
    TModelConf();
    UnicodeString ReadModelName();
    void Load();
    void ParseComponents();
    void ParseModelControl();
    void Clear();
};
