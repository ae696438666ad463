#pragma once
// Velarin's settings file, <base>/Conf/<program name>.xml: the firmware the
// LED controller must at least run, the last lighting of each channel and
// the state of the system builder's LED strip. Read once; the panels change
// single values and write them back into the elements the file already has.
//
//   <Root>
//     <Firmware check="HEX" file="TEXT"/>
//     <VEXA>
//       <Channel Index="DEC" Mode="HEX" Red="HEX" Green="HEX" Blue="HEX" Speed="DEC" Saturation="DEC"/> ...
//     </VEXA>
//     <zENTRAFIX Mode="DEC" Off="DEC">
//       <Mode Index="DEC" Name="TEXT" Red="HEX" Green="HEX" Blue="HEX" Speed="DEC"/> ...
//     </zENTRAFIX>
//   </Root>
#include <map>
#include <memory>
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"
#include "lighting/Kvrxmlbase.h"
#include "lighting/Ledproperty.h"

struct _FIRMWARE_CHK {
    u16 Check = 0xFFFF;  // the required version word; 0xFFFF: none
    UnicodeString File;  // the firmware image handed to the flasher
};

struct _ZENTRAFIX_MODE {
    UnicodeString Name;
    i32 Index = 0;
    u8 Red = 0;
    u8 Green = 0;
    u8 Blue = 0;
    i32 Speed = 0;
};

struct _ZENTRAFIX_CONF {
    i32 Mode = -1;  // strip mode last lit
    i32 Off = -1;   // 1 when the strip was switched off
    std::map<i32, _ZENTRAFIX_MODE> Modes;
};

class TConfig : public TKvrXmlBase {
public:
    // The process-wide settings, read on the first call; never freed.
    static TConfig* Instance() { return TCatalogueInstance<TConfig>::Get(); }
    // Tests: forget the settings so that the next Instance reads anew.
    static void ResetForTesting() { TCatalogueInstance<TConfig>::Reset(); }

    _FIRMWARE_CHK* GetFirmwareCheck() { return &FirmwareCheck; }
    // The channel's record; when the file had none, DefaultLedProperty of
    // the channel is added (so restoring it lights that channel, not mode
    // 0 on channel 0).
    _KVR_LED_PROPERTY* GetLedProperty(u8 channel);
    // Writes the channel's record into the first Channel element of that
    // Index and saves the file; nothing for a record whose Mode is 0 or a
    // channel the file has no element for.
    void SaveLedProperty(u8 channel);
    // The same for several channels, saved in one write of the file (when
    // any was written), so that they are stored all or none.
    void SaveLedProperties(const std::vector<u8>& channels);
    // Null when the file has no zENTRAFIX element.
    _ZENTRAFIX_CONF* GetZentrafixConf() { return ZentrafixConf.get(); }
    // Writes the strip's state into its elements and saves the file.
    void SaveZentrafixConf();

    UnicodeString BaseFolder;
    std::unique_ptr<_ZENTRAFIX_CONF> ZentrafixConf;
    std::map<u8, _KVR_LED_PROPERTY> LedProperties;
    _FIRMWARE_CHK FirmwareCheck;

private:
    friend class TCatalogueInstance<TConfig>;
    TConfig();
    void OpenFile();
    void ReadSettings();
    // Writes the channel's record into the document; false when nothing was written.
    bool WriteLedProperty(u8 channel);
};
