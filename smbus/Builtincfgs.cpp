#include "smbus/Builtincfgs.h"

using namespace smbuscfg;

std::vector<TSMBusCfg> BuiltinChipsetCfgs() {
    return {
        IntelIchx(),     Sis962(),          Uli1563(),         Via8235(),         Sis964(),
        Sis965(),        AtiSb(),           NvidiaMcp2(),      IntelIch7(),       NvidiaNforce3(),
        NvidiaMcpxx(),   Uli1573(),         Uli1575(),         ServerWorks(),     Sis968(),
        IntelSch(),      IntelPchP67(),     ViaVx900(),        IntelAvoton(),     IntelSkylake(),
        IntelBraswell(), AmdPromontory(),   IntelKabyLake(),   IntelCannonLake(), IntelGeminiLake(),
        Denverton(),     IntelApolloLake(), IntelCometLake(),  IntelRocketLake(), IntelTigerLake(),
        IntelElkhartLake(), IntelAlderLake(), IntelArrowLake(),
    };
}
