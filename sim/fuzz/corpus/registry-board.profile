[board]
name Registry Board
[processor]
groups 1
[memory]
top-of-memory 0x04000000
ram 0x00000000 0x000A0000
rom 0x000E0000 0x00020000
ram 0x00100000 0x03F00000
[firmware]
acpi-placement registry
firmware-api none
fadt-length 116
smbios-entry memory
