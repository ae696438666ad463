#pragma once
// The driver images the program carries, one per architecture the loader
// chooses between (see iodriver/Driverimage.h for their form).
#include "base/Types.h"

extern const u8 DriverImageVxd[240];
extern const u8 DriverImageX86[368];
extern const u8 DriverImageIa64[432];
extern const u8 DriverImageX64[400];
