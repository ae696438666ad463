/*
 * Gives each hardware object the shared TReadWrite and debug console pointers; the destructor
 * frees neither.
 */
#include "driver/Ioobject.h"

#include "common/Debugconsole.h"
#include "driver/Readwrite.h"

TIoObject::TIoObject() : ReadWrite(TReadWrite::Instance()), DebugConsole(TDebugConsole::Instance(false)) {}

TIoObject::~TIoObject() = default;
