# Bracken Velo: the maker's Intel board (the default profile).

[board]
name Bracken Velo
maker Bracken
subsystem-vendor 0xC0DE
audio-driver-version 6.0.1.8004
audio-driver-name Realtek High Definition Audio Driver

[processor]
vendor intel
groups 8

[memory]
unmapped ones
top-of-memory 0x20000000
ram  0x00000000 0x000A0000        # conventional memory
hole 0x000A0000 0x00040000        # legacy video and option ROMs
rom  0x000E0000 0x00020000        # BIOS area (SMBIOS, ACPI root pointer)
ram  0x00100000 0x1FF00000        # up to the top of memory
ecam 0xE0000000 0x01000000        # PCI Express configuration, buses 0-15
fail 0xFEC00000 0x00001000        # I/O APIC: the driver refuses it
rom  0xFF000000 0x01000000 locked # firmware flash window: needs the set-memory-block request

[pci 00:00.0]
id 0x8086 0x4A51
class 0x060000 0x02
subsystem 0xC0DE 0x0100

[pci 00:02.0]
id 0x8086 0x4A52
class 0x030000 0x04
bar 0 0xA0000004 0x1000000
subsystem 0xC0DE 0x0200

[pci 00:14.0]
id 0x8086 0x7A55
class 0x0C0330 0x11
bar 0 0xA1100004 0x10000
subsystem 0xC0DE 0x1400

[pci 00:1f.0]
id 0x8086 0x7A51
class 0x060100 0x11
header 0x80                       # multi-function: the PCH functions below
subsystem 0xC0DE 0x1F00

[pci 00:1f.3]
id 0x8086 0x7A54
class 0x040300 0x11
subsystem 0xC0DE 0x1F03

[pci 00:1f.4]
id 0x8086 0xA3E2
class 0x0C0500 0x11
word 0x04 0x0001                  # I/O space enabled
bar 4 0x0000EFA1 32               # SMBus host registers at I/O 0xEFA0
subsystem 0xC0DE 0x1F04
byte 0x40 0x01                    # host configuration: host enabled

[smbus-pch 00:1f.4]               # the PCH's SMBus host, on bus 0

[led-controller]                  # the LED microcontroller at 0xD4 on that bus
firmware 1.2                      # older than the settings require: Velarin offers 1.4

[pch-pads]                        # the GPIO pads of the LED controller's ICP link
pad RST 0xFDAE04C8
pad CLK 0xFDAE07E0
pad DAT 0xFDAE07E8

[pci 00:1f.5]
id 0x8086 0x7A53
class 0x0C8000 0x11
subsystem 0xC0DE 0x1F05

[pci 01:00.0]
express
id 0x1E0F 0x00F1
class 0x010802
subsystem 0x1E0F 0x00F1
dword 0x100 0x00010001            # an extended capability header

[msr]
msr 0x10 0x100000 step 0x1000     # time stamp counter, apart per processor
msr 0x1B 0xFEE00800               # local APIC base ...
msr 0x1B 0xFEE00900 cpu 0         # ... with the bootstrap flag on processor 0
msr 0xFE 0x1D0A ro                # MTRR capabilities
msr 0x2FF 0xC06                   # MTRR default type
msr 0xC0000103 0 step 1           # processor number (TSC_AUX)

[cpuid]
vendor GenuineIntel
brand Bracken Test Processor @ 3.20GHz
leaf 1 0x000B0671 0x00100800 0x7FFAFBFF 0xBFEBFBFF
leaf 0x80000001 0 0 0x00000121 0x2C100800

[ports]
byte 0x80 0x00                    # POST code

[bios-info]
bytes 24 42 52 4B 49 4E 46 4F     # signature "$BRKINFO"
bytes 01 00                       # record layout 1
bytes 42 52 41 43 4B 45 4E 20 56 45 4C 4F 00 00 00 00   # "BRACKEN VELO"
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 50 01 05 30                 # version P1.05
bytes E7 07 04 07                 # 2023/04/07
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00
checksum 63

[firmware]
acpi-placement ebda               # root pointer in the EBDA (see sim/tables/FirmwareModel.h)
ecdt 0x66 0x62
aaft dual-bios
aaft-default 0x11 0xFF 0x40 0x00   # static (mode 0x11) orange: red, green, blue
bios-version P1.05
bios-date 04/07/2023
memory-array 4
memory-device DIMM_A1 16384 3200
memory-device DIMM_B1 16384 3200
