/*
 * Builds the board's lighting catalogue in three steps that the constructor runs in order. Load
 * finds the board's name, picks its folder from ModelConf.xml, then loads that folder's Model.xml.
 * ParseComponents turns each Component's items into TModelItem objects, keyed by component name,
 * and records channel names. ParseModelControl reads the ModelControl switches into Control. Both
 * parse steps do nothing unless a document is Loaded with a Root. Lookups then search Components
 * by component name, index or channel, and a picture is returned only while its file is still on
 * disk.
 */
#include "lighting/Modelconf.h"

#include <tinyxml.h>

#include "common/Apppath.h"
#include "common/Debugconsole.h"
#include "lighting/Statepictures.h"
#include "platform/Kvr.h"
#include "platform/Smbiosbase.h"

namespace {

constexpr const wchar_t* kLogLabel = L"ModelConf";

// True also for an empty string, since find_first_not_of then finds nothing; newlines and other
// whitespace count as text.
bool IsBlank(const UnicodeString& text) { return text.find_first_not_of(L" \t") == UnicodeString::npos; }

}  // namespace

// BaseFolder is set before Load builds paths from it, and the parse steps must follow Load because
// they read the document it left loaded.
TModelConf::TModelConf() : BaseFolder(GetAppBaseDir()) {
    Load();
    ParseComponents();
    ParseModelControl();
}

TModelConf::~TModelConf() { Clear(); }

// The board's model name: the BIOS information record's model text as it
// stands, else the name the board check found, else SMBIOS's.
UnicodeString TModelConf::ReadModelName() {
    UnicodeString name;
    {
        TKvr kvr(0);
        if (kvr.BiosInfoValid) name = kvr.BiosModelName;
        if (IsBlank(name)) name = kvr.ModelName;
    }
    if (IsBlank(name)) {
        name = TSmbiosBase::Instance()->GetModelName();
        TSmbiosBase::Release();
    }
    // The brackets make spaces at either end visible, since the name is not trimmed and must equal
    // an Item's Name exactly.
    TDebugConsole::Instance(false)->WriteLine(L"ModelName: [" + name + L"]");
    return name;
}

void TModelConf::Load() {
    const UnicodeString modelName = ReadModelName();
    // Cleared so that an unknown board, or a ModelConf.xml that fails to load, leaves it empty and
    // ends Load at the check below with Supported still false.
    ModelFolder.clear();
    FileName = BaseFolder + L"/Model/ModelConf.xml";
    if (Reload()) {
        // The first Item whose Name matches wins; later Items with the same name are never looked
        // at.
        for (TiXmlElement* item = SelectElement(Root, "/Model/Item"); item; item = NextElement(item)) {
            if (ReadTextAttribute(item, "Name") != modelName) continue;
            const UnicodeString folder = ReadTextAttribute(item, "Folder");
            // A refused folder ends Load at once, with ModelFolder empty and Supported unchanged.
            if (!IsContainedName(folder)) {
                TDebugConsole::Instance(false)->WriteStatus(kLogLabel, L"Model folder refused: " + folder, 12);
                return;
            }
            ModelFolder = folder;
            // Provisional only: the second Reload below overwrites Supported with whether
            // Model.xml itself loaded.
            Supported = true;
            break;
        }
    }
    if (ModelFolder.empty()) return;
    // For example, Folder="B1" makes this <base>/Model/B1/Model.xml.
    FileName = GetModelFolder() + L"/Model.xml";
    Supported = Reload();
}

void TModelConf::ParseComponents() {
    if (!Loaded || !Root) return;
    // Only Components is emptied; ChannelNames keeps any earlier entries and is overwritten entry
    // by entry.
    Clear();
    const TPictureFolder folder{GetModelFolder(), kLogLabel};
    ReadComponents(SelectElement(Root, "/Root/Component"), Components, [&](const TiXmlElement* e) {
        auto item = std::make_unique<TModelItem>();
        // Each missing attribute leaves the field's default from TModelItem, which the
        // LightSelectedOffsetY step below relies on.
        ReadDecimalAttribute(e, "Index", item->Index);
        item->Name = ReadTextAttribute(e, "Name");
        ReadStatePictures(e, kModelStates, folder, item->Files, item->Pictures);
        ReadDecimalAttribute(e, "ChannelId", item->ChannelId);
        // An item without ChannelId keeps 0 and so names channel 0; when two items share a
        // channel, the later one's name stands.
        if (item->ChannelId >= 0) ChannelNames[item->ChannelId] = item->Name;
        ReadDecimalAttribute(e, "RGB", item->RGB);
        item->DefaultColor = ReadHexAttribute(e, "DefaultColor", 0xFFFFFF);
        ReadDecimalAttribute(e, "Top", item->Top);
        ReadDecimalAttribute(e, "Left", item->Left);
        ReadDecimalAttribute(e, "LightTop", item->LightTop);
        ReadDecimalAttribute(e, "LightLeft", item->LightLeft);
        ReadDecimalAttribute(e, "LightSelectedOffset", item->LightSelectedOffset);
        // The Y offset follows the X one unless set on its own: LightSelectedOffset="4" with no Y
        // attribute gives 4 for both.
        item->LightSelectedOffsetY = item->LightSelectedOffset;
        ReadDecimalAttribute(e, "LightSelectedOffsetY", item->LightSelectedOffsetY);
        return item;
    });
}

void TModelConf::ParseModelControl() {
    if (!Loaded || !Root) return;
    // Items are matched by Name and unknown names are skipped; a name that appears twice is
    // applied twice, so the later values win.
    for (TiXmlElement* item = SelectElement(Root, "/Root/ModelControl/Item"); item; item = NextElement(item)) {
        const UnicodeString name = ReadTextAttribute(item, "Name");
        if (name == L"UnsupportModes") {
            for (const TiXmlElement* e = item->FirstChildElement(); e; e = e->NextSiblingElement()) {
                // A child without Value, or with 0, is skipped, and the u8 cast keeps only the low
                // byte: 0x117 is stored as 0x17.
                const int mode = ReadHexAttribute(e, "Value", 0);
                if (mode != 0) Control.UnsupportModes[static_cast<u8>(mode)] = static_cast<u8>(mode);
            }
        } else if (name == L"AlwaysApplyAll") {
            int value = 0;
            ReadDecimalAttribute(item, "Value", value);
            Control.AlwaysApplyAll = value != 0;
            // ReNameIndex is read only when AlwaysApplyAll is on; otherwise it keeps 255.
            if (value != 0) ReadDecimalAttribute(item, "ReNameIndex", Control.ReNameIndex);
        } else if (name == L"AudioDriverCheck") {
            // Starts at 0, so an AudioDriverCheck item without a Value turns the check off; only a
            // missing item keeps the struct's default of true.
            int value = 0;
            ReadDecimalAttribute(item, "Value", value);
            Control.AudioDriverCheck = value != 0;
        }
    }
}

// ChannelNames and Control are left as they are.
void TModelConf::Clear() { Components.clear(); }

TModelItem* TModelConf::GetItem(const UnicodeString& component, int index) {
    return ItemAt(Components, component, index);
}

TArgbPicture* TModelConf::GetPicture(const UnicodeString& component, int index, const UnicodeString& state) {
    const TModelItem* item = GetItem(component, index);
    // Null for an unknown component or index, and also for a state whose file has been removed
    // since the load.
    return item ? PictureWhileFilePresent(GetModelFolder(), item->Files, item->Pictures, state) : nullptr;
}

TModelItem* TModelConf::GetItemByChannel(const UnicodeString& component, int channel) {
    const auto found = Components.find(component);
    if (found == Components.end()) return nullptr;
    for (const auto& item : found->second)
        if (item->ChannelId == channel) return item.get();
    return nullptr;
}

// Components is a std::map, so components are searched in name order and items in list order.
TModelItem* TModelConf::FindItemByChannel(int channel) {
    for (const auto& [name, items] : Components)
        for (const auto& item : items)
            if (item->ChannelId == channel) return item.get();
    return nullptr;
}

UnicodeString TModelConf::GetChannelName(int channel) { return ChannelNames[channel]; }

// With an empty ModelFolder this is <base>/Model/ itself.
UnicodeString TModelConf::GetModelFolder() const { return BaseFolder + L"/Model/" + ModelFolder; }
