#pragma once
// TIoObject: the base of every hardware object of the library; it hands each
// the driver request object and the debug console (neither owned).
class TReadWrite;
class TDebugConsole;

class TIoObject {
public:
    TIoObject();
    virtual ~TIoObject();

public:
    TReadWrite* ReadWrite;
    TDebugConsole* DebugConsole;
};
