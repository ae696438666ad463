#pragma once
// The system builder's LED strip: 24 LEDs whose controller sits behind a USB
// serial port. The search finds that port among the machine's USB serial
// ports and proves that the strip answers; each send opens it again and
// writes a whole lighting state as one 74-byte frame.
//
// The line: 19200 baud, 8N1, queues of 80 bytes, total time-outs of 300 ms
// for reads and writes. Messages: a probe of 74 bytes 0xC0, answered by a
// byte 1 when a strip is there; state frames (_LED_STRIP_FRAME), each answer
// read and not examined; the marker 0x55 between the two copies of the final
// state. Strip modes: 0 off, 1 Static, 2 Breathing, 3 Marquee Left,
// 4 Marquee Right, 6 Rainbow; speeds 0 to 4. The marquee modes light only
// the first ShortCount LEDs.
//
// UI thread only; both operations block it (100 ms after each message, plus
// the read).
#include "base/Strings.h"
#include "base/Types.h"
#include "os/Handle.h"

constexpr int ZENT_LED_COUNT = 24;

// The state frame from the host to the strip.
struct _LED_STRIP_FRAME {
    u8 Mode;                      // low byte of the mode
    u8 Speed;                     // low byte of the speed
    u8 Leds[ZENT_LED_COUNT][3];   // green, red, blue of each LED
};
static_assert(sizeof(_LED_STRIP_FRAME) == 74);

class TZentLEDControl {
public:
    // Results of FindPort and Send.
    enum : int {
        ZENT_SUCCESS = 0,
        ZENT_SEARCH_FAILED = 1,   // the port list could not be read
        ZENT_OPEN_FAILED = 2,     // a candidate port could not be opened or set up
        ZENT_NOT_FOUND = 3,       // no strip answered the probe
        ZENT_REOPEN_FAILED = 4,   // the strip's port did not open again after a search
        ZENT_WRITE_FAILED = 5,
        ZENT_READ_FAILED = 6,
    };

    // The process-wide strip link, created on the first call.
    static TZentLEDControl* Instance();
    // Destroys it (closing a port still open); the next Instance makes a new one.
    static void Release();
    ~TZentLEDControl();

    // Searches the USB serial ports for the strip: 0 when one answered (its
    // port in PortName, closed again with its line settings made), else 1 or
    // 3. A port that cannot be opened or set up is passed over.
    int FindPort();
    // Sends one state (mode, speed and one colour); with `marker` the byte
    // 0x55 follows, and with `again` as well the frame once more. Nothing is
    // opened or sent when no strip was found (3). Result 0, or the code of the
    // last failure (4, 5, 6, or the search's when the port had to be found
    // again).
    int Send(int mode, int speed, u8 red, u8 green, u8 blue, bool marker, bool again);
    // The LED part of Frame: the first ShortCount LEDs coloured and the rest
    // dark, or all LedCount LEDs coloured.
    void FillMarquee(u8 red, u8 green, u8 blue);
    void FillAll(u8 red, u8 green, u8 blue);

    os::Handle Port;         // open only during FindPort and Send
    bool Present;            // a strip answered the last search
    AnsiString PortName;     // "\\.\COM<n>" of the last candidate; empty before
    i32 ShortCount;          // LEDs lit in the marquee modes
    i32 LedCount;            // LEDs of the strip
    _LED_STRIP_FRAME Frame;  // the frame last built
    i32 FrameLength;         // bytes written per frame and per probe

private:
    TZentLEDControl();
    TZentLEDControl(const TZentLEDControl&) = delete;
    TZentLEDControl& operator=(const TZentLEDControl&) = delete;

    bool OpenPort();
    bool SetUpPort();
    bool Probe();
    void ClosePort();
    // Writes `length` bytes, waits and reads the answer into `answer`; sets
    // `result` on failure (5 or 6).
    void Exchange(const void* bytes, u32 length, u8* answer, u32 answerSize, int& result);
    void FillLeds(int lit, u8 red, u8 green, u8 blue);
    // FrameLength, within the frame's size.
    u32 FrameBytes() const;
};
