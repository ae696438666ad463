/*
 * The console is two static stream records, output and error, and a handle is the address of one
 * of them, so only those two are recognised. Writes, attribute changes and capture changes all
 * take the one state lock. WriteLocked either appends the text to the live capture or writes it to
 * the descriptor. On a terminal, it prefixes an ANSI colour sequence only when the attribute
 * differs from the last one sent. Key input is separate: it comes from a test hook or from a
 * raw-mode read of standard input that checks a stop request.
 */
#include "os/Console.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Utf8.h"
#include "os/WriteAll.h"

namespace os {
namespace {

struct ConsoleStream {
    StdHandleId Id;
    int Fd;
    // Attribute is what callers set. TerminalAttribute is what the terminal was last told, so an
    // unchanged attribute costs no escape sequence.
    u16 Attribute = ConsoleDefaultAttribute;      // in force for the next write
    u16 TerminalAttribute = ConsoleDefaultAttribute;  // last colour sent to a terminal
};

struct ConsoleState {
    std::mutex Lock;
    ConsoleStream Out{STD_OUTPUT_HANDLE, STDOUT_FILENO};
    ConsoleStream Err{STD_ERROR_HANDLE, STDERR_FILENO};
    bool Allocated = false;
    std::unique_ptr<std::vector<ConsoleWriteRecord>> Capture;  // set while a ConsoleCapture lives
};

ConsoleState& State() {
    static ConsoleState state;
    return state;
}

ConsoleStream* StreamOf(Handle h) {
    ConsoleState& s = State();
    if (h == static_cast<Handle>(&s.Out)) return &s.Out;
    if (h == static_cast<Handle>(&s.Err)) return &s.Err;
    return nullptr;
}

bool WriteAll(int fd, const std::string& bytes) { return os::WriteAll(fd, bytes.data(), bytes.size()) == bytes.size(); }

// Caller holds the state lock.
bool WriteLocked(ConsoleStream& stream, std::string text) {
    ConsoleState& s = State();
    if (s.Capture) {
        s.Capture->push_back({stream.Id, std::move(text), stream.Attribute});
        return true;
    }
    // After attribute 0x0C is set on a terminal, only the first write carries the colour sequence;
    // later writes with 0x0C go out bare. Files and pipes never get sequences.
    if (::isatty(stream.Fd) && stream.Attribute != stream.TerminalAttribute) {
        text.insert(0, AnsiColorSequence(stream.Attribute));
        stream.TerminalAttribute = stream.Attribute;
    }
    if (WriteAll(stream.Fd, text)) return true;
    // A closed reader (EPIPE) is reported as ERROR_NO_DATA so callers can tell it from other write
    // failures.
    SetLastError(errno == EPIPE ? ERROR_NO_DATA : ERROR_WRITE_FAULT);
    return false;
}

int AnsiColorIndex(u16 bgr) {
    // Console bits: 0 blue, 1 green, 2 red. ANSI index: 1 red, 2 green, 4 blue.
    return ((bgr & 0x4) ? 1 : 0) | ((bgr & 0x2) ? 2 : 0) | ((bgr & 0x1) ? 4 : 0);
}

}  // namespace

std::string AnsiColorSequence(u16 attribute) {
    if (attribute == ConsoleDefaultAttribute) return "\x1b[0m";
    // For 0x0C, the intensity bit makes the base 90 and red adds 1, giving 91. No background bits
    // give 49, so the result is "\x1b[0;91;49m".
    const int fg = ((attribute & FOREGROUND_INTENSITY) ? 90 : 30) + AnsiColorIndex(attribute & 0x7);
    const u16 bgBits = (attribute >> 4) & 0x7;
    const bool bgBright = (attribute & BACKGROUND_INTENSITY) != 0;
    const int bg = (bgBits == 0 && !bgBright) ? 49 : (bgBright ? 100 : 40) + AnsiColorIndex(bgBits);
    return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

bool AllocConsole() {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    s.Allocated = true;
    return true;
}

bool FreeConsole() {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    for (ConsoleStream* stream : {&s.Out, &s.Err}) {
        stream->Attribute = ConsoleDefaultAttribute;
        // A reset sequence goes out only if a colour really reached a terminal and no capture is
        // live; otherwise only the stored attributes change.
        if (!s.Capture && stream->TerminalAttribute != ConsoleDefaultAttribute && ::isatty(stream->Fd)) {
            WriteAll(stream->Fd, AnsiColorSequence(ConsoleDefaultAttribute));
        }
        stream->TerminalAttribute = ConsoleDefaultAttribute;
    }
    s.Allocated = false;
    return true;
}

Handle GetStdHandle(StdHandleId which) {
    ConsoleState& s = State();
    switch (which) {
    case STD_OUTPUT_HANDLE: return static_cast<Handle>(&s.Out);
    case STD_ERROR_HANDLE: return static_cast<Handle>(&s.Err);
    default: return nullptr;
    }
}

bool WriteConsoleA(Handle console, std::string_view text) {
    ConsoleStream* stream = StreamOf(console);
    // StreamOf compares addresses only, so it is done before the lock. An unknown handle fails
    // without touching state.
    if (!stream) return false;
    std::lock_guard<std::mutex> lock(State().Lock);
    return WriteLocked(*stream, std::string(text));
}

bool WriteConsoleW(Handle console, std::wstring_view text) {
    ConsoleStream* stream = StreamOf(console);
    if (!stream) return false;
    // The UTF-8 conversion happens before locking, so the lock is held only for the write itself.
    std::string utf8 = Utf8FromWide(text);
    std::lock_guard<std::mutex> lock(State().Lock);
    return WriteLocked(*stream, std::move(utf8));
}

bool GetConsoleTextAttribute(Handle console, u16& attribute) {
    ConsoleStream* stream = StreamOf(console);
    if (!stream) return false;
    std::lock_guard<std::mutex> lock(State().Lock);
    attribute = stream->Attribute;
    return true;
}

bool SetConsoleTextAttribute(Handle console, u16 attribute) {
    ConsoleStream* stream = StreamOf(console);
    if (!stream) return false;
    std::lock_guard<std::mutex> lock(State().Lock);
    stream->Attribute = attribute;
    return true;
}

bool ClearConsoleScreen(Handle console) {
    ConsoleStream* stream = StreamOf(console);
    if (!stream) return false;
    std::lock_guard<std::mutex> lock(State().Lock);
    // A capture or a non-terminal gets no escape codes, yet the call still counts as success.
    if (State().Capture || !::isatty(stream->Fd)) return true;
    return WriteAll(stream->Fd, "\x1b[2J\x1b[H");
}

namespace {

std::mutex inputLock;
std::function<int()> inputHook;

// How often a wait for input looks at its stop request besides the signal
// that interrupts it (one that comes just before the wait begins).
constexpr int StopLookMs = 100;

// The next byte of standard input; -1 at its end, when it cannot be read,
// or once stopped() says so.
int ReadOneByte(bool (*stopped)()) {
    unsigned char c = 0;
    for (;;) {
        if (stopped && stopped()) return -1;
        pollfd in {STDIN_FILENO, POLLIN, 0};
        // With a stop check, poll wakes every StopLookMs to look at it again; without one, it
        // blocks until input.
        const int ready = ::poll(&in, 1, stopped ? StopLookMs : -1);
        // A timeout or an interrupting signal loops back, so the stop check runs again before the
        // next wait.
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return -1;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        // A zero-byte read (end of input) or any other error ends with -1; only EINTR retries.
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace

void OpenStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // A descriptor is reopened only when fcntl fails with EBADF, meaning it is closed. An open
        // descriptor or any other failure is left alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself, the ones below being open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // If open returned some other number, that descriptor is closed so nothing stray stays
        // open.
        if (opened != fd && opened >= 0) ::close(opened);
    }
}

int ReadConsoleKey(bool (*stopped)()) {
    std::function<int()> hook;
    {
        std::lock_guard<std::mutex> lock(inputLock);
        hook = inputHook;
    }
    if (hook) return hook();
    termios saved {};
    // A non-terminal, or a terminal whose settings cannot be read, is read byte by byte with no
    // mode change.
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved) != 0) return ReadOneByte(stopped);
    termios raw = saved;
    // Clearing ICANON and ECHO, with VMIN 1 and VTIME 0, makes read return each key press at once,
    // unechoed.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const int key = ReadOneByte(stopped);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return key;
}

void SetConsoleInputForTesting(std::function<int()> input) {
    std::lock_guard<std::mutex> lock(inputLock);
    inputHook = std::move(input);
}

ConsoleCapture::ConsoleCapture() {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    // Constructing a capture replaces any capture already live, discarding its records.
    s.Capture = std::make_unique<std::vector<ConsoleWriteRecord>>();
}

ConsoleCapture::~ConsoleCapture() {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    s.Capture.reset();
}

std::vector<ConsoleWriteRecord> ConsoleCapture::Writes() const {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    // Returns a copy of the records under the lock, so callers can read it while other threads
    // keep writing.
    return s.Capture ? *s.Capture : std::vector<ConsoleWriteRecord>{};
}

std::string ConsoleCapture::Text(StdHandleId stream) const {
    std::string text;
    for (const auto& w : Writes()) {
        if (w.Stream == stream) text += w.Text;
    }
    return text;
}

void ConsoleCapture::Clear() {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    if (s.Capture) s.Capture->clear();
}

// Unlike FreeConsole, it sends no reset sequence and leaves any capture in place.
void ResetConsoleForTesting() {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    for (ConsoleStream* stream : {&s.Out, &s.Err}) {
        stream->Attribute = ConsoleDefaultAttribute;
        stream->TerminalAttribute = ConsoleDefaultAttribute;
    }
    s.Allocated = false;
}

}  // namespace os
