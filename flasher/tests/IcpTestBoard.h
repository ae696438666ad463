#pragma once
// Test helper: the ICP lines of the flasher wired straight to the LED
// microcontroller's core (sim/LedMcu.h) on a virtual clock. Installs itself
// as the pin operations (IcpPinOps, and for SelectPinBackend) and as the
// performance counter, so busy waits run on the same clock: each pin
// operation and each counter read costs 1 us of virtual time.
//
// Lines the host does not drive are pulled: RST and DAT up, CLK down. Every
// operation is logged ("R1" RST high, "C0", "D1", "I" DAT to input, "r" a
// read of DAT, "init", "restore") when logging is on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flasher/Icppins.h"
#include "os/PerformanceCounter.h"
#include "sim/LedMcu.h"

namespace flashertest {

inline constexpr u64 kStepNs = 1000;

class IcpTestBoard {
public:
    IcpTestBoard() {
        sim::LedMcuPowerOn(mcu);
        current = this;
        IcpPinOps = Ops();
        SetPinBackendForTesting(&Ops());
        os::SetPerformanceCounterSource(std::make_shared<Counter>(*this));
    }
    ~IcpTestBoard() {
        os::SetPerformanceCounterSource(nullptr);
        SetPinBackendForTesting(nullptr);
        IcpPinOps = NoPinOps;
        current = nullptr;
    }
    IcpTestBoard(const IcpTestBoard&) = delete;
    IcpTestBoard& operator=(const IcpTestBoard&) = delete;

    void LoadFlash(const std::vector<u8>& image) {
        sim::LedMcuLoadFlash(mcu, image.data(), static_cast<u32>(image.size()));
    }
    std::vector<u8> Flash(u32 size = sim::kLedMcuFlashSize) const { return {mcu.flash, mcu.flash + size}; }
    std::string LogText() const {
        std::string text;
        for (const auto& op : log) text += (text.empty() ? "" : " ") + op;
        return text;
    }
    // The host lets go of every line (as before the first Init).
    bool AllReleased() const { return !rst.driven && !clk.driven && !dat.driven; }
    u8 Level(sim::LedMcuPin pin) const { return pin == sim::LedMcuPin::Rst ? mcu.rst : pin == sim::LedMcuPin::Clk ? mcu.clk : mcu.dat; }

    sim::LedMcuState mcu {};
    u64 now = 0;
    bool logging = false;
    std::vector<std::string> log;
    u32 contentions = 0;
    u32 inits = 0, restores = 0;
    // Called after every pin operation, once the core has seen it (tests
    // that act at one point of the protocol).
    std::function<void()> afterOp;

private:
    struct Line {
        bool driven = false;
        u8 level = 0;
    };

    class Counter : public os::PerformanceCounterSource {
    public:
        explicit Counter(IcpTestBoard& b) : board(b) {}
        i64 Frequency() const override { return 1000000000; }
        i64 Count() override { return static_cast<i64>(board.now += kStepNs); }
        IcpTestBoard& board;
    };

    static const IcpPinOperations& Ops() {
        static const IcpPinOperations ops = {Init, SetRst, SetClk, SetDat, DatToInput, ReadDat, Restore};
        return ops;
    }

    void Log(const std::string& op) {
        if (logging) log.push_back(op);
    }

    // Brings the core up to date with the lines' levels.
    void Settle() {
        now += kStepNs;
        Apply(sim::LedMcuPin::Rst, rst.driven ? rst.level : 1);
        Apply(sim::LedMcuPin::Clk, clk.driven ? clk.level : 0);
        for (int pass = 0; pass < 2; ++pass) {
            u8 device = 1;
            const bool deviceDrives = sim::LedMcuDrivesDat(mcu, device);
            if (dat.driven && deviceDrives && device != dat.level) ++contentions;
            Apply(sim::LedMcuPin::Dat, dat.driven ? dat.level : deviceDrives ? device : 1);
        }
        if (afterOp) afterOp();
    }
    void Apply(sim::LedMcuPin pin, u8 level) {
        if (Level(pin) != level || pin == sim::LedMcuPin::Dat) sim::LedMcuPinChanged(mcu, pin, level, now);
    }
    void Drive(Line& line, u8 level, const char* name) {
        line.driven = true;
        line.level = level ? 1 : 0;
        Log(std::string(name) + std::to_string(line.level));
        Settle();
    }

    static void Init() {
        ++current->inits;
        current->Log("init");
        current->rst = current->clk = current->dat = Line {true, 0};
        current->Settle();
    }
    static void SetRst(u8 level) { current->Drive(current->rst, level, "R"); }
    static void SetClk(u8 level) { current->Drive(current->clk, level, "C"); }
    static void SetDat(u8 level) { current->Drive(current->dat, level, "D"); }
    static void DatToInput() {
        current->Log("I");
        current->dat.driven = false;
        current->Settle();
    }
    static u8 ReadDat() {
        current->Log("r");
        current->Settle();
        return current->mcu.dat;
    }
    static void Restore() {
        ++current->restores;
        current->Log("restore");
        current->rst = current->clk = current->dat = Line {};
        current->Settle();
    }

    Line rst, clk, dat;
    static inline IcpTestBoard* current = nullptr;
};

}  // namespace flashertest
