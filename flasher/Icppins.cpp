/*
 * Chooses the pin back-end and implements the PCH pad one. SelectPinBackend first releases any
 * earlier back-end and sets the board flags from the model name and processor. It then copies the
 * test table, PchPinOps or SioPinOps into IcpPinOps. On an unknown chipset or chip it returns
 * false, leaving the no-op table installed by the release. PchPinInit snapshots the three pads
 * once into foundPads, PchRestore rebuilds pad values from that snapshot, and ReleasePinBackend
 * forgets it.
 */
#include "flasher/Icppins.h"

#include "driver/Readwrite.h"
#include "flasher/Flasherstate.h"
#include "flasher/Nctsio.h"
#include "platform/Cpubase.h"

namespace {

void NoInit() {}
void NoSet(u8) {}
u8 NoRead() { return 1; }

bool Listed(const UnicodeString& name, const wchar_t* const* first, const wchar_t* const* last) {
    for (auto p = first; p != last; ++p)
        if (name == *p) return true;
    return false;
}

// The pads as the first Init found them.
struct FoundPads {
    // Saved keeps a later Init from replacing the first snapshot with the low outputs that Init
    // itself writes.
    bool Saved = false;
    u32 Rst = 0, Clk = 0, Dat = 0;
};
FoundPads foundPads;
const IcpPinOperations* testingOps = nullptr;

void WritePad(u64 pad, u32 value) { TReadWrite::Instance()->WriteMemoryDword(value, pad); }

// The one of the three pad values that gives a pad back its direction and
// level as found.
u32 RestoredPad(u32 found) {
    // An output buffer that is off means input, whatever else is set; otherwise TX_STATE gives the
    // level. So 0x101 gives PCH_PAD_INPUT and 0x201 gives PCH_PAD_OUTPUT_HIGH.
    if (found & PAD_CFG_TX_DISABLE) return PCH_PAD_INPUT;
    return (found & PAD_CFG_TX_STATE) ? PCH_PAD_OUTPUT_HIGH : PCH_PAD_OUTPUT_LOW;
}

}  // namespace

const IcpPinOperations NoPinOps = {NoInit, NoSet, NoSet, NoSet, NoInit, NoRead, NoInit};
const IcpPinOperations PchPinOps = {PchPinInit, PchSetRst, PchSetClk, PchSetDat, PchDatToInput, PchReadDat, PchRestore};
const IcpPinOperations SioPinOps = {SioPinInit, SioSetRst, SioSetClk, SioSetDat, SioDatToInput, SioReadDat, SioRestore};
IcpPinOperations IcpPinOps = NoPinOps;

bool IsPushPullBoard(const UnicodeString& modelName) {
    return Listed(modelName, std::begin(PushPullBoards), std::end(PushPullBoards));
}

bool IsSioDriveModeBoard(const UnicodeString& modelName) {
    return Listed(modelName, std::begin(SioDriveModeBoards), std::end(SioDriveModeBoards));
}

bool IsKnownPch() {
    const u32 id = TReadWrite::Instance()->ReadPciDword(0, 0x1F, 0, 0);
    for (const PchId& pch : KnownPchs)
        if (id == (u32(pch.Device) << 16 | pch.Vendor)) return true;
    return false;
}

void ReleasePinBackend() {
    // Destroying the super-I/O object writes its exit key and releases its singletons.
    SuperIo.reset();
    foundPads = FoundPads {};
    IcpPinOps = NoPinOps;
}

void SetPinBackendForTesting(const IcpPinOperations* ops) { testingOps = ops; }

bool SelectPinBackend(const UnicodeString& modelName) {
    ReleasePinBackend();
    // PushPullBoard is only ever set here, never cleared; ResetFlasherState clears it.
    if (IsPushPullBoard(modelName)) PushPullBoard = true;
    TCpuBase cpu;
    // The test table is installed without any chipset or chip check, so this path always returns
    // true.
    if (testingOps) {
        IsIntelPlatform = cpu.IsIntel();
        SioDriveModeBoard = !IsIntelPlatform && IsSioDriveModeBoard(modelName);
        IcpPinOps = *testingOps;
        return true;
    }
    if (cpu.IsIntel()) {
        IsIntelPlatform = true;
        if (!IsKnownPch()) return false;
        IcpPinOps = PchPinOps;
        return true;
    }
    // This is set before the object exists, because the snapshot and drive-low steps of SioPinInit
    // consult it.
    if (IsSioDriveModeBoard(modelName)) SioDriveModeBoard = true;
    IsIntelPlatform = false;
    SuperIo = std::make_unique<TNCTSio>();
    // An unknown chip keeps the object in SuperIo, with the no-op table still installed.
    if (!SuperIo->HasPinMap()) return false;
    IcpPinOps = SioPinOps;
    return true;
}

// ---- PCH pads ----

void PchPinInit() {
    TReadWrite* rw = TReadWrite::Instance();
    if (!foundPads.Saved) {
        foundPads.Rst = rw->ReadMemoryDword(PchPadRst);
        foundPads.Clk = rw->ReadMemoryDword(PchPadClk);
        foundPads.Dat = rw->ReadMemoryDword(PchPadDat);
        foundPads.Saved = true;
    }
    WritePad(PchPadRst, PCH_PAD_OUTPUT_LOW);
    WritePad(PchPadClk, PCH_PAD_OUTPUT_LOW);
    WritePad(PchPadDat, PCH_PAD_OUTPUT_LOW);
}

void PchSetRst(u8 level) { WritePad(PchPadRst, level ? PCH_PAD_OUTPUT_HIGH : PCH_PAD_OUTPUT_LOW); }
void PchSetClk(u8 level) { WritePad(PchPadClk, level ? PCH_PAD_OUTPUT_HIGH : PCH_PAD_OUTPUT_LOW); }
void PchSetDat(u8 level) { WritePad(PchPadDat, level ? PCH_PAD_OUTPUT_HIGH : PCH_PAD_OUTPUT_LOW); }
void PchDatToInput() { WritePad(PchPadDat, PCH_PAD_INPUT); }

u8 PchReadDat() {
    return (TReadWrite::Instance()->ReadMemoryDword(PchPadDat) & PAD_CFG_RX_STATE) ? 1 : 0;
}

void PchRestore() {
    if (!foundPads.Saved) return;
    // RST is released first: high, or as the input it was found as. A reset
    // found held low is not put back, so the controller runs its firmware.
    const u32 rst = RestoredPad(foundPads.Rst);
    // A RST found as output low is written as PCH_PAD_OUTPUT_HIGH; an input or an output high goes
    // back as found.
    WritePad(PchPadRst, rst == PCH_PAD_OUTPUT_LOW ? PCH_PAD_OUTPUT_HIGH : rst);
    WritePad(PchPadClk, RestoredPad(foundPads.Clk));
    WritePad(PchPadDat, RestoredPad(foundPads.Dat));
}

// ---- hooks of the link ----

void SioSelectRstDevice() {
    // On Intel, or without a super-I/O object, there is no logical device to select.
    if (!IsIntelPlatform && SuperIo) SuperIo->SelectDevice(SuperIo->Rst.Device);
}

void SioSelectClkDevice() {
    if (!IsIntelPlatform && SuperIo) SuperIo->SelectDevice(SuperIo->Clk.Device);
}

void SioSelectDatDevice() {
    if (!IsIntelPlatform && SuperIo) SuperIo->SelectDevice(SuperIo->Dat.Device);
}

void SioDatToOutput() {
    if (IsIntelPlatform || !SuperIo) return;
    // DAT leaves drive mode first, and then its direction bit is cleared, the same bit state
    // DriveLow uses for an output.
    if (SioDriveModeBoard) {
        SuperIo->SelectDevice(SuperIo->DriveModeDevice);
        SuperIo->ChangeBits(SuperIo->Dat.DriveModeRegister, SuperIo->Dat.Mask, false);
    }
    SuperIo->SelectDevice(SuperIo->Dat.Device);
    SuperIo->ChangeBits(SuperIo->Dat.DirectionRegister, SuperIo->Dat.Mask, false);
}
