/*
 * Checks that TRwConfig is one process-wide object whose record starts at the values in
 * ExpectDefaults. Changes made through GetCfg are seen by later Instance calls. Release may be
 * called with no object or twice in a row, and SetDefaults restores every checked field.
 */
#include "common/Rwconfig.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

void ExpectDefaults(const RwCfg& c) {
    EXPECT_EQ(c.EcCommandPort, 0x66);
    EXPECT_EQ(c.EcDataPort, 0x62);
    EXPECT_EQ(c.EcAddressSpace, 1);
    EXPECT_EQ(c.Pm1aEventBlock, 0x800);
    EXPECT_EQ(c.SciInterrupt, 9u);
    EXPECT_EQ(c.PmTimerBlock, 0);
    EXPECT_EQ(c.PmTimer32Bit, 0);
    EXPECT_EQ(c.SmiCommandPort, 0);
    EXPECT_EQ(c.SkipSMBusDetect, 0);
}

TEST(RwConfig, InstanceHoldsDefaultsAndReleaseStartsAfresh) {
    TRwConfig::Release();  // nothing to release yet
    TRwConfig* cfg = TRwConfig::Instance();
    EXPECT_EQ(TRwConfig::Instance(), cfg);
    ExpectDefaults(*cfg->GetCfg());

    RwCfg* rec = cfg->GetCfg();
    rec->EcCommandPort = 0x1066;
    rec->PmTimer32Bit = 0x100;
    rec->SkipSMBusDetect = 1;
    EXPECT_EQ(TRwConfig::Instance()->GetCfg()->EcCommandPort, 0x1066);

    TRwConfig::Release();
    TRwConfig::Release();
    // After Release the next Instance builds a new object, so the changed fields are back at their
    // defaults.
    ExpectDefaults(*TRwConfig::Instance()->GetCfg());
    TRwConfig::Release();
}

TEST(RwConfig, SetDefaultsOverwritesEveryField) {
    RwCfg* rec = TRwConfig::Instance()->GetCfg();
    std::memset(rec, 0xA5, sizeof *rec);
    TRwConfig::Instance()->SetDefaults();
    ExpectDefaults(*rec);
    TRwConfig::Release();
}

}  // namespace
