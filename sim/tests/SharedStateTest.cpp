// Faults, the trace, the clock, and the state file shared between processes.
#include <csignal>
#include <cstring>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/State.h"
#include "sim/tests/MachineFixture.h"

namespace sim::testing {
namespace {

// ---- faults ----

struct FaultCase {
    Op op;
    u64 address;
    std::function<bool(Machine&)> request;
};

// One case per request kind, thirteen in all. Each pairs the kind with the address a fault rule is
// matched against and a lambda that issues that request with fixed arguments. Every lambda returns
// the request's success, so a fired fault shows up as false.
std::vector<FaultCase> AllRequests() {
    return {
        {Op::PortRead, 0x80, [](Machine& m) { u32 v; return m.PortRead(0x80, 1, v); }},
        {Op::PortWrite, 0x80, [](Machine& m) { return m.PortWrite(0x80, 1, 1); }},
        {Op::PciRead, PciAddress(0, 0x1F, 4, 0), [](Machine& m) { u32 v; return m.PciRead(0, 0x1F, 4, 0, 4, v); }},
        {Op::PciWrite, PciAddress(0, 0x1F, 4, 0x40), [](Machine& m) { return m.PciWrite(0, 0x1F, 4, 0x40, 1, 1); }},
        {Op::MemRead, 0x1000, [](Machine& m) { u32 v; return m.MemRead(0x1000, &v, 4, 4); }},
        {Op::MemWrite, 0x1000, [](Machine& m) { u32 v = 1; return m.MemWrite(0x1000, &v, 4, 4); }},
        {Op::SetMemoryBlock, 0x13000, [](Machine& m) { return m.SetMemoryBlock(0x13000, 4); }},
        {Op::MsrRead, 0x10, [](Machine& m) { u64 v; return m.MsrRead(0, 0x10, v); }},
        {Op::MsrWrite, 0x10, [](Machine& m) { return m.MsrWrite(0, 0x10, 1); }},
        {Op::Cpuid, 1, [](Machine& m) { CpuidRegs r; return m.Cpuid(1, 0, r); }},
        {Op::TopOfMemory, 0, [](Machine& m) { u32 t; return m.TopOfMemoryBelow4G(t); }},
        {Op::BiosInfo, 0, [](Machine& m) { u8 b[64]; return m.BiosInfo(b, 64); }},
        {Op::BoardCheck, 0xC0DE, [](Machine& m) { return m.BoardCheck(0xC0DE); }},
    };
}

TEST_F(MachineTest, EveryRequestKindCanBeMadeToFailAlways) {
    for (const auto& c : AllRequests()) {
        SCOPED_TRACE(OpName(c.op));
        // The request must succeed before any rule exists; otherwise the false results below would
        // prove nothing about the fault.
        ASSERT_TRUE(c.request(*machine));
        Fault f;
        f.op = c.op;
        // Only the kind is set, so the rule matches any address of that kind and, without a count,
        // stays in the table after firing.
        ASSERT_TRUE(machine->AddFault(f));
        // Clearing after the first, successful request leaves the trace with only the two failed
        // attempts.
        machine->ClearTrace();
        EXPECT_FALSE(c.request(*machine));
        EXPECT_FALSE(c.request(*machine));
        // The rule is still in the table after two failures, and its hit counter counted each of
        // them.
        EXPECT_EQ(machine->Faults().at(0).hits, 2u);
        // Each failed request, then the entry of the rule that failed it.
        auto t = machine->Trace();
        // Each failed request is followed by its Fault entry, so two failures give 4 entries;
        // indices 2 and 3 are the second pair. The Fault entry's code carries the failed request's
        // kind.
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t[2].op, c.op);
        EXPECT_EQ(t[2].failed, 1);
        EXPECT_EQ(t[3].op, Op::Fault);
        EXPECT_EQ(t[3].code, u8(c.op));
        // Emptying the table lets the request succeed again. It also lets the next loop case rely
        // on its rule being at(0).
        machine->ClearFaults();
        EXPECT_TRUE(c.request(*machine));
    }
}

TEST_F(MachineTest, CountedFaultFailsThatManyTimesThenEnds) {
    for (const auto& c : AllRequests()) {
        SCOPED_TRACE(OpName(c.op));
        Fault f;
        f.op = c.op;
        // With a count of 2, the rule fails exactly two requests and is then dropped. The empty
        // table afterwards also gives the next loop case a clean start.
        f.count = 2;
        ASSERT_TRUE(machine->AddFault(f));
        EXPECT_FALSE(c.request(*machine));
        EXPECT_FALSE(c.request(*machine));
        EXPECT_TRUE(c.request(*machine));
        EXPECT_TRUE(machine->Faults().empty());
    }
}

TEST_F(MachineTest, FaultRangeSelectsAddresses) {
    Fault f;
    f.op = Op::MemRead;
    f.first = 0x2000;
    f.last = 0x2FFF;
    ASSERT_TRUE(machine->AddFault(f));
    u32 v = 0;
    // A rule's range is inclusive, and a request fails if any of its bytes lies in it.
    // 0x1FFC..0x1FFF ends just below 0x2000 and succeeds, while 0x1FFE..0x2001 overlaps; 0x3000
    // starts just past 0x2FFF.
    EXPECT_TRUE(machine->MemRead(0x1FFC, &v, 4, 4));
    EXPECT_FALSE(machine->MemRead(0x1FFE, &v, 4, 1));  // overlaps the range's first byte
    EXPECT_FALSE(machine->MemRead(0x2800, &v, 4, 4));
    EXPECT_TRUE(machine->MemRead(0x3000, &v, 4, 4));
    EXPECT_TRUE(machine->MemWrite(0x2800, &v, 4, 4));  // another request kind

    Fault pci;
    pci.op = Op::PciRead;
    pci.first = PciAddress(0, 0x1F, 4, 0);
    // The range covers 0x1000 address values from function 00:1f.4's PciAddress. Offset 0x20 of
    // that function is expected to fall inside, and function 0:0.0 outside.
    pci.last = pci.first + 0xFFF;
    ASSERT_TRUE(machine->AddFault(pci));
    EXPECT_FALSE(machine->PciRead(0, 0x1F, 4, 0x20, 2, v));
    EXPECT_TRUE(machine->PciRead(0, 0, 0, 0x20, 2, v));
}

TEST_F(MachineTest, DeviceFaultsAreTakenByKindAndCode) {
    Fault f;
    f.op = Op::Device;
    f.device = 5;
    f.code = 2;
    f.count = 1;
    ASSERT_TRUE(machine->AddFault(f));
    // A device rule fires only when both model and code match, so (5,1) and (4,2) leave it in
    // place. TakeDeviceFault returns true when a rule fired, which is the opposite sense of the
    // request calls. With count 1, the second (5,2) finds nothing.
    EXPECT_FALSE(machine->TakeDeviceFault(5, 1));
    EXPECT_FALSE(machine->TakeDeviceFault(4, 2));
    EXPECT_TRUE(machine->TakeDeviceFault(5, 2));
    EXPECT_FALSE(machine->TakeDeviceFault(5, 2));
}

TEST_F(MachineTest, FaultTableRefusesBadRulesAndOverflow) {
    Fault f;
    // A default Fault has no request kind and is refused; a count of 0 is refused as well, while
    // -1 is accepted.
    EXPECT_FALSE(machine->AddFault(f));  // no request kind
    f.op = Op::PortRead;
    f.count = 0;
    EXPECT_FALSE(machine->AddFault(f));
    f.count = -1;
    // The table takes exactly kMaxFaults rules; the next one is refused instead of replacing an
    // entry.
    for (u32 i = 0; i < kMaxFaults; ++i) ASSERT_TRUE(machine->AddFault(f));
    EXPECT_FALSE(machine->AddFault(f));
}

// ---- trace and clock ----

TEST_F(MachineTest, TraceRecordsEachRequestInOrder) {
    u32 v = 0;
    ASSERT_TRUE(machine->PortWrite(0xCF8, 4, 0x8000FC00));
    ASSERT_TRUE(machine->PortRead(0xCFC, 2, v));
    u64 msr = 0;
    ASSERT_TRUE(machine->MsrRead(3, 0x10, msr));
    // The failed read is still traced, with failed set and the requested length.
    EXPECT_FALSE(machine->MemRead(0x12000, &v, 4, 4));
    // Model events go into the same trace as requests, here model 7 with code 3.
    machine->TraceDevice(7, 3, 0x44, 0x99);

    auto t = machine->Trace();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].op, Op::PortWrite);
    EXPECT_EQ(t[0].address, 0xCF8u);
    EXPECT_EQ(t[0].value, 0x8000FC00u);
    EXPECT_EQ(t[0].width, 4);
    EXPECT_EQ(t[1].op, Op::PortRead);
    EXPECT_EQ(t[1].value, 0x8086u);  // 00:1f.4 vendor ID
    EXPECT_EQ(t[2].op, Op::MsrRead);
    EXPECT_EQ(t[2].cpu, 3);
    EXPECT_EQ(t[2].value, 0x1300u);
    EXPECT_EQ(t[3].op, Op::MemRead);
    EXPECT_EQ(t[3].failed, 1);
    EXPECT_EQ(t[3].length, 4u);
    EXPECT_EQ(t[4].op, Op::Device);
    EXPECT_EQ(t[4].device, 7);
    EXPECT_EQ(t[4].code, 3);
    // Sequence numbers rise by exactly one per entry, while the clock never goes back. The check
    // after the loop shows that requests moved the clock forward.
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_EQ(t[i].seq, t[i - 1].seq + 1);
        EXPECT_GE(t[i].clock, t[i - 1].clock);
    }
    EXPECT_GT(t[3].clock, t[0].clock);

    machine->ClearTrace();
    EXPECT_TRUE(machine->Trace().empty());
}

TEST_F(MachineTest, TraceKeepsTheNewestWhenTheRingWraps) {
    // One more than kTraceSize + 9 writes wraps the ring.
    for (u32 i = 0; i < kTraceSize + 10; ++i) ASSERT_TRUE(machine->PortWrite(0x80, 1, i & 0xFF));
    auto t = machine->Trace();
    ASSERT_EQ(t.size(), kTraceSize);
    // Sequence numbers start at 1, so the last entry's number equals the number of writes. With
    // kTraceSize entries kept, the oldest is (kTraceSize + 10) - kTraceSize + 1 = 11.
    EXPECT_EQ(t.back().seq, kTraceSize + 10u);
    EXPECT_EQ(t.front().seq, 11u);
}

TEST_F(MachineTest, TraceCanKeepOnlyTheEventsOfChosenModels) {
    // With models 7 and 9 kept, request entries and request-fault entries are left out, and so is
    // model 8's event. The device fault taken for model 9 stays, as a Fault entry carrying device
    // 9.
    ASSERT_TRUE(machine->KeepInTrace({7, 9}));
    EXPECT_EQ(machine->KeptInTrace(), (std::vector<u16> {7, 9}));
    u32 v = 0;
    ASSERT_TRUE(machine->PortRead(0x80, 1, v));
    machine->TraceDevice(7, 3, 0x44, 0x99);
    machine->TraceDevice(8, 3, 0x44, 0x99);
    Fault f;
    f.op = Op::Device;
    f.device = 9;
    f.code = 1;
    ASSERT_TRUE(machine->AddFault(f));
    // The same Fault is reused: op becomes PortRead and device is reset to 0. Without a count,
    // this rule keeps failing port reads, including the one after the filter is lifted.
    f.op = Op::PortRead;
    f.device = 0;
    ASSERT_TRUE(machine->AddFault(f));
    EXPECT_TRUE(machine->TakeDeviceFault(9, 1));
    EXPECT_FALSE(machine->PortRead(0x80, 1, v));
    auto t = machine->Trace();
    ASSERT_EQ(t.size(), 2u) << "no requests, no request faults, no other model's events";
    EXPECT_EQ(t[0].device, 7);
    EXPECT_EQ(t[1].op, Op::Fault);
    EXPECT_EQ(t[1].device, 9);

    // A list longer than kMaxTraceKeep is refused.
    EXPECT_FALSE(machine->KeepInTrace(std::vector<u16>(kMaxTraceKeep + 1, 7)));
    // An empty list turns the filter off.
    ASSERT_TRUE(machine->KeepInTrace({}));
    machine->ClearTrace();
    EXPECT_FALSE(machine->PortRead(0x80, 1, v));
    EXPECT_EQ(machine->Trace().size(), 2u) << "every entry again: the request and its fault";
}

TEST_F(MachineTest, ClockAdvancesWithRequestsAndOnDemand) {
    u64 t0 = machine->Now();
    u32 v = 0;
    ASSERT_TRUE(machine->PortRead(0x80, 1, v));
    u64 t1 = machine->Now();
    // Each request advances the clock, while Advance adds exactly its argument: t1 + 5000.
    EXPECT_GT(t1, t0);
    machine->Advance(5000);
    EXPECT_EQ(machine->Now(), t1 + 5000);
}

// ---- the state file ----

TEST(MachineFileTest, OpenWithoutMachineSaysSo) {
    // A fresh sysroot holds no state file, so Exists is false. Open fails with a message that
    // names the create command.
    os::testing::ScopedSysroot sysroot;
    EXPECT_FALSE(Machine::Exists());
    std::string why;
    EXPECT_FALSE(Machine::Open(&why));
    EXPECT_NE(why.find("boardsim create"), std::string::npos) << why;
}

TEST_F(MachineTest, StateFileIsOwnerOnly) {
    struct stat st {};
    ASSERT_EQ(::stat(Machine::StatePath().c_str(), &st), 0);
    // Only the permission bits are compared, masked with 0777.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MachineTest, FileOfAnotherLayoutVersionIsRefused) {
    // The fixture's handle is dropped before the file is edited. The version word is then set one
    // past the current layout, and Open must quote the version it found.
    machine.reset();
    int fd = ::open(Machine::StatePath().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    u32 version = kLayoutVersion + 1;
    ASSERT_EQ(::pwrite(fd, &version, 4, offsetof(StateHeader, version)), 4);
    ::close(fd);
    std::string why;
    EXPECT_FALSE(Machine::Open(&why));
    EXPECT_NE(why.find("layout version " + std::to_string(kLayoutVersion + 1)), std::string::npos) << why;
}

TEST_F(MachineTest, DamagedFilesAreRefused) {
    machine.reset();
    const std::string path = Machine::StatePath();
    struct Damage {
        const char* name;
        std::function<void(int)> apply;
        const char* expect;
    } cases[] = {
        {"magic", [](int fd) { u32 z = 0; (void)!::pwrite(fd, &z, 4, 0); }, "not a machine state file"},
        {"truncated", [](int fd) { (void)!::ftruncate(fd, 4096 * 4); }, "truncated"},
        {"count", [](int fd) { u32 n = kMaxPciFunctions + 1; (void)!::pwrite(fd, &n, 4, offsetof(SharedState, pciCount)); },
         "damaged"},
        {"tiny", [](int fd) { (void)!::ftruncate(fd, 3); }, "not a machine state file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine is created again on each pass, so every case damages an intact file and the
        // cases do not add up. The cases are: magic zeroed, the file cut to 16 KiB, the PCI count
        // one past the maximum, and a file of 3 bytes.
        ASSERT_TRUE(Machine::Create(ParseOrDie(kTestBoard)));
        int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        c.apply(fd);
        ::close(fd);
        std::string why;
        EXPECT_FALSE(Machine::Open(&why));
        EXPECT_NE(why.find(c.expect), std::string::npos) << why;
    }
}

TEST_F(MachineTest, CreateReplacesTheMachine) {
    ASSERT_TRUE(machine->PortWrite(0x80, 1, 0x55));
    // A second create runs while the first handle is open. Open then sees the new file: port 0x80
    // reads 0x12 from the profile, not the 0x55 written before.
    auto again = MakeMachine(kTestBoard);
    auto opened = Machine::Open();
    ASSERT_TRUE(opened);
    u32 v = 0;
    ASSERT_TRUE(opened->PortRead(0x80, 1, v));
    EXPECT_EQ(v, 0x12u);  // the profile's value, not the old machine's
}

// Runs `body` in a child process; its exit code.
int InChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    // The child leaves through _exit with body's result, so the parent's atexit handlers and the
    // test framework's teardown do not run in it. A child that did not exit normally, such as one
    // killed by a signal, yields 100.
    if (pid == 0) _exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(MachineTest, TwoProcessesSeeTheSameMachine) {
    ASSERT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x40, 1, 0x03));
    // A separate process must see the parent's PCI write, and its own memory and MSR writes must
    // reach the parent. Each failing step returns a distinct code.
    int rc = InChild([] {
        auto m = Machine::Open();
        if (!m) return 1;
        u32 v = 0;
        if (!m->PciRead(0, 0x1F, 4, 0x40, 1, v) || v != 0x03) return 2;
        u32 word = 0xFEEDBEEF;
        if (!m->MemWrite(0x2000, &word, 4, 4)) return 3;
        if (!m->MsrWrite(1, 0x10, 0x777)) return 4;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    u32 word = 0;
    ASSERT_TRUE(machine->MemRead(0x2000, &word, 4, 4));
    EXPECT_EQ(word, 0xFEEDBEEFu);
    u64 msr = 0;
    ASSERT_TRUE(machine->MsrRead(1, 0x10, msr));
    EXPECT_EQ(msr, 0x777u);
    // The parent's PCI write and the child's three requests all land in the one shared trace.
    EXPECT_GE(machine->Trace().size(), 4u);  // one trace for both
}

TEST(MachineFileTest, ProcessesCreatingAtOnceAgreeOnOneMachine) {
    os::testing::ScopedSysroot sysroot;
    const Profile profile = ParseOrDie(kTestBoard);
    std::vector<pid_t> children;
    // Six children race OpenOrCreate, and each writes its own word at 0x2000 + 4i; for example, i
    // = 2 writes 0xA2 at 0x2008. If one child's create replaced the file after another had
    // written, that earlier mark would be missing below.
    for (u32 i = 0; i < 6; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            auto m = Machine::OpenOrCreate(profile);
            u32 mark = 0xA0 + i;
            _exit(m && m->MemWrite(0x2000 + 4 * i, &mark, 4, 4) ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto m = Machine::Open();
    ASSERT_TRUE(m);
    for (u32 i = 0; i < 6; ++i) {
        u32 mark = 0;
        ASSERT_TRUE(m->MemRead(0x2000 + 4 * i, &mark, 4, 4));
        EXPECT_EQ(mark, 0xA0 + i);  // no child's machine was replaced by another's
    }
}

TEST_F(MachineTest, ProcessDyingWithTheLockDoesNotHangOthers) {
    int rc = InChild([] {
        auto m = Machine::Open();
        if (!m) return 1;
        // The Guard is allocated with new so its destructor never runs, and _exit leaves the lock
        // held by a process that no longer exists.
        new Machine::Guard(*m);  // never released: the process dies holding the lock
        _exit(0);
    });
    ASSERT_EQ(rc, 0);
    u32 v = 0;
    // The parent's next request takes the lock over, which is counted once in LockRecoveries.
    EXPECT_TRUE(machine->PortRead(0x80, 1, v));
    EXPECT_EQ(machine->LockRecoveries(), 1u);
    // The lock works normally afterwards, also across processes.
    EXPECT_EQ(InChild([] {
                  auto m = Machine::Open();
                  u32 x = 0;
                  return m && m->PortRead(0x80, 1, x) ? 0 : 1;
              }),
              0);
}

// A state file copied while a process held its lock, then put back: the
// lock word names a thread that no longer exists. The lock is taken over.
TEST_F(MachineTest, LockOfAThreadThatNoLongerExistsIsTakenOver) {
    LeaveLockToAProcessThatIsGone(*machine);
    // A second handle in the same process reads the shared lock word. The recovery it performs is
    // counted in state that the first handle also sees.
    auto other = Machine::Open();  // as another process would
    ASSERT_TRUE(other);
    u32 v = 0;
    EXPECT_TRUE(other->PortRead(0x80, 1, v));
    EXPECT_EQ(v, 0x12u);
    EXPECT_EQ(machine->LockRecoveries(), 1u);
    EXPECT_TRUE(machine->PortWrite(0x80, 1, 3));
}

// A live process that keeps the lock ends the wait with a message that
// names it; once it is gone the lock is taken over.
TEST_F(MachineTest, LockKeptByALiveProcessEndsTheWaitNamingIt) {
    int ready[2];
    // The child writes one byte to the pipe after taking the lock, so the parent does not start
    // waiting before the lock is held. pause keeps the child alive until it is killed.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto m = Machine::Open();
        if (m) new Machine::Guard(*m);  // held until the process ends
        (void)!::write(ready[1], "x", 1);
        ::pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The wait is shortened to 300 so the request gives up quickly. Instead of returning, it
    // throws MachineLockError, whose text names the holder's pid and a kill command.
    Machine::SetLockWaitForTesting(300);
    u32 v = 0;
    try {
        machine->PortRead(0x80, 1, v);
        ADD_FAILURE() << "the wait did not end";
    } catch (const MachineLockError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("process " + std::to_string(holder)), std::string::npos) << text;
        EXPECT_NE(text.find("kill " + std::to_string(holder)), std::string::npos) << text;
    }
    // The wait setting is restored before the remaining steps, because it is set on Machine rather
    // than on this handle.
    Machine::SetLockWaitForTesting(Machine::LockWaitMs);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Once the holder is killed and reaped, the next request takes the lock over, with exactly one
    // recovery.
    EXPECT_TRUE(machine->PortRead(0x80, 1, v));
    EXPECT_EQ(machine->LockRecoveries(), 1u);
}

TEST_F(MachineTest, GuardIsRecursiveSoModelsCanNestRequests) {
    // Requests take the lock themselves while the outer and inner guards hold it. They succeed
    // only because the lock is recursive within one holder.
    Machine::Guard outer(*machine);
    u32 v = 0;
    EXPECT_TRUE(machine->PortRead(0x80, 1, v));
    Machine::Guard inner(*machine);
    EXPECT_TRUE(machine->PortWrite(0x80, 1, 2));
}

}  // namespace
}  // namespace sim::testing
