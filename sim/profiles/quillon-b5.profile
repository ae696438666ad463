# Quillon B5: a board of another maker. No BIOS information record, no CPUID
# table, two processor groups.

[board]
name Quillon B5
maker Quillon
subsystem-vendor 0xB00C

[processor]
vendor intel
groups 4 4

[memory]
top-of-memory 0x10000000
ram  0x00000000 0x000A0000
rom  0x000E0000 0x00020000
ram  0x00100000 0x0FF00000
ecam 0xE0000000 0x01000000        # PCI Express configuration, buses 0-15

[pci 00:00.0]
id 0x8086 0x4A51
class 0x060000

[pci 00:1f.0]
id 0x8086 0x7A51
class 0x060100
header 0x80
subsystem 0xB00C 0x1F00

[pci 00:1f.4]
id 0x8086 0x7A52
class 0x0C0500
word 0x04 0x0001
bar 4 0x0000EFA1 32
subsystem 0xB00C 0x1F04

[smbus-pch 00:1f.4]               # its SMBus host; nothing on the bus

[msr]
msr 0x10 0x300000 step 0x1000
msr 0xC0000103 0 step 1

[firmware]
acpi-placement top-of-memory      # an ACPI 1.0 board: root pointer below the top of memory
acpi-revision 0
fadt-length 116
bios-version Q5.20
bios-date 11/02/2022
memory-array 2
memory-device ChannelA-DIMM0 8192 2666
