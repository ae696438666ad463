#pragma once
// The SMBus device models: host controllers and slaves (sim/Smbus.h is the
// bus between them).
#include "sim/Device.h"

namespace sim {

DeviceModel& SmbusPchModel();           // [smbus-pch BB:DD.F]  sim/smbus/IntelHost.cpp
DeviceModel& SmbusIchModel();           // [smbus-ich BB:DD.F]  sim/smbus/IntelHost.cpp
DeviceModel& SmbusAmdModel();           // [smbus-amd]          sim/smbus/AmdHost.cpp
DeviceModel& SmbusRegisterFileModel();  // [smbus-register-file] sim/smbus/RegisterFile.cpp

}  // namespace sim
