# Bracken Arca: the maker's AMD board.

[board]
name Bracken Arca
maker Bracken
subsystem-vendor 0xC0DE
audio-driver-version 6.0.1.7541
audio-driver-name Realtek High Definition Audio Driver

[processor]
vendor amd
groups 16

[memory]
top-of-memory 0x40000000
ram  0x00000000 0x000A0000
hole 0x000A0000 0x00040000
rom  0x000E0000 0x00020000
ram  0x00100000 0x3FF00000

[pci 00:00.0]
id 0x1022 0x14F1
class 0x060000
subsystem 0xC0DE 0x0100

[pci 00:14.0]
id 0x1022 0x790B
class 0x0C0500 0x71
header 0x80
subsystem 0xC0DE 0x1400
word 0x90 0x0B01                  # SMBus I/O base 0x0B00

[smbus-amd]                       # the SMBus and ASF hosts, found through the ACPI MMIO block
acpi-mmio 0xFED80000
pm 0x00 30 0B                     # PM_DECODE_EN: both hosts decoded, at 0x0B00 and 0x0B20
pm 0x2C 01 0B 00 00

[led-controller]                  # the LED microcontroller at 0xD4 on that bus
firmware 1.2                      # older than the settings require: Velarin offers 1.4

[superio]                         # super-I/O 0x11C9: the ICP link on logical device 0x07
chip 0x11C9
pin RST 0x07 0xE4 0xE5 0x10       # logical device, direction and data registers, bit
pin CLK 0x07 0xE4 0xE5 0x02
pin DAT 0x07 0xE4 0xE5 0x01

[pci 00:14.3]
id 0x1022 0x79F1
class 0x060100 0x51
subsystem 0xC0DE 0x1403

[msr]
msr 0x10 0x200000 step 0x1000
msr 0x1B 0xFEE00800
msr 0x1B 0xFEE00900 cpu 0
msr 0xFE 0x508 ro
msr 0x2FF 0xC00
msr 0xC0000103 0 step 1

[cpuid]
vendor AuthenticAMD
brand Bracken Test AMD Processor
leaf 1 0x00A20F12 0x00100800 0x7ED8320B 0x178BFBFF

[bios-info]
bytes 24 42 52 4B 49 4E 46 4F
bytes 03 00
bytes 42 52 41 43 4B 45 4E 20 41 52 43 41 00 00 00 00   # "BRACKEN ARCA"
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 02 0A 00                 # version 2.10 ...
bytes E8 07 01 15                 # 2024/01/21
bytes 00 00 00 00 00 00 00 41 53 00 03 00 00 00   # ... .AS03
checksum 63

[firmware]
acpi-placement bios-area          # root pointer in 0xE0000-0xFFFFF
aaft
aaft-default 0x12 0x00 0x00 0xFF 0x02   # breathing (mode 0x12): red, green, blue, speed
bios-version 2.10.AS03
bios-date 01/21/2024
memory-array 4
memory-device DIMM_A1 8192 3600
memory-device DIMM_A2 8192 3600
memory-device DIMM_B1 8192 3600
memory-device DIMM_B2 8192 3600
