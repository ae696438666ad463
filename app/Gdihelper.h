#pragma once
// The process's own GDI+ session: started before the first panel is built,
// shut down when the main window closes, after every panel that draws
// with it has gone.
#include "ui/Gdiplus.h"

class TGdiHelper {
public:
    // The first call starts the session; later calls return the same object.
    static TGdiHelper* Instance();
    // Shuts the session down and forgets the object; nothing when there is
    // none. True when a session was shut down.
    static bool Release();

    Gdiplus::GdiplusStartupInput StartupInput;
    Gdiplus::ULONG_PTR Token = 0;

private:
    TGdiHelper();
    ~TGdiHelper();
};
