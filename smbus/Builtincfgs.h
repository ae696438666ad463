#pragma once
// The definitions compiled into the program: 33 for chipset SMBus host
// controllers and 6 for the SMBus controllers of processors' memory
// controllers. Each function returns one complete definition, built from the
// defaults of TSMBusConfig::InitCfg.
//
// Locals of the chipset scripts: Local0 the controller's I/O base (scratch
// before the base script), Local1 and Local2 scratch, Local3 the result of
// the base check (below), Local5 the control byte
// at base+0xD that the Intel base scripts save, Local9 the offset of the
// block data register, LocalF the function a searching Detect found, the
// others values saved by InitSmBus and written back by RestoreSmBus.
//
// The scripts are stored as the controllers' firmware tables give them, with
// their spacing and unbalanced parentheses, except where this program mends
// them (see the Intel and SCH definitions in Intelamdcfgs.cpp) and the base
// check below.
#include <vector>

#include "smbus/Smbusconfig.h"

// In the order of installation.
std::vector<TSMBusCfg> BuiltinChipsetCfgs();
std::vector<TSMBusCfg> BuiltinCpuCfgs();

namespace smbuscfg {

// The base check of the chipset definitions. No controller decodes an I/O
// base of 0, and one of 0xFFF0 and up is what an absent or unset base
// register reads as (its registers would run past the port space), so the
// scripts touch no port of such a base. BaseCheck sets Local3 to all ones for
// such a base in Local0, to 0 otherwise. StopOnBadBase, first in a WAIT or
// LOOP block, then ends the block with the value all ones (in plain text it
// ends the statement list). Every ClearStatus runs the check before its first
// port access, so an attempt on such a base fails its status check, and the
// base scripts that write a port of the base stop before it.
inline const UnicodeString BaseCheck =
    L"Local3=Div(Local0,0xFFF0); Local3=Cmz(Local3); Local3=And(Local3,Local0); Local3=Cmz(Local3); ";
inline const UnicodeString StopOnBadBase = L"BkIf1(Add(Local3,0)); ";

// Why `cfg` refuses an attempt on `base`, as the comment above says it:
// empty when its ClearStatus runs no base check (a definition of SMBUS.INI
// need not) or the check takes the base. BaseCheck itself decides.
UnicodeString BaseRefusal(const TSMBusCfg& cfg, u32 base);

// The register scripts shared by every controller laid out as Intel's:
// status at base+0, start code at base+2, command at base+3, address at
// base+4, count or first data byte at base+5, block data at base+7.
TSMBusCfg IntelStyle();

// Intel ICH family (byte by byte through the block data register).
TSMBusCfg IntelIchx();
TSMBusCfg IntelIch7();
TSMBusCfg IntelAvoton();
// Intel PCH family (a whole block through the 32-byte buffer).
TSMBusCfg IntelCannonLake();
TSMBusCfg IntelCometLake();
TSMBusCfg IntelRocketLake();
TSMBusCfg IntelTigerLake();
TSMBusCfg IntelElkhartLake();
TSMBusCfg IntelAlderLake();
TSMBusCfg IntelSkylake();
TSMBusCfg IntelKabyLake();
TSMBusCfg Denverton();
TSMBusCfg IntelArrowLake();
TSMBusCfg IntelPchP67();
TSMBusCfg IntelBraswell();
TSMBusCfg IntelGeminiLake();
TSMBusCfg IntelApolloLake();
TSMBusCfg IntelSch();
// AMD.
TSMBusCfg AtiSb();
TSMBusCfg AmdPromontory();
// SiS, VIA, nVidia, ULI, ServerWorks.
TSMBusCfg Sis962();
TSMBusCfg Sis964();
TSMBusCfg Sis965();
TSMBusCfg Sis968();
TSMBusCfg Via8235();
TSMBusCfg ViaVx900();
TSMBusCfg NvidiaMcp2();
TSMBusCfg NvidiaNforce3();
TSMBusCfg NvidiaMcpxx();
TSMBusCfg Uli1563();
TSMBusCfg Uli1573();
TSMBusCfg Uli1575();
TSMBusCfg ServerWorks();

}  // namespace smbuscfg
