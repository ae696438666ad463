// The device model interface: claims and their access width, the rule for a
// refused access, the order of the trace, fault rules with value and skip,
// owned PCI functions, and state blocks with their layout version.
#include <functional>
#include <vector>

#include "sim/Device.h"
#include "sim/State.h"
#include "sim/tests/MachineFixture.h"

namespace sim::testing {
namespace {

// The kind number the recording model reports; every claim, fault rule and state block in these
// tests names it, and 0x7F7F is used below as a kind with no model behind it.
constexpr u16 kRecorder = 0x7F01;

// Answers every register with 0xA0 + offset + block << 8, refuses to read
// offset 0xF and to write offset 0xE, and traces each access it gets.
class RecordingModel : public DeviceModel {
public:
    u16 Kind() const override { return kRecorder; }
    const char* Name() const override { return "test-recorder"; }
    // Compared with the version stored beside each of this model's state blocks when a machine
    // file is opened; the last test stores 2 there to get the refusal that names version 3.
    u32 StateVersion() const override { return 3; }
    // The call is recorded before the refusal check, so a refused read at offset 0xF still shows
    // in calls. Worked value: block 3, offset 2 gives 0xA0 + 2 + 0x300 = 0x3A2. The answered read
    // adds one device trace entry whose address is the offset.
    bool Read(DeviceContext& ctx, const IoClaim& c, u64 offset, u8 width, u64& value) override {
        calls.push_back({false, c.block, offset, width, 0});
        if (offset == 0xF) return false;
        value = 0xA0 + offset + (u64(c.block) << 8);
        ctx.Trace(1, offset, value, width);
        return true;
    }
    // Records the value as received, then refuses offset 0xE after recording it, so a split write
    // shows the refused unit as reached.
    bool Write(DeviceContext& ctx, const IoClaim& c, u64 offset, u8 width, u64 value) override {
        calls.push_back({true, c.block, offset, width, value});
        if (offset == 0xE) return false;
        ctx.Trace(2, offset, value, width);
        return true;
    }
    // Only the register offset is kept; bus, device and function are dropped, so the PCI test
    // checks the offsets alone.
    void PciConfigWritten(DeviceContext& ctx, u8 bus, u8 dev, u8 fn, u16 offset, u8 width) override {
        configWrites.push_back(offset);
    }
    // One access as the model saw it; value stays 0 for reads, and the defaulted == lets a test
    // compare a whole call at once.
    struct Call {
        bool write;
        u16 block;
        u64 offset;
        u8 width;
        u64 value;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::vector<u16> configWrites;
};

// A function-local static gives one model for the whole run, so the pointer handed to
// RegisterDeviceModel stays valid across tests; its vectors persist too, which is why SetUp clears
// them.
RecordingModel& Recorder() {
    static RecordingModel model;
    return model;
}

class DeviceModelTest : public MachineTest {
protected:
    // The model is registered before the base SetUp runs, and its lists are cleared after it, so
    // any access made while the machine is set up is not counted against a test.
    void SetUp() override {
        RegisterDeviceModel(&Recorder());
        MachineTest::SetUp();
        Recorder().calls.clear();
        Recorder().configWrites.clear();
    }
    static std::vector<RecordingModel::Call>& Calls() { return Recorder().calls; }
    // Base address the MMIO tests map the recorder at; accesses there reach the model with offsets
    // from this address.
    static constexpr u64 kMmio = 0xFD000000;
};

TEST_F(DeviceModelTest, ClaimedPortsReachTheModelWithOffsetWidthAndBlock) {
    // Claims ports 0xEFA0 to 0xEFBF as block 3, the block that then appears in each call and in
    // the high byte of each answer.
    ASSERT_TRUE(machine->ClaimPorts(0xEFA0, 0x20, kRecorder, 0, 3));
    // 0xEFB0 lies inside the first claim, so the second claim is refused.
    EXPECT_FALSE(machine->ClaimPorts(0xEFB0, 0x20, kRecorder, 0, 4));  // overlaps
    EXPECT_FALSE(machine->ClaimPorts(0x500, 0x20, kRecorder, 0, 4, 3));  // no such width
    // Offset 2 of block 3 answers 0x3A2; a one-byte access keeps only 0xA2, a two-byte one the
    // whole 0x3A2.
    EXPECT_EQ(In(0xEFA2, 1), 0xA2u);  // masked to the width
    EXPECT_EQ(In(0xEFA2, 2), 0x3A2u);
    Out(0xEFA4, 2, 0xBEEF);
    EXPECT_EQ(Calls().back(), (RecordingModel::Call {true, 3, 4, 2, 0xBEEF}));
    // A dword that starts just below the claim is split into bytes.
    EXPECT_EQ(In(0xEF9E, 4), 0xA1A0FFFFu);
    // A claim is released by its base address; the same port then reads 0xFF like any unclaimed
    // one.
    EXPECT_TRUE(machine->ReleaseClaim(false, 0xEFA0));
    EXPECT_EQ(In(0xEFA2, 1), 0xFFu);
}

TEST_F(DeviceModelTest, AccessesWiderThanTheClaimArriveInUnitsOfItsWidth) {
    // units lists the widths, in order, that one access of accessWidth should arrive as; an access
    // no wider than the claim arrives once, and a claim of 8 still gets a 4-byte access whole.
    struct Case {
        u8 claimWidth;
        u8 accessWidth;
        std::vector<u8> units;
    } cases[] = {
        {1, 4, {1, 1, 1, 1}}, {1, 2, {1, 1}}, {2, 4, {2, 2}}, {4, 4, {4}}, {4, 1, {1}}, {8, 4, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "claim width " << int(c.claimWidth) << ", access " << int(c.accessWidth));
        // Each case claims and maps the same ranges with its own width and releases both at the
        // end of the loop, so the next case's claims do not overlap.
        ASSERT_TRUE(machine->ClaimPorts(0x500, 0x10, kRecorder, 0, 0, c.claimWidth));
        ASSERT_TRUE(machine->MapMmio(kMmio, 0x10, kRecorder, 0, 0, c.claimWidth));
        for (bool mmio : {false, true}) {
            Calls().clear();
            u32 v = 0;
            if (mmio) ASSERT_TRUE(machine->MemRead(kMmio + 4, &v, c.accessWidth, c.accessWidth));
            else v = In(0x504, c.accessWidth);
            ASSERT_EQ(Calls().size(), c.units.size()) << (mmio ? "mmio" : "ports");
            u64 offset = 4;
            u32 expect = 0;
            for (size_t i = 0; i < c.units.size(); ++i) {
                EXPECT_EQ(Calls()[i].offset, offset);
                EXPECT_EQ(Calls()[i].width, c.units[i]);
                // The expected value assembles each unit's answer masked to the unit's width at
                // its byte position. With claim width 2 and access 4: 0x00A4 at offset 4 and
                // 0x00A6 at offset 6 give 0x00A600A4.
                expect |= u32((0xA0 + offset) & ((u64(1) << (8 * c.units[i])) - 1)) << (8 * (offset - 4));
                offset += c.units[i];
            }
            EXPECT_EQ(v, expect);
        }
        Calls().clear();
        Out(0x504, c.accessWidth, 0x44332211u);
        ASSERT_EQ(Calls().size(), c.units.size());
        // Only the first unit's value is checked: width 1 gets 0x11, width 2 gets 0x2211.
        EXPECT_EQ(Calls()[0].value, 0x44332211u & ((u64(1) << (8 * c.units[0])) - 1));
        ASSERT_TRUE(machine->ReleaseClaim(false, 0x500));
        ASSERT_TRUE(machine->ReleaseClaim(true, kMmio));
    }
}

TEST_F(DeviceModelTest, ARefusedAccessFailsTheRequestOnPortsAndMemoryAlike) {
    // Width-1 claims split the four-byte writes at 0xC into single bytes, so the refusal at 0xE is
    // met after 0xC and 0xD and 0xF is never reached.
    ASSERT_TRUE(machine->ClaimPorts(0x500, 0x10, kRecorder, 0, 0, 1));
    ASSERT_TRUE(machine->MapMmio(kMmio, 0x10, kRecorder, 0, 0, 1));
    struct Case {
        const char* what;
        std::function<bool()> request;
        std::vector<u64> offsetsReached;
    } cases[] = {
        {"port read", [&] { u32 v; return machine->PortRead(0x50F, 1, v); }, {0xF}},
        {"mmio read", [&] { u32 v; return machine->MemRead(kMmio + 0xF, &v, 1, 1); }, {0xF}},
        // A split write stops at the refused unit; the units before it were written.
        {"port write", [&] { return machine->PortWrite(0x50C, 4, 0x11223344); }, {0xC, 0xD, 0xE}},
        {"mmio write", [&] { u32 v = 0x11223344; return machine->MemWrite(kMmio + 0xC, &v, 4, 4); }, {0xC, 0xD, 0xE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Calls().clear();
        machine->ClearTrace();
        EXPECT_FALSE(c.request());
        std::vector<u64> reached;
        for (const auto& call : Calls()) reached.push_back(call.offset);
        EXPECT_EQ(reached, c.offsetsReached);
        // The first trace entry is the request's own, and it carries the failure mark whichever
        // unit refused.
        EXPECT_EQ(machine->Trace().front().failed, 1);
    }
}

TEST_F(DeviceModelTest, TheTraceShowsEachAccessBeforeTheEventsItCauses) {
    ASSERT_TRUE(machine->ClaimPorts(0x500, 0x10, kRecorder, 0, 0, 1));
    ASSERT_TRUE(machine->MapMmio(kMmio, 0x10, kRecorder, 0, 0, 1));
    u32 v = 0;
    // A two-byte read over a width-1 claim reaches the model at offsets 2 and 3, giving 0xA2 and
    // 0xA3, seen together as 0xA3A2.
    ASSERT_TRUE(machine->PortRead(0x502, 2, v));
    Out(0x504, 1, 0x77);
    ASSERT_TRUE(machine->MemRead(kMmio + 1, &v, 1, 1));
    auto t = machine->Trace();
    std::vector<std::pair<Op, u64>> seen;
    // Device entries are compared by the offset the model traced; request entries by the value
    // they moved.
    for (const auto& e : t) seen.push_back({e.op, e.op == Op::Device ? e.address : e.value});
    EXPECT_EQ(seen, (std::vector<std::pair<Op, u64>> {{Op::PortRead, 0xA3A2},
                                                      {Op::Device, 2},
                                                      {Op::Device, 3},
                                                      {Op::PortWrite, 0x77},
                                                      {Op::Device, 4},
                                                      {Op::MemRead, 0xA1},
                                                      {Op::Device, 1}}));
    // t[1] is the first device entry; it names the model that traced it.
    EXPECT_EQ(t[1].device, kRecorder);
}

TEST_F(DeviceModelTest, FaultRulesLetTheirSkipsPassThenFireWithTheirValue) {
    Fault f;
    f.op = Op::Device;
    f.device = kRecorder;
    f.code = 7;
    f.first = f.last = 0xD4;
    // skip 2 with count 1: two matching calls pass, the third fires with value, and later calls
    // find no firing left.
    f.skip = 2;
    f.count = 1;
    f.value = 0x55;
    ASSERT_TRUE(machine->AddFault(f));
    u64 value = 0;
    EXPECT_FALSE(machine->TakeDeviceFault(kRecorder, 7, 0xD6, &value));  // another address: no skip used
    EXPECT_FALSE(machine->TakeDeviceFault(kRecorder, 7, 0xD4, &value));
    EXPECT_FALSE(machine->TakeDeviceFault(kRecorder, 7, 0xD4, &value));
    // Cleared just before the firing so the trace then holds only the fault entry.
    machine->ClearTrace();
    EXPECT_TRUE(machine->TakeDeviceFault(kRecorder, 7, 0xD4, &value));
    EXPECT_EQ(value, 0x55u);
    EXPECT_FALSE(machine->TakeDeviceFault(kRecorder, 7, 0xD4, &value));  // its one firing is spent
    ASSERT_EQ(machine->Trace().size(), 1u);
    const TraceEntry fired = machine->Trace()[0];
    EXPECT_EQ(fired.op, Op::Fault);
    EXPECT_EQ(fired.device, kRecorder);
    EXPECT_EQ(fired.code, 7);
    EXPECT_EQ(fired.address, 0xD4u);
    EXPECT_EQ(fired.value, 0x55u);

    // A request rule with a skip: the first read passes, the second fails,
    // and its fault entry follows the failed request's own entry.
    Fault r;
    // No device or code is set here; the rule matches port reads of 0x80 only.
    r.op = Op::PortRead;
    r.first = r.last = 0x80;
    r.skip = 1;
    ASSERT_TRUE(machine->AddFault(r));
    machine->ClearTrace();
    u32 v = 0;
    EXPECT_TRUE(machine->PortRead(0x80, 1, v));
    EXPECT_FALSE(machine->PortRead(0x80, 1, v));
    auto t = machine->Trace();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].op, Op::PortRead);
    EXPECT_EQ(t[1].failed, 1);
    EXPECT_EQ(t[2].op, Op::Fault);
    // The fault entry of a request rule carries the request's Op as its code.
    EXPECT_EQ(t[2].code, u8(Op::PortRead));
    EXPECT_EQ(machine->Faults().at(0).hits, 1u);
}

TEST_F(DeviceModelTest, OwnedFunctionHearsItsConfigWrites) {
    // Makes the recorder the owner of PCI function bus 0, device 0x1F, function 4.
    ASSERT_TRUE(machine->SetPciOwner(0, 0x1F, 4, kRecorder, 0));
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x20, 4, 0xEF81));
    // Standard configuration address: enable bit 31, device 0x1F in bits 11 to 15, function 4 in
    // bits 8 to 10, register 0x40; the following byte write to 0xCFC then reaches the owner like
    // the direct PciWrite before it.
    Out(0xCF8, 4, 0x80000000u | (0x1F << 11) | (4 << 8) | 0x40);
    Out(0xCFC, 1, 1);
    EXPECT_EQ(Recorder().configWrites, (std::vector<u16> {0x20, 0x40}));
}

TEST_F(DeviceModelTest, StateBlocksAreFixedInSizeAndVersioned) {
    struct Regs {
        u8 r[40];
    };
    // One block per kind and index, sized at allocation; a second allocation of the same pair
    // returns null.
    Regs* a = static_cast<Regs*>(machine->AllocDeviceState(kRecorder, 0, sizeof(Regs)));
    ASSERT_NE(a, nullptr);
    a->r[3] = 7;
    EXPECT_EQ(machine->AllocDeviceState(kRecorder, 0, sizeof(Regs)), nullptr);  // once
    // DeviceContext finds the same block by kind and index, so the byte written through a is read
    // back.
    EXPECT_EQ(DeviceContext(*machine, kRecorder, 0).State<Regs>()->r[3], 7);
    // Lookups must give the allocated size; 41 against the 40-byte block returns null, as does
    // index 1, which holds no block.
    EXPECT_EQ(machine->DeviceState(kRecorder, 0, 41), nullptr);  // another size
    EXPECT_EQ(machine->DeviceState(kRecorder, 1, sizeof(Regs)), nullptr);
    EXPECT_EQ(machine->AllocDeviceState(kRecorder, 1, u32(kDeviceAreaSize) + 1), nullptr);
    EXPECT_EQ(machine->AllocDeviceState(0x7F7F, 0, 8), nullptr);  // no model of that kind

    std::string why;
    // With the stored versions matching StateVersion, the machine file opens.
    EXPECT_NE(Machine::Open(&why), nullptr) << why;
    // A block laid out by another version of the model: the file is refused.
    {
        // The guard is held while the shared state's block records are edited in place.
        Machine::Guard g(*machine);
        SharedState& s = machine->Shared();
        // Every block of this kind gets version 2, so Open meets a layout that StateVersion 3
        // refuses and names the model by Name().
        for (u32 i = 0; i < s.deviceStateCount; ++i)
            if (s.deviceStates[i].device == kRecorder) s.deviceStates[i].version = 2;
    }
    EXPECT_EQ(Machine::Open(&why), nullptr);
    EXPECT_NE(why.find("[test-recorder] has layout version 2; this program needs version 3"), std::string::npos)
        << why;
}

}  // namespace
}  // namespace sim::testing
