# Bracken Tarn: an older Intel board of the maker. Its ICH-family chipset has
# an SMBus host that moves blocks byte by byte and that the firmware leaves
# unconfigured (no I/O base, host off); the SMBus scripts set it up through
# the LPC bridge, the power-management ports and the root complex, and put
# everything back. The processor is a Haswell-E, whose host bridge the DIMM
# controller detection looks for.

[board]
name Bracken Tarn
maker Bracken
subsystem-vendor 0xC0DE

[processor]
vendor intel
groups 12

[memory]
unmapped ones
top-of-memory 0x40000000
ram  0x00000000 0x000A0000        # conventional memory
hole 0x000A0000 0x00040000        # legacy video and option ROMs
rom  0x000E0000 0x00020000        # BIOS area (SMBIOS, ACPI root pointer)
ram  0x00100000 0x3FF00000        # up to the top of memory
ecam 0xE0000000 0x01000000        # PCI Express configuration, buses 0-15
fail 0xFEC00000 0x00001000        # I/O APIC: the driver refuses it
ram  0xFED1C000 0x00004000        # chipset configuration registers (root complex base)
dword 0xFED1F418 0x00000041       # function disable: SMBus (bit 3) not disabled

[pci 00:00.0]
id 0x8086 0x2F5A                  # Haswell-E host bridge
class 0x060000 0x02
subsystem 0xC0DE 0x0100

[pci 00:1f.0]
id 0x8086 0x3A7C                  # LPC bridge of the ICH10 family
class 0x060100 0x00
header 0x80                       # multi-function: the SMBus function below
subsystem 0xC0DE 0x1F00
word 0x40 0x0401                  # ACPI power-management I/O base 0x0400
dword 0xF0 0xFED1C001             # root complex base, enabled

[pci 00:1f.3]
id 0x8086 0x3A7D
class 0x0C0500 0x00
bar 4 0x00000001 32               # SMBus host registers: no I/O base yet
subsystem 0xC0DE 0x1F03
# command 0x04 = 0 (I/O space off), host configuration 0x40 = 0 (host off)

[smbus-ich 00:1f.3]               # the ICH's SMBus host, on bus 0

[led-controller]                  # the LED microcontroller at 0xD4 on that bus
firmware 1.2                      # older than the settings require: Velarin offers 1.4

[msr]
msr 0x10 0x200000 step 0x1000     # time stamp counter, apart per processor
msr 0x1B 0xFEE00800               # local APIC base ...
msr 0x1B 0xFEE00900 cpu 0         # ... with the bootstrap flag on processor 0
msr 0xFE 0x0D0A ro                # MTRR capabilities
msr 0x2FF 0xC06                   # MTRR default type
msr 0xC0000103 0 step 1           # processor number (TSC_AUX)

[cpuid]
vendor GenuineIntel
brand Bracken Test Processor E5 @ 3.00GHz
leaf 1 0x000B0671 0x00100800 0x7FFAFBFF 0xBFEBFBFF
leaf 0x80000001 0 0 0x00000121 0x2C100800

[ports]
byte 0x80 0x00                    # POST code
byte 0x469 0x00                   # TCO1 control, high byte (power-management base + 0x69)
byte 0x46A 0x00                   # TCO2 control (power-management base + 0x6A)

[bios-info]
bytes 24 42 52 4B 49 4E 46 4F     # signature "$BRKINFO"
bytes 01 00                       # record layout 1
bytes 42 52 41 43 4B 45 4E 20 54 41 52 4E 00 00 00 00   # "BRACKEN TARN"
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 50 02 03 30                 # version P2.03
bytes E0 07 05 0C                 # 2016/05/12
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00
checksum 63

[firmware]
acpi-placement ebda               # root pointer in the EBDA (see sim/tables/FirmwareModel.h)
aaft
aaft-default 0x11 0xFF 0x00 0x00   # static (mode 0x11) red: red, green, blue
bios-version P2.03
bios-date 05/12/2016
memory-array 8
memory-device DIMM_A1 8192 2133
memory-device DIMM_B1 8192 2133
memory-device DIMM_C1 8192 2133
memory-device DIMM_D1 8192 2133
