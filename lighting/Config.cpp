/*
 * Loads the program's XML settings when constructed: it builds the path from the base folder and
 * program name, reloads it, and copies the firmware, Channel and strip elements into maps keyed by
 * Index. The getters hand out pointers into these maps. The save methods write values back only
 * into elements the document already has, then save the whole file. The reader and the writers
 * share ChannelIndexOf and DecimalOf, so both compute keys the same way.
 */
#include "lighting/Config.h"

#include <tinyxml.h>

#include "common/Apppath.h"

namespace {

constexpr const char* kFirmwarePath = "/Root/Firmware";
constexpr const char* kChannelPath = "/Root/VEXA/Channel";
constexpr const char* kStripPath = "/Root/zENTRAFIX";
constexpr const char* kStripModePath = "/Root/zENTRAFIX/Mode";

// A Channel element's key, read the same way by the reader and the writers:
// decimal, 255 when missing, kept to a byte.
u8 ChannelIndexOf(const TiXmlElement* element) {
    // The static_cast wraps an out-of-range index, e.g. Index="300" becomes 44.
    int index = 255;
    ReadDecimalAttribute(element, "Index", index);
    return static_cast<u8>(index);
}

i32 DecimalOf(const TiXmlElement* element, const char* name, i32 defaultValue) {
    int value = defaultValue;
    ReadDecimalAttribute(element, name, value);
    return value;
}

_KVR_LED_PROPERTY ReadChannel(const TiXmlElement* e) {
    _KVR_LED_PROPERTY p{};
    p.Index = ChannelIndexOf(e);
    // Missing attributes read as 0xFF, 255 or 0xFFFF rather than zero.
    p.Mode = static_cast<u8>(ReadHexAttribute(e, "Mode", 0xFF));
    p.Red = static_cast<u8>(ReadHexAttribute(e, "Red", 255));
    p.Green = static_cast<u8>(ReadHexAttribute(e, "Green", 255));
    p.Blue = static_cast<u8>(ReadHexAttribute(e, "Blue", 255));
    p.Speed = static_cast<u16>(DecimalOf(e, "Speed", 0xFFFF));
    p.Saturation = static_cast<u8>(DecimalOf(e, "Saturation", 255));
    return p;
}

_ZENTRAFIX_MODE ReadStripMode(const TiXmlElement* e) {
    _ZENTRAFIX_MODE m;
    // A mode without Index is stored under key -1.
    m.Index = DecimalOf(e, "Index", -1);
    m.Name = ReadTextAttribute(e, "Name");
    m.Red = static_cast<u8>(ReadHexAttribute(e, "Red", 255));
    m.Green = static_cast<u8>(ReadHexAttribute(e, "Green", 255));
    m.Blue = static_cast<u8>(ReadHexAttribute(e, "Blue", 255));
    m.Speed = DecimalOf(e, "Speed", -1);
    return m;
}

void WriteColour(TiXmlElement* e, u8 red, u8 green, u8 blue) {
    WriteHexByteAttribute(e, "Red", red);
    WriteHexByteAttribute(e, "Green", green);
    WriteHexByteAttribute(e, "Blue", blue);
}

}  // namespace

// BaseFolder must be set before OpenFile, which builds the path from it.
TConfig::TConfig() : BaseFolder(GetAppBaseDir()) {
    OpenFile();
    ReadSettings();
}

void TConfig::OpenFile() {
    FileName = BaseFolder + L"/Conf/" + GetAppName() + L".xml";
    Reload();
}

void TConfig::ReadSettings() {
    // When loading failed, the maps stay empty and ZentrafixConf stays null.
    if (!Loaded || !Root) return;
    if (const TiXmlElement* firmware = SelectElement(Root, kFirmwarePath)) {
        FirmwareCheck.Check = static_cast<u16>(ReadHexAttribute(firmware, "check", 0xFFFF));
        FirmwareCheck.File = ReadTextAttribute(firmware, "file");
    }
    for (TiXmlElement* e = SelectElement(Root, kChannelPath); e; e = NextElement(e)) {
        const _KVR_LED_PROPERTY p = ReadChannel(e);
        // With two Channel elements of the same Index, the later one wins in the map.
        LedProperties[p.Index] = p;
    }
    const TiXmlElement* strip = SelectElement(Root, kStripPath);
    // Without a strip element, ZentrafixConf stays null.
    if (!strip) return;
    ZentrafixConf = std::make_unique<_ZENTRAFIX_CONF>();
    ZentrafixConf->Mode = DecimalOf(strip, "Mode", -1);
    ZentrafixConf->Off = DecimalOf(strip, "Off", -1);
    for (TiXmlElement* e = SelectElement(Root, kStripModePath); e; e = NextElement(e)) {
        const _ZENTRAFIX_MODE m = ReadStripMode(e);
        ZentrafixConf->Modes[m.Index] = m;
    }
}

_KVR_LED_PROPERTY* TConfig::GetLedProperty(u8 channel) {
    // try_emplace adds the default only when the channel is absent; map nodes are stable, so the
    // pointer stays valid as other channels are added.
    return &LedProperties.try_emplace(channel, DefaultLedProperty(channel)).first->second;
}

bool TConfig::WriteLedProperty(u8 channel) {
    for (TiXmlElement* e = SelectElement(Root, kChannelPath); e; e = NextElement(e)) {
        // Only the first element with this Index is written.
        if (ChannelIndexOf(e) != channel) continue;
        const _KVR_LED_PROPERTY& p = *GetLedProperty(channel);
        if (p.Mode == 0) return false;  // never set: nothing to store
        WriteHexByteAttribute(e, "Mode", p.Mode);
        WriteColour(e, p.Red, p.Green, p.Blue);
        WriteDecimalAttribute(e, "Speed", p.Speed);
        WriteDecimalAttribute(e, "Saturation", p.Saturation);
        return true;
    }
    return false;
}

void TConfig::SaveLedProperty(u8 channel) { SaveLedProperties({channel}); }

void TConfig::SaveLedProperties(const std::vector<u8>& channels) {
    if (!Loaded || !Root) return;
    bool written = false;
    // The call comes before `|| written`, so every channel is written even after one succeeds; the
    // reversed order would short-circuit.
    for (u8 channel : channels) written = WriteLedProperty(channel) || written;
    if (written) Save();
}

void TConfig::SaveZentrafixConf() {
    if (!Loaded || !Root) return;
    TiXmlElement* strip = SelectElement(Root, kStripPath);
    if (strip && ZentrafixConf) {
        WriteDecimalAttribute(strip, "Mode", ZentrafixConf->Mode);
        WriteDecimalAttribute(strip, "Off", ZentrafixConf->Off);
        for (TiXmlElement* e = SelectElement(Root, kStripModePath); e; e = NextElement(e)) {
            // An element whose Index has no mode gets a zero-filled mode added and written.
            const _ZENTRAFIX_MODE& m = ZentrafixConf->Modes.try_emplace(DecimalOf(e, "Index", -1)).first->second;
            WriteColour(e, m.Red, m.Green, m.Blue);
            WriteDecimalAttribute(e, "Speed", m.Speed);
        }
    }
    // Saves even when the strip element or its state is missing.
    Save();
}
