/*
 * Lists the compiled-in chipset definitions in installation order and, for a definition whose
 * ClearStatus contains the shared base check, explains why an I/O base is refused by running that
 * same check in the interpreter.
 */
#include "smbus/Builtincfgs.h"

#include "interpreter/Interpreter.h"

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

UnicodeString smbuscfg::BaseRefusal(const TSMBusCfg& cfg, u32 base) {
    // A definition that does not contain the check refuses no base.
    if (cfg.ClearStatus.find(BaseCheck) == UnicodeString::npos) return {};
    TInterpreter check;
    // Registers 0 and 3 are read here as the Local0 and Local3 that BaseCheck uses, so the base
    // goes in at 0 and the verdict comes out at 3.
    check.Registers[0] = static_cast<i32>(base);
    check.Execute(BaseCheck);
    // Nonzero means refused; the base itself then picks which of the two reasons is given.
    if (check.Registers[3] == 0) return {};
    if (base == 0) return L"no controller decodes an I/O base of 0";
    return L"an I/O base from 0xFFF0 up is what an absent or unset base register reads as";
}
