# Quillon TS6: an AMD board of the maker's Quillon line. Its super-I/O (chip
# 0x62C5) carries the LED controller's ICP link on logical devices 0x07 and
# 0x09, with drive-mode registers in logical device 0x0F (the pins power up
# open-drain); the LED channel pins are push-pull and the BIOS is dual.

[board]
name Quillon TS6
maker Bracken
subsystem-vendor 0xC0DE

[processor]
vendor amd
groups 8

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
firmware 1.2

[superio]                         # super-I/O 0x62C5
chip 0x62C5
pin RST 0x07 0xE0 0xE1 0x08 drive 0xE6   # logical device, direction and data registers, bit, drive-mode register
pin CLK 0x09 0xF0 0xF1 0x20 drive 0xE3
pin DAT 0x09 0xF0 0xF1 0x10 drive 0xE3
register 0x0F 0xE6 0x08           # power-on drive modes: open-drain
register 0x0F 0xE3 0x30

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
brand Quillon Test AMD Processor
leaf 1 0x00A20F12 0x00100800 0x7ED8320B 0x178BFBFF

[firmware]
acpi-placement bios-area          # root pointer in 0xE0000-0xFFFFF
aaft dual-bios
aaft-default 0x14 0xFF 0x00 0x80 0x03   # cycling (mode 0x14): red, green, blue, speed
bios-version 1.20.TS6
bios-date 03/14/2024
memory-array 2
memory-device DIMM_A1 16384 4800
memory-device DIMM_B1 16384 4800
