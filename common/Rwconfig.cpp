/*
 * Keeps one TRwConfig per process behind a mutex. Instance builds it and runs SetDefaults on the
 * first call or after a Release, and Release deletes it, so pointers from an earlier GetCfg must
 * not be used afterwards.
 */
#include "common/Rwconfig.h"

#include <mutex>

namespace {

std::mutex instanceLock;
TRwConfig* instance = nullptr;

}  // namespace

TRwConfig* TRwConfig::Instance() {
    std::lock_guard<std::mutex> lock(instanceLock);
    if (!instance) instance = new TRwConfig();
    return instance;
}

void TRwConfig::Release() {
    std::lock_guard<std::mutex> lock(instanceLock);
    delete instance;
    instance = nullptr;
}

TRwConfig::TRwConfig() : Cfg{} { SetDefaults(); }

TRwConfig::~TRwConfig() = default;

void TRwConfig::SetDefaults() {
    Cfg.EcCommandPort = 0x66;
    Cfg.EcDataPort = 0x62;
    Cfg.EcAddressSpace = 1;  // system I/O space
    Cfg.Pm1aEventBlock = 0x800;
    Cfg.SciInterrupt = 9;
    Cfg.PmTimerBlock = 0;
    Cfg.PmTimer32Bit = 0;
    Cfg.SmiCommandPort = 0;
    Cfg.SkipSMBusDetect = 0;
}
