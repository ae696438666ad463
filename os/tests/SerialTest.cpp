// Serial ports over pseudo-terminals: the port list, exclusive opens, the raw
// line, line settings, time-outs and purges.
#include "os/Serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "os/Error.h"
#include "os/Files.h"
#include "os/SerialEnum.h"
#include "os/Sysroot.h"
#include "os/testing/PortHolder.h"
#include "os/testing/ScopedSysroot.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A pty pair; the test keeps the master side.
struct Pty {
    // Opens a master with posix_openpt and unlocks its slave. On any failure it returns early and
    // slavePath stays empty, so a later open of the slave fails. O_NOCTTY keeps the pty from
    // becoming the controlling terminal, and O_CLOEXEC keeps it out of programs started with exec.
    // The master is made non-blocking so that ReadMaster stops when nothing is waiting.
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0)
            return;
        slavePath = name;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { CloseMaster(); }
    // Sets master to -1 so the destructor does not close it twice; closing the master hangs up the
    // line for the slave side.
    void CloseMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    // Drains whatever is queued: the non-blocking read returns -1 once the master is empty, which
    // ends the loop. An empty result means nothing was waiting, or the master is closed.
    std::string ReadMaster() {
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
        return out;
    }
    // Fails the test if the master takes fewer bytes than given in a single write.
    void WriteMaster(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    int master = -1;
    std::string slavePath;
};

// A device of the test's own behind the simulated ports it serves.
class TestSession : public os::SerialSession {
public:
    explicit TestSession(int fd) : fd_(fd) {}
    ~TestSession() override { ::close(fd_); }
    int Fd() const override { return fd_; }

private:
    int fd_;
};

// Serves ports listed with the provider "testline". Each Open makes a new pty, replacing the one
// before, and opens its slave end.
class TestProvider : public os::SerialProvider {
public:
    const char* Name() const override { return "testline"; }
    std::unique_ptr<os::SerialSession> Open(u32 number, u32* error) override {
        pty = std::make_unique<Pty>();
        int fd = ::open(pty->slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // A pty that could not be made has an empty slavePath, so the open fails here and the
        // caller gets ERROR_GEN_FAILURE.
        if (fd < 0) {
            *error = os::ERROR_GEN_FAILURE;
            return nullptr;
        }
        return std::make_unique<TestSession>(fd);
    }
    // Replacing it destroys the previous Pty and closes that master; it stays null until the first
    // open.
    std::unique_ptr<Pty> pty;  // the line of the last open
};

TestProvider provider;
// Registers the provider during static initialisation, before any test runs.
const bool registered = os::RegisterSerialProvider(&provider);

// COM5, the port that SetUp publishes.
constexpr const char* kPort = "\\\\.\\COM5";

class SerialTest : public ::testing::Test {
protected:
    // Each test starts with a machine folder listing COM5 as a testline port; tests that need
    // another list publish again over it.
    void SetUp() override {
        ASSERT_TRUE(os::CreateFolders(os::MachineFolder()));
        ASSERT_TRUE(os::PublishSimulatedSerialPorts({{5, "testline", "USB Serial Device (COM5)"}}, os::MachineFolder()));
    }
    void TearDown() override {
        for (os::Handle h : handles) os::CloseHandle(h);
        // Drops the last line after the handles are closed, so the master closes after the port.
        provider.pty.reset();
    }
    os::Handle Open(const std::string& path = kPort) {
        // Share mode 0 with OPEN_EXISTING; only valid handles are recorded, so a refused open
        // leaves GetLastError for the test to check.
        os::Handle h = os::CreateFile(path, os::GENERIC_READ | os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0);
        if (os::IsValidHandle(h)) handles.push_back(h);
        return h;
    }
    // Closes and forgets a handle so that TearDown does not close it again; h must be a handle
    // that Open returned.
    void Close(os::Handle h) {
        os::CloseHandle(h);
        handles.erase(std::find(handles.begin(), handles.end(), h));
    }
    // Sets the interval, the read constant and the write constant; the multipliers are left as the
    // struct was constructed.
    void SetTimeouts(os::Handle port, u32 interval, u32 readConstant, u32 writeConstant = 0) {
        os::COMMTIMEOUTS t;
        t.ReadIntervalTimeout = interval;
        t.ReadTotalTimeoutConstant = readConstant;
        t.WriteTotalTimeoutConstant = writeConstant;
        ASSERT_TRUE(os::SetCommTimeouts(port, &t));
    }
    // Asks for size bytes and returns only what arrived; a failed read is a non-fatal failure.
    std::string Read(os::Handle port, u32 size) {
        std::string buffer(size, '\0');
        u32 read = 0;
        EXPECT_TRUE(os::ReadFile(port, buffer.data(), size, &read)) << os::GetLastError();
        buffer.resize(read);
        return buffer;
    }
    // Valid only after a port has been opened in the test, because the provider makes the pty when
    // the port opens.
    Pty& Line() { return *provider.pty; }

    os::testing::ScopedSysroot sysroot;
    std::vector<os::Handle> handles;
};

// Every byte value from 0 to 255, once each, in order.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
    return bytes;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST_F(SerialTest, ThePublishedListGivesCaptionsAndDevicePaths) {
    // The new list replaces SetUp's, since two ports come back, not three. Enumeration keeps the
    // order given, COM12 before COM1, not numeric order.
    ASSERT_TRUE(os::PublishSimulatedSerialPorts({{12, "testline", "USB Serial Device (COM12)"},
                                                 {1, "testline", "Communications Port (COM1)"}},
                                                os::MachineFolder()));
    std::vector<os::SerialPortInfo> ports;
    ASSERT_TRUE(os::EnumerateSerialPorts(ports));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].Caption, "USB Serial Device (COM12)");
    EXPECT_EQ(ports[0].DevicePath, "\\\\.\\COM12");
    EXPECT_EQ(ports[1].Caption, "Communications Port (COM1)");
    EXPECT_EQ(ports[1].DevicePath, "\\\\.\\COM1");

    // A machine without a list has no ports.
    ASSERT_TRUE(os::DeleteFile(os::MachineFolder() + "/serial/ports"));
    ASSERT_TRUE(os::EnumerateSerialPorts(ports));
    EXPECT_TRUE(ports.empty());
    EXPECT_FALSE(os::IsValidHandle(Open()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(SerialTest, ADamagedListIsRefusedWhole) {
    // Each text breaks one rule: port 0, a leading zero, 256, a missing caption, the provider name
    // in other case, a control character in the caption, a port listed twice, and an empty line.
    const char* damaged[] = {
        "COM0\ttestline\tUSB Serial Device (COM0)\n",
        "COM05\ttestline\tUSB Serial Device (COM05)\n",
        "COM256\ttestline\tUSB Serial Device (COM256)\n",
        "COM5\ttestline\n",
        "COM5\tTestLine\tUSB Serial Device (COM5)\n",
        "COM5\ttestline\tUSB Serial\x1b Device\n",
        "COM5\ttestline\tA\nCOM5\ttestline\tB\n",
        "COM5\ttestline\tA\n\nCOM6\ttestline\tB\n",
    };
    for (const char* text : damaged) {
        // trunc drops the previous case's text before this one is written.
        std::ofstream(os::MachineFolder() + "/serial/ports", std::ios::binary | std::ios::trunc) << text;
        std::vector<os::SerialPortInfo> ports;
        EXPECT_FALSE(os::EnumerateSerialPorts(ports)) << text;
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_DATA) << text;
        // A list that is refused as a whole lets no port open, not even COM5, which one of the
        // texts names.
        EXPECT_FALSE(os::IsValidHandle(Open())) << text;
    }
    // What cannot be read back is not written either.
    EXPECT_FALSE(os::PublishSimulatedSerialPorts({{0, "testline", "x"}}, os::MachineFolder()));
    EXPECT_FALSE(os::PublishSimulatedSerialPorts({{5, "testline", "a\tb"}}, os::MachineFolder()));
    EXPECT_FALSE(os::PublishSimulatedSerialPorts({{5, "testline", "a"}, {5, "testline", "b"}}, os::MachineFolder()));
}

TEST_F(SerialTest, OnlyNamesOfListedPortsOpen) {
    ASSERT_TRUE(os::PublishSimulatedSerialPorts({{5, "testline", "USB Serial Device (COM5)"},
                                                 {6, "nobody", "USB Serial Device (COM6)"}},
                                                os::MachineFolder()));
    // COM6 is listed under the provider "nobody" rather than testline; the other paths are
    // unlisted numbers or malformed names.
    const char* missing[] = {"\\\\.\\COM6", "\\\\.\\COM7", "\\\\.\\COM05", "\\\\.\\COM0", "\\\\.\\COM5x",
                             "\\\\.\\COM", "\\\\.\\COM-5"};
    for (const char* path : missing) {
        EXPECT_FALSE(os::IsValidHandle(Open(path))) << path;
        EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND) << path;
    }
    // The COM part of the name matches whatever its case.
    EXPECT_TRUE(os::IsValidHandle(Open("\\\\.\\com5")));
}

TEST_F(SerialTest, AnOpenPortIsExclusive) {
    os::Handle first = Open();
    ASSERT_TRUE(os::IsValidHandle(first));
    // A second open while the first handle is open is refused; once the first is closed, the port
    // opens again.
    EXPECT_FALSE(os::IsValidHandle(Open()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    Close(first);
    os::Handle again = Open();
    ASSERT_TRUE(os::IsValidHandle(again));
    Close(again);

    // The holder keeps the port open outside this test's handles, and that hold excludes this
    // process too.
    os::testing::PortHolder holder(kPort);
    ASSERT_TRUE(holder.Holding());
    EXPECT_FALSE(os::IsValidHandle(Open()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
}

TEST_F(SerialTest, TheLineIsRawBothWays) {
    os::Handle port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    // No interval time-out and a 2 s total, so the read below waits for all 256 bytes.
    SetTimeouts(port, 0, 2000);
    const std::string bytes = AllBytes();  // line ends, XON/XOFF, interrupt characters ...
    u32 written = 0;
    ASSERT_TRUE(os::WriteFile(port, bytes.data(), u32(bytes.size()), &written));
    EXPECT_EQ(written, bytes.size());
    // Gives the bytes time to reach the non-blocking master, which returns only what has already
    // arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Line().ReadMaster(), bytes);

    Line().WriteMaster(bytes);
    // Every byte arrives unchanged: none is taken as a signal, a line end or flow control.
    EXPECT_EQ(Read(port, u32(bytes.size())), bytes);
    EXPECT_EQ(Line().ReadMaster(), "");  // no echo
}

TEST_F(SerialTest, LineSettingsRoundTripAndUnknownOnesAreRefused) {
    os::Handle port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    struct Case {
        u32 baud;
        u8 size, parity, stop;
        bool valid;
    } cases[] = {
        {19200, 8, os::NOPARITY, os::ONESTOPBIT, true},
        {9600, 8, os::NOPARITY, os::TWOSTOPBITS, true},
        {115200, 8, os::NOPARITY, os::ONESTOPBIT, true},
        {14400, 8, os::NOPARITY, os::ONESTOPBIT, false},  // no such speed here
        {19200, 9, os::NOPARITY, os::ONESTOPBIT, false},
        {19200, 8, 3, os::ONESTOPBIT, false},             // mark parity
        {19200, 8, os::NOPARITY, 1, false},               // one and a half stop bits
        {9600, 7, os::EVENPARITY, os::ONESTOPBIT, false}, // a pty is 8 bits without parity
    };
    for (const Case& c : cases) {
        // before is kept so a refused setting can be shown to leave the port as it was.
        os::DCB before, dcb, after;
        ASSERT_TRUE(os::GetCommState(port, &before));
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.size;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        EXPECT_EQ(os::SetCommState(port, &dcb), c.valid) << c.baud;
        if (!c.valid) {
            EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
        }
        ASSERT_TRUE(os::GetCommState(port, &after));
        // A valid setting must read back exactly; a refused one must leave the earlier values in
        // place.
        const os::DCB& expected = c.valid ? dcb : before;
        EXPECT_EQ(after.BaudRate, expected.BaudRate) << c.baud;
        EXPECT_EQ(after.ByteSize, expected.ByteSize) << c.baud;
        EXPECT_EQ(after.Parity, expected.Parity) << c.baud;
        EXPECT_EQ(after.StopBits, expected.StopBits) << c.baud;
    }
    // SetupComm accepts buffer sizes on a valid port and fails with ERROR_INVALID_HANDLE on an
    // invalid one.
    EXPECT_TRUE(os::SetupComm(port, 80, 80));
    EXPECT_FALSE(os::SetupComm(os::InvalidHandle, 80, 80));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
}

TEST_F(SerialTest, AReadWaitsForEveryByteUntilTheTotalTimeOut) {
    os::Handle port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    // No interval time-out and a 5 s total: the read waits until all five bytes have come.
    SetTimeouts(port, 0, 5000);
    Line().WriteMaster("abc");
    // The last two bytes come 150 ms after the first three, and the read must not return "abc"
    // early.
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Line().WriteMaster("de");
    });
    EXPECT_EQ(Read(port, 5), "abcde");
    late.join();

    // Fewer bytes than asked: the read succeeds with them once the time is up.
    SetTimeouts(port, 0, 300);
    Line().WriteMaster("fg");
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Read(port, 4096), "fg");
    EXPECT_GE(SecondsSince(start), 0.29);
}

// Time-outs beyond what the clock counts are waits without an end in sight,
// not ones already over.
TEST_F(SerialTest, AVeryLongTimeOutStillWaits) {
    os::Handle port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    os::COMMTIMEOUTS t;
    // With the multipliers at MAXDWORD, the product with any byte count goes beyond the clock's
    // range. The read must still wait for all 4096 bytes, half of which come 150 ms late.
    t.ReadTotalTimeoutMultiplier = os::MAXDWORD;
    t.WriteTotalTimeoutMultiplier = os::MAXDWORD;
    ASSERT_TRUE(os::SetCommTimeouts(port, &t));
    const std::string half(2048, 'r');
    Line().WriteMaster(half);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Line().WriteMaster(half);
    });
    EXPECT_EQ(Read(port, 4096).size(), 4096u);
    late.join();

    // With the device's buffers full, a write waits until it takes every byte.
    SetTimeouts(port, 0, 0, 1);
    const std::string lots(1 << 20, 'w');
    u32 written = 0;
    ASSERT_TRUE(os::WriteFile(port, lots.data(), u32(lots.size()), &written));
    ASSERT_LT(written, lots.size());
    // Back to the MAXDWORD multipliers: the next write must wait while the reader, starting 150 ms
    // later, drains the master.
    ASSERT_TRUE(os::SetCommTimeouts(port, &t));
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Drains the master about every 5 ms, 100 times, so that room opens for the 4096 bytes.
        for (int i = 0; i < 100; ++i) {
            Line().ReadMaster();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_TRUE(os::WriteFile(port, lots.data(), 4096, &written));
    EXPECT_EQ(written, 4096u);
    reader.join();
}

TEST_F(SerialTest, IntervalAndImmediateReadsEndEarly) {
    os::Handle port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    // The 60 s total is never reached: the 50 ms pause after "xy" ends the read, which the 30 s
    // bound shows.
    SetTimeouts(port, 50, 60000);  // a pause after the bytes ends the read
    Line().WriteMaster("xy");
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Read(port, 10), "xy");
    EXPECT_LT(SecondsSince(start), 30.0);

    // A MAXDWORD interval with a zero total returns at once with whatever is already there, which
    // here is nothing.
    SetTimeouts(port, os::MAXDWORD, 0);  // what has arrived, at once
    EXPECT_EQ(Read(port, 10), "");
    Line().WriteMaster("z");
    // Lets "z" reach the port before the immediate read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Read(port, 10), "z");

    // The time-outs belong to the port: they outlast the handle.
    Close(port);
    // Reopening makes a new pty through the provider, yet the time-outs set before read back
    // unchanged.
    port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    os::COMMTIMEOUTS t;
    ASSERT_TRUE(os::GetCommTimeouts(port, &t));
    EXPECT_EQ(t.ReadIntervalTimeout, os::MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
}

TEST_F(SerialTest, AWriteTheDeviceDoesNotTakeEndsAtItsTimeOut) {
    os::Handle port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    // Only a 200 ms write total: the device side never reads, so the write ends with part of the
    // megabyte taken and still succeeds.
    SetTimeouts(port, 0, 0, 200);
    const std::string lots(1 << 20, 'w');  // the device reads nothing
    u32 written = 0;
    EXPECT_TRUE(os::WriteFile(port, lots.data(), u32(lots.size()), &written));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, lots.size());
}

TEST_F(SerialTest, PurgeDropsWhatWasReceivedAndAHungUpLineFails) {
    os::Handle port = Open();
    ASSERT_TRUE(os::IsValidHandle(port));
    // Immediate reads, so the Read below returns at once.
    SetTimeouts(port, os::MAXDWORD, 0);
    Line().WriteMaster("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Both purges succeed, and afterwards the immediate read finds the "stale" bytes gone.
    EXPECT_TRUE(os::PurgeComm(port, os::PURGE_TXABORT | os::PURGE_TXCLEAR));
    EXPECT_TRUE(os::PurgeComm(port, os::PURGE_RXABORT | os::PURGE_RXCLEAR));
    EXPECT_EQ(Read(port, 10), "");
    EXPECT_FALSE(os::PurgeComm(port, 0x10));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);

    // The device side goes away: the read fails instead of waiting or spinning.
    SetTimeouts(port, 0, 0);
    Line().CloseMaster();
    char buffer[8];
    u32 read = 0;
    EXPECT_FALSE(os::ReadFile(port, buffer, sizeof buffer, &read));
    EXPECT_EQ(os::GetLastError(), os::ERROR_GEN_FAILURE);
}

// This computer's ports, from a /sys/class/tty of the test's own making
// (no machine folder in the sysroot).
class HostSerialTest : public ::testing::Test {
protected:
    // Builds a sysfs-like tree under the sysroot: bus folders here, and per test ttys linked to
    // devices on those buses. The serial code is pointed at its class/tty, with device nodes
    // looked up in /dev/pts.
    void SetUp() override {
        root = fs::path(sysroot.Path()) / "host";
        Bus("usb");
        Bus("usb-serial");
        Bus("platform");
        os::SetHostSerialRootsForTesting((root / "class/tty").string(), "/dev/pts");
    }
    void TearDown() override {
        for (os::Handle h : handles) os::CloseHandle(h);
        // Puts the host roots back so later tests see the defaults.
        os::ResetHostSerialRootsForTesting();
    }
    void Bus(const std::string& name) { fs::create_directories(root / "bus" / name); }
    // A tty whose device sits on `bus`.
    void Tty(const std::string& name, const std::string& bus) {
        // Mirrors sysfs: class/tty/<name>/device links to a device folder whose subsystem link
        // names the bus.
        const fs::path device = root / "devices" / (name + "-device");
        fs::create_directories(device);
        fs::create_symlink(root / "bus" / bus, device / "subsystem");
        fs::create_directories(root / "class/tty" / name);
        fs::create_symlink(device, root / "class/tty" / name / "device");
    }
    // Enumerates the ports and reduces each to its caption and device path for comparison.
    std::vector<std::pair<std::string, std::string>> List() {
        std::vector<os::SerialPortInfo> ports;
        EXPECT_TRUE(os::EnumerateSerialPorts(ports));
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& p : ports) out.push_back({p.Caption, p.DevicePath});
        return out;
    }
    os::Handle Open(const std::string& path) {
        os::Handle h = os::CreateFile(path, os::GENERIC_READ | os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0);
        if (os::IsValidHandle(h)) handles.push_back(h);
        return h;
    }

    os::testing::ScopedSysroot sysroot;
    fs::path root;
    std::vector<os::Handle> handles;
};

TEST_F(HostSerialTest, UsbTtysAreListedWithNumbersTheyKeep) {
    Pty pty;  // a real terminal for the entry named after its /dev/pts number
    const std::string ptyName = fs::path(pty.slavePath).filename().string();
    Tty(ptyName, "usb");
    Tty("ttyACM0", "usb");
    Tty("ttyUSB0", "usb-serial");
    Tty("ttyS0", "platform");
    using Ports = std::vector<std::pair<std::string, std::string>>;
    // The pty and ttyACM0 (usb) are listed as "USB Serial Device", ttyUSB0 (usb-serial) as "USB
    // Serial Port", and ttyS0 on the platform bus not at all; numbering here starts at COM3.
    EXPECT_EQ(List(), (Ports{{"USB Serial Device (COM3)", "\\\\.\\COM3"},
                             {"USB Serial Device (COM4)", "\\\\.\\COM4"},
                             {"USB Serial Port (COM5)", "\\\\.\\COM5"}}));

    // A device unplugged and another plugged in: the others keep their numbers.
    fs::remove_all(root / "class/tty/ttyACM0");
    // The new ttyACM1 takes COM6, not the freed COM4, while COM3 and COM5 stay as they were.
    Tty("ttyACM1", "usb");
    EXPECT_EQ(List(), (Ports{{"USB Serial Device (COM3)", "\\\\.\\COM3"},
                             {"USB Serial Port (COM5)", "\\\\.\\COM5"},
                             {"USB Serial Device (COM6)", "\\\\.\\COM6"}}));

    // COM3 is the pty: it opens once, raw, and its bytes reach the master.
    os::Handle port = Open("\\\\.\\COM3");
    ASSERT_TRUE(os::IsValidHandle(port)) << os::GetLastError();
    // A second open of the same host port is refused while the first handle is open.
    EXPECT_FALSE(os::IsValidHandle(Open("\\\\.\\COM3")));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    u32 written = 0;
    ASSERT_TRUE(os::WriteFile(port, "\n\r", 2, &written));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // "\n\r" arrives as sent: the host path does no line-end translation either.
    EXPECT_EQ(pty.ReadMaster(), "\n\r");
    // Ports whose device node is missing, or that the list does not hold.
    EXPECT_FALSE(os::IsValidHandle(Open("\\\\.\\COM6")));
    // COM6 is ttyACM1, which has no node under /dev/pts; COM4 was ttyACM0, which is no longer
    // listed.
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(os::IsValidHandle(Open("\\\\.\\COM4")));
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);

    // With a simulated machine in the sysroot, this computer's ports are not used.
    ASSERT_TRUE(os::CreateFolders(os::MachineFolder()));
    // Once a machine folder exists, enumeration reads the simulated list instead; that list is
    // absent, so nothing is listed.
    EXPECT_TRUE(List().empty());
}

}  // namespace
