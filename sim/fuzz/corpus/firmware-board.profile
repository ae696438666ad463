[board]
name Firmware Board
maker Bracken
[processor]
groups 1
[memory]
top-of-memory 0x01000000
ram 0x00000000 0x000A0000
rom 0x000E0000 0x00020000
ram 0x00100000 0x00F00000
rom 0xFF000000 0x01000000
[msr]
msr 0xFE 0x508 ro
[firmware]
acpi-placement bios-area
acpi-revision 2
decoy-rsdp
ecdt 0x68 0x6C
mcfg 0xE0000000
io-apic 0xFEC00000 0
aaft dual-bios
aaft-default 0x11 0xFF 0x00 0x00
smbios-version 3 2
board-product Firmware Board
memory-array 2
memory-device DIMM_A1 8192 3200
bios-record 2 P1.05 2024/01/31
mtrr 0x0 0x00800000 wb
phys-bits 39
