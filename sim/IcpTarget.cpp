// The LED microcontroller's ICP pins on the nets.
#include "sim/IcpTarget.h"

#include <cstdio>

#include "sim/Nets.h"

namespace sim {
namespace {

// Every net other than Rst and Clk maps to the DAT pin.
LedMcuPin PinOf(Net net) {
    switch (net) {
    case Net::Rst: return LedMcuPin::Rst;
    case Net::Clk: return LedMcuPin::Clk;
    case Net::Dat: break;
    }
    return LedMcuPin::Dat;
}

// When the part does not drive DAT, the net is released, and the level of 1 passed with it is not
// driven.
void DriveDat(DeviceContext& ctx, const LedMcuState& mcu) {
    u8 level = 1;
    const bool drives = LedMcuDrivesDat(mcu, level);
    ctx.DriveNet(Net::Dat, NetSide::Device, drives, level);
}

// All four faults are looked up again at each entry into ICP mode, replacing the earlier settings,
// so each holds until the next entry. Each Fault call that matches uses up a skip or one of the
// rule's count. The weak cell address is taken only when the verify rule fires, and is 0
// otherwise.
void TakeFaults(DeviceContext& ctx, LedMcuState& mcu) {
    LedMcuFaults& f = mcu.faults;
    u64 weakCell = 0;
    f.blankCheckFailsOnce = ctx.Fault(ICP_FAULT_BLANK_CHECK, 0);
    f.verifyFailsAlways = ctx.Fault(ICP_FAULT_VERIFY, 0, &weakCell);
    f.weakCellAddress = f.verifyFailsAlways ? static_cast<u32>(weakCell) : 0;
    f.idUnanswered = ctx.Fault(ICP_FAULT_NO_ID, 0);
    f.lockAfterRun = ctx.Fault(ICP_FAULT_LOCK, 0);
}

}  // namespace

// Each pin is given the net's current level at the current virtual time before DAT is driven, so
// the part starts from the levels already on the nets. The loop stops at the first net it cannot
// listen to.
bool IcpTargetConnect(Machine& m, u16 device, u16 instance, LedMcuState& mcu, std::string& error) {
    DeviceContext ctx(m, device, instance);
    for (Net net : {Net::Rst, Net::Clk, Net::Dat}) {
        if (!ListenToNet(m, net, device, instance, error)) return false;
        LedMcuPinChanged(mcu, PinOf(net), ctx.NetLevel(net), ctx.Now());
    }
    DriveDat(ctx, mcu);
    return true;
}

// A change in mcu.entries shows that the part has just entered ICP mode, which is when its faults
// are taken. DAT is driven again only when the part starts or stops driving it, or changes the
// level it drives; a part that keeps driving 0 causes no net update.
void IcpTargetNetChanged(DeviceContext& ctx, LedMcuState& mcu, Net net, u8 level) {
    const u32 entries = mcu.entries;
    u8 before = 1, after = 1;
    const bool drove = LedMcuDrivesDat(mcu, before);
    LedMcuPinChanged(mcu, PinOf(net), level, ctx.Now());
    if (mcu.entries != entries) TakeFaults(ctx, mcu);
    const bool drives = LedMcuDrivesDat(mcu, after);
    if (drives != drove || (drives && after != before)) DriveDat(ctx, mcu);
}

FaultRefusal IcpTargetCheckFault(const Fault& rule, bool valueGiven) {
    // Taken at one fixed address, 0: a rule names none (any address).
    if (rule.first != 0 || rule.last != ~u64(0))
        return {FaultRefusal::Part::Address, "no address: the part's ICP faults are taken at each entry into ICP mode"};
    // Verify needs a value, and that value must be a flash address from 0 to kLedMcuFlashSize - 1.
    if (rule.code == ICP_FAULT_VERIFY && (!valueGiven || rule.value >= kLedMcuFlashSize)) {
        char limit[80];
        std::snprintf(limit, sizeof limit, "the address of the flash byte that programs wrong: at most 0x%X",
                      kLedMcuFlashSize - 1);
        return {FaultRefusal::Part::Value, limit};
    }
    return {};
}

// Codes 20 to 23, as declared in sim/IcpTarget.h, with the names accepted by CodeFromName.
std::vector<NamedCode> IcpTargetFaultCodes() {
    return {{ICP_FAULT_BLANK_CHECK, "blank-check", "the next mass erase leaves a byte unerased (per ICP entry)"},
            {ICP_FAULT_VERIFY, "verify", "the byte at --value programs with bit 0 flipped (per ICP entry)"},
            {ICP_FAULT_NO_ID, "no-id", "the company and device IDs are not answered (per ICP entry)"},
            {ICP_FAULT_LOCK, "lock", "leaving ICP mode after programming locks the part (per ICP entry)"}};
}

}  // namespace sim
