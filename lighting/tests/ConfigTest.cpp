/*
 * Checks the settings reader and writer against real files in the fixture's folder. Each test
 * writes the settings file, reads it by resetting and re-making the TConfig instance, and then
 * compares records, file text or the file's inode. The sample file covers hex values with either
 * case of prefix, bare mode and colour numbers read as hex, bad values, duplicate and index-less
 * elements, and comments. Comparing inodes tells a file left untouched from one written again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "lighting/Config.h"
#include "lighting/tests/LightingFixture.h"

using namespace lightingtest;

namespace {

constexpr const char* kSettings = "Conf/Velarin.xml";

const char* kFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root>
    <!-- firmware the controller needs -->
    <Firmware check="1A" file="fw/nv51.bin" />
    <VEXA>
        <Channel Index="0" Mode="0x12" Red="0x10" Green="20" Blue="0X3F" Speed="4660" Saturation="64" />
        <!-- channel one: colours and saturation missing -->
        <Channel Index="1" Mode="11" Speed="12abc" />
        <Channel Index="2" Mode="17" Red="zz" Speed="70000" Saturation="300" />
        <Channel Mode="0x11" />
        <Channel Index="2" Mode="0x13" />
    </VEXA>
    <zENTRAFIX Mode="3" Off="0">
        <Mode Index="1" Name="Static" Red="0xFF" Green="0x00" Blue="0x00" Speed="0" />
        <Mode Index="3" Name="Marquee Left" Red="0x00" Green="0x80" Blue="0xFF" Speed="2" />
        <Mode Name="No index" />
    </zENTRAFIX>
</Root>
)";

class ConfigTest : public LightingTest {
protected:
    // Forgets the instance first, so each call reads the file anew.
    TConfig* Read() {
        TConfig::ResetForTesting();
        return TConfig::Instance();
    }
    // Returns a copy, so later edits to the record do not change what a test compares.
    _KVR_LED_PROPERTY Channel(TConfig* c, u8 index) { return *c->GetLedProperty(index); }
    // A save that writes the file anew gives it a new inode, as the strip test expects; an
    // untouched file keeps its own.
    ino_t Inode() const {
        // When stat fails, the zeroed struct gives inode 0.
        struct stat st {};
        ::stat(PathOf(kSettings).c_str(), &st);
        return st.st_ino;
    }
};

void ExpectRecord(const _KVR_LED_PROPERTY& p, u8 mode, u8 index, u8 r, u8 g, u8 b, u16 speed, u8 saturation) {
    EXPECT_EQ(p.Mode, mode);
    EXPECT_EQ(p.Index, index);
    EXPECT_EQ(p.Red, r);
    EXPECT_EQ(p.Green, g);
    EXPECT_EQ(p.Blue, b);
    EXPECT_EQ(p.Speed, speed);
    EXPECT_EQ(p.Saturation, saturation);
}

}  // namespace

TEST_F(ConfigTest, ReadsEveryValueWithTheDefaultsOfMissingOnes) {
    WriteFile(kSettings, kFile);
    TConfig* config = Read();
    ASSERT_TRUE(config->Loaded);
    // check="1A" is read as hex, and 0x1A is 26.
    EXPECT_EQ(config->GetFirmwareCheck()->Check, 26);
    EXPECT_EQ(config->GetFirmwareCheck()->File, L"fw/nv51.bin");

    ExpectRecord(Channel(config, 0), 0x12, 0, 0x10, 0x20, 0x3F, 4660, 64);
    // For channel 1, Speed "12abc" gives its leading digits, 12, and the missing colours and
    // saturation default to 255.
    ExpectRecord(Channel(config, 1), 0x11, 1, 255, 255, 255, 12, 255);    // "11" is 0x11
    ExpectRecord(Channel(config, 2), 0x13, 2, 255, 255, 255, 0xFFFF, 255);  // the later element replaces
    ExpectRecord(Channel(config, 255), 0x11, 255, 255, 255, 255, 0xFFFF, 255);  // no Index
    // There are four records, for channels 0, 1, 2 and 255; the second element of channel 2 adds
    // none.
    EXPECT_EQ(config->LedProperties.size(), 4u);
    // No element: the channel's default record, not mode 0 on channel 0.
    ExpectRecord(Channel(config, 3), LED_MODE_STATIC, 3, 255, 255, 255, DefaultLedSpeed, 255);

    const _ZENTRAFIX_CONF* strip = config->GetZentrafixConf();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Mode, 3);
    EXPECT_EQ(strip->Off, 0);
    // There are three modes: 1, 3 and the index-less one as -1.
    ASSERT_EQ(strip->Modes.size(), 3u);
    const _ZENTRAFIX_MODE& marquee = strip->Modes.at(3);
    EXPECT_EQ(marquee.Name, L"Marquee Left");
    EXPECT_EQ(marquee.Red, 0x00);
    EXPECT_EQ(marquee.Green, 0x80);
    EXPECT_EQ(marquee.Blue, 0xFF);
    EXPECT_EQ(marquee.Speed, 2);
    // A missing colour defaults to 255 and a missing speed to -1.
    const _ZENTRAFIX_MODE& unnamed = strip->Modes.at(-1);
    EXPECT_EQ(unnamed.Red, 255);
    EXPECT_EQ(unnamed.Speed, -1);
}

TEST_F(ConfigTest, MissingElementsAndFilesKeepTheDefaults) {
    // Missing or unreadable files leave Loaded false; a root of another name still loads, yet
    // nothing under it is read.
    const struct {
        const char* what;
        const char* text;  // null: no file
        bool loaded;
    } cases[] = {
        {"no file", nullptr, false},
        {"not XML", "<Root><Firmware check=\"1\">", false},
        {"empty root", "<Root/>", true},
        {"empty check", "<Root><Firmware check=\"\" /></Root>", true},
        {"other root", "<Settings><Firmware check=\"12\"/><VEXA><Channel Index=\"0\"/></VEXA></Settings>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf(kSettings));
        if (c.text) WriteFile(kSettings, c.text);
        TConfig* config = Read();
        EXPECT_EQ(config->Loaded, c.loaded);
        // The defaults are check 0xFFFF, an empty file name, no channel records and no strip
        // settings.
        EXPECT_EQ(config->GetFirmwareCheck()->Check, 0xFFFF);
        EXPECT_EQ(config->GetFirmwareCheck()->File, L"");
        EXPECT_TRUE(config->LedProperties.empty());
        EXPECT_EQ(config->GetZentrafixConf(), nullptr);
        // The writers never create a file or an element.
        config->GetLedProperty(0)->Mode = LED_MODE_STATIC;
        config->SaveLedProperty(0);
        config->SaveZentrafixConf();
        EXPECT_EQ(std::filesystem::exists(PathOf(kSettings)), c.text != nullptr);
        if (c.text) {
            // In the other-root case, the file's own Channel element must stay without a Mode.
            EXPECT_EQ(ReadFile(kSettings).find("Channel Index=\"0\" Mode"), std::string::npos);
        }
    }
}

TEST_F(ConfigTest, SavedChannelsReadBackWithCommentsKept) {
    WriteFile(kSettings, kFile);
    TConfig* config = Read();
    // The fields are given in the order mode, index, red, green, blue, speed, saturation.
    _KVR_LED_PROPERTY* one = config->GetLedProperty(1);
    *one = {LED_MODE_BREATHING, 1, 0xAB, 0x05, 0x00, 4660, 7};
    config->SaveLedProperty(1);
    _KVR_LED_PROPERTY* two = config->GetLedProperty(2);
    *two = {LED_MODE_WAVE, 2, 1, 2, 3, 65535, 255};
    config->SaveLedProperty(2);

    const std::string text = ReadFile(kSettings);
    EXPECT_NE(text.find("<!-- channel one: colours and saturation missing -->"), std::string::npos) << text;
    // Existing attributes are rewritten in place and in their order, new ones are appended after
    // them, and colours are written as two-digit hex.
    EXPECT_NE(text.find(R"(<Channel Index="1" Mode="0x12" Speed="4660" Red="0xAB" Green="0x05" Blue="0x00" Saturation="7" />)"),
              std::string::npos) << text;
    config = Read();
    ExpectRecord(Channel(config, 1), 0x12, 1, 0xAB, 0x05, 0x00, 4660, 7);
    ExpectRecord(Channel(config, 0), 0x12, 0, 0x10, 0x20, 0x3F, 4660, 64);  // untouched
    // Only the first of the two elements of channel 2 took the record; the
    // second, read last, still decides what is read.
    EXPECT_NE(text.find(R"(<Channel Index="2" Mode="0x18" Red="0x01" Speed="65535" Saturation="255" Green="0x02" Blue="0x03" />)"),
              std::string::npos) << text;
    EXPECT_NE(text.find(R"(<Channel Index="2" Mode="0x13" />)"), std::string::npos) << text;
}

TEST_F(ConfigTest, NothingIsWrittenForARecordNeverSetOrAChannelWithoutElement) {
    WriteFile(kSettings, kFile);
    const ino_t before = Inode();
    TConfig* config = Read();
    // Mode 0 marks a record never set, so its changed colour is not saved.
    config->GetLedProperty(1)->Mode = 0;  // never set
    config->GetLedProperty(1)->Red = 0x44;
    config->SaveLedProperty(1);
    config->GetLedProperty(3)->Mode = LED_MODE_STATIC;  // no Channel element for 3
    config->SaveLedProperty(3);
    // Same inode and same text means the file was not written at all.
    EXPECT_EQ(Inode(), before);
    EXPECT_EQ(ReadFile(kSettings), kFile);
}

TEST_F(ConfigTest, ReaderAndWriterAgreeOnEachChannelsIndex) {
    // One reading of Index for both: missing is 255, and a number beyond a
    // byte is kept to its low byte, so the record read is the one written.
    WriteFile(kSettings, "<Root><VEXA><Channel Index=\"260\" Mode=\"0x11\"/><Channel Mode=\"0x11\"/></VEXA></Root>");
    TConfig* config = Read();
    ASSERT_EQ(config->LedProperties.count(4), 1u);
    ASSERT_EQ(config->LedProperties.count(255), 1u);
    config->GetLedProperty(4)->Red = 0x40;
    config->SaveLedProperty(4);
    config->GetLedProperty(255)->Red = 0x50;
    config->SaveLedProperty(255);
    config = Read();
    // Each save reached the element its record came from, so each value reads back.
    EXPECT_EQ(Channel(config, 4).Red, 0x40);
    EXPECT_EQ(Channel(config, 255).Red, 0x50);
}

TEST_F(ConfigTest, StripStateIsSavedIntoItsElements) {
    WriteFile(kSettings, kFile);
    TConfig* config = Read();
    _ZENTRAFIX_CONF* strip = config->GetZentrafixConf();
    strip->Mode = 6;
    strip->Off = 1;
    // The fields are given in the order name, index, red, green, blue, speed.
    strip->Modes[3] = {L"renamed", 3, 0x11, 0x22, 0x33, 4};
    strip->Modes[6] = {L"Rainbow", 6, 1, 1, 1, 1};  // no element: memory only
    config->SaveZentrafixConf();

    const std::string text = ReadFile(kSettings);
    EXPECT_NE(text.find(R"(<zENTRAFIX Mode="6" Off="1">)"), std::string::npos) << text;
    // The element keeps its own Name, so "renamed" is not written; only the colours and speed
    // change.
    EXPECT_NE(text.find(R"(<Mode Index="3" Name="Marquee Left" Red="0x11" Green="0x22" Blue="0x33" Speed="4" />)"),
              std::string::npos) << text;
    // The element without Index is the record of -1, as read from it.
    EXPECT_NE(text.find(R"(<Mode Name="No index" Red="0xFF" Green="0xFF" Blue="0xFF" Speed="-1" />)"),
              std::string::npos) << text;
    EXPECT_EQ(text.find("Rainbow"), std::string::npos);

    // Without a strip element the file is still saved, with nothing changed.
    WriteFile(kSettings, "<Root>\n    <VEXA />\n</Root>\n");
    config = Read();
    const ino_t before = Inode();
    config->SaveZentrafixConf();
    // The inode changes, so the save wrote the file, yet its text comes out byte for byte the
    // same.
    EXPECT_NE(Inode(), before);
    EXPECT_EQ(ReadFile(kSettings), "<Root>\n    <VEXA />\n</Root>\n");
}
