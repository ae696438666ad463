# Quillon Basis/LT: an AMD board of the maker's Quillon line. Its super-I/O
# (chip 0x62C5) carries the LED controller's ICP link on other pins than the
# chip's other boards: RST on logical device 0x07, CLK and DAT on 0x08. No
# drive-mode registers, no dual BIOS.

[board]
name Quillon Basis/LT
maker Bracken
subsystem-vendor 0xC0DE

[processor]
vendor amd
groups 4

[memory]
top-of-memory 0x20000000
ram  0x00000000 0x000A0000
hole 0x000A0000 0x00040000
rom  0x000E0000 0x00020000
ram  0x00100000 0x1FF00000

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

[superio]                         # super-I/O 0x62C5, the Basis/LT wiring
chip 0x62C5
pin RST 0x07 0xE0 0xE1 0x08       # logical device, direction and data registers, bit
pin CLK 0x08 0xF0 0xF1 0x04
pin DAT 0x08 0xF0 0xF1 0x08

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
aaft
aaft-default 0x15 0x05            # random (mode 0x15): speed
bios-version 1.05.LT
bios-date 11/02/2023
memory-array 2
memory-device DIMM_A1 8192 3200
memory-device DIMM_B1 8192 3200
