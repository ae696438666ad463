#pragma once
// A board with the PCH's SMBus host and the LED controller at 0xD4 behind
// it, found through the built-in controller definitions; the controller's
// state reachable directly, and the transfers on its bus read back from the
// machine's trace.
#include <functional>
#include <string>
#include <vector>

#include "lighting/Ledproperty.h"
#include "sim/LedController.h"
#include "smbus/tests/SmbusFixture.h"

namespace lightingtest {

// The board, with `controller` as the lines of its [led-controller]
// section (none: the board has no controller).
std::string LedBoard(const char* controller = "firmware 1.2\n");

// The block transfers on the machine's SMBus since its trace was last
// cleared, as LedControlFixture::Transfers gives them.
std::string LedTransfers(const sim::Machine& machine);

class LedControlFixture : public smbustest::SmbusFixture {
protected:
    // A new board; the hardware-access singletons start afresh on it.
    void MakeLedBoard(const char* controller = "firmware 1.2\n");

    // Changes the controller's state directly (no bus traffic).
    void Controller(const std::function<void(sim::LedControllerState&)>& change);
    sim::LedControllerState ControllerState() const;
    // Gives the controller a plain lighting: channel 0 Static 22 D3 EE,
    // 1 Breathing FF 33 66 speed 5, 2 Off, 3 Music 34 12 40; channel 1
    // selected, apply as given.
    void SetLighting(bool apply = false);

    // A fault rule of the controller's own (sim/LedController.h) at a
    // register, after `skip` accesses pass; count -1: always.
    void ControllerFault(u16 code, u8 reg, u64 value = 0, i32 count = -1, u32 skip = 0);
    // The bus's own no-answer rule for the controller's address.
    void BusSilent();

    // The block transfers on the bus since the last ClearTrace, in order:
    // "W31[01]" a write of register 0x31 with its bytes, "R30" a read, "X30"
    // a transfer of register 0x30 that ended unanswered ("X" alone when the
    // controller did not answer its address).
    std::string Transfers() const;
};

}  // namespace lightingtest
