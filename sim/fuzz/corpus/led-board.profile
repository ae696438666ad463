[board]
name LED Board
[processor]
groups 1
[pci 00:1f.4]
id 0x8086 0xA3E2
class 0x0C0500
word 0x04 0x0001
bar 4 0x0000EFA1 32
[smbus-pch 00:1f.4]
[led-controller]
bus 0
address 0xD4
firmware 1.2
locked
