#pragma once
// Test helper: puts every process-wide singleton of the driver road (and the
// os/ settings tests change) back to its first state, so that a test sees
// neither the machine nor the settings of the test before it. Fixtures call
// it when they start and when they end.
#include "common/Debugconsole.h"
#include "common/Osversion.h"
#include "common/Rwconfig.h"
#include "driver/Loaddriver.h"
#include "driver/Processor.h"
#include "driver/Readwrite.h"
#include "iodriver/Service.h"
#include "os/Clock.h"
#include "os/Crypto.h"
#include "os/MessageBox.h"
#include "os/Services.h"
#include "os/Threads.h"
#include "os/Version.h"

namespace drivertesting {

inline void ResetDriverSingletons() {
    TReadWrite::Release();  // releases the settings record and the loader with it
    TLoadDriver::Release();
    TRwConfig::Release();
    TProcessor::ResetForTesting();
    TOsVersion::ResetForTesting();
    TDebugConsole::ResetForTesting();
    iodriver::ResetSharedMachineForTesting();
    os::ResetVersionConfigForTesting();
    os::ResetAdministratorForTesting();
    os::ResetAffinityForTesting();
    os::ResetClockForTesting();
    os::SetGroupFunctionsMissingForTesting(false);
    os::SetProviderMissingForTesting(false);
    os::SetRandomSequenceForTesting(-1);
    os::SetRandomFailsForTesting(false);
    os::SetMessageBoxSink({});
}

}  // namespace drivertesting
