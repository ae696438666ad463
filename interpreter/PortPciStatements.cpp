// The statements of I/O ports, index/data port pairs and PCI / PCI Express
// configuration space. Each is one TReadWrite operation.
#include "common/Hextext.h"
#include "interpreter/HexAppend.h"
#include "interpreter/Interpreter.h"

using script::Keyword;

namespace {

// Access width of a keyword by its suffix: 8, 16 or 32 bits.
int WidthOf(Keyword keyword) {
    // Any keyword not listed here falls to the default, so every keyword without a 16 or 32
    // suffix, and every keyword unrelated to these statements, yields 8.
    switch (keyword) {
    case Keyword::I16: case Keyword::O16: case Keyword::Iid16: case Keyword::Oid16:
    case Keyword::Rpci16: case Keyword::Rpcie16: case Keyword::Erpci16: case Keyword::Erpcie16:
    case Keyword::Wpci16: case Keyword::Wpcie16: case Keyword::Ewpci16: case Keyword::Ewpcie16:
        return 16;
    case Keyword::I32: case Keyword::O32: case Keyword::Iid32: case Keyword::Oid32:
    case Keyword::Rpci32: case Keyword::Rpcie32: case Keyword::Erpci32: case Keyword::Erpcie32:
    case Keyword::Wpci32: case Keyword::Wpcie32: case Keyword::Ewpci32: case Keyword::Ewpcie32:
        return 32;
    default:
        return 8;
    }
}

// Masks a value to the access width: 0x12345 at width 16 becomes 0x2345. Width 32, or any width
// other than 8 and 16, passes the value unchanged.
u32 CutToWidth(u32 value, int width) {
    return width == 8 ? (value & 0xFF) : width == 16 ? (value & 0xFFFF) : value;
}

// Picks the byte, word or dword hex formatter by width, so the message shows the value at the size
// that was accessed.
UnicodeString WidthText(u32 value, int width) {
    return width == 8 ? HexByteText(value) : width == 16 ? HexWordText(value) : HexDwordText(value);
}

// Joins four fields with "/", each through the same byte formatter; the offset arrives as a u32
// and is passed as it is.
UnicodeString PciAddressText(u32 bus, u32 device, u32 function, u32 offset) {
    return HexByteText(bus) + L"/" + HexByteText(device) + L"/" + HexByteText(function) + L"/" +
           HexByteText(offset);
}

// True only for the PCIE forms, with or without the E prefix and at every width. RunPci and
// RunPciBdf use it to choose the express accessors and the "PCIE" label.
bool IsExpress(Keyword keyword) {
    switch (keyword) {
    case Keyword::Rpcie: case Keyword::Rpcie16: case Keyword::Rpcie32:
    case Keyword::Wpcie: case Keyword::Wpcie16: case Keyword::Wpcie32:
    case Keyword::Erpcie: case Keyword::Erpcie16: case Keyword::Erpcie32:
    case Keyword::Ewpcie: case Keyword::Ewpcie16: case Keyword::Ewpcie32:
        return true;
    default:
        return false;
    }
}

// True for RPCI and RPCIE and their E-prefixed forms at every width. Any other keyword passed to
// RunPci or RunPciBdf takes the write path.
bool IsPciRead(Keyword keyword) {
    switch (keyword) {
    case Keyword::Rpci: case Keyword::Rpci16: case Keyword::Rpci32:
    case Keyword::Rpcie: case Keyword::Rpcie16: case Keyword::Rpcie32:
    case Keyword::Erpci: case Keyword::Erpci16: case Keyword::Erpci32:
    case Keyword::Erpcie: case Keyword::Erpcie16: case Keyword::Erpcie32:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool TInterpreter::RunPort(Keyword keyword, i32* result) {
    // Any keyword other than I, I16 and I32 takes the write path below.
    const bool read = keyword == Keyword::I || keyword == Keyword::I16 || keyword == Keyword::I32;
    const int width = WidthOf(keyword);
    if (!TakeNumberParams(read ? 1 : 2)) return false;
    // Ports are 16 bits. A negative operand becomes a large u32 here, so it is rejected too,
    // before the narrowing cast.
    if (!CheckRange(static_cast<u32>(NumberParams[0]), 0xFFFF)) return false;
    const u16 port = static_cast<u16>(NumberParams[0]);
    if (read) {
        // The width picks the accessor, and the result widens to u32 for Deliver and the message.
        u32 value = width == 8    ? ReadWrite->ReadPortByte(port)
                    : width == 16 ? ReadWrite->ReadPortWord(port)
                                  : ReadWrite->ReadPortDword(port);
        Deliver(value, result);
        MessageText = L"In Port ";
        script::AppendHex(MessageText, port, 1);
        MessageText += L" = ";
        script::AppendWidthHex(MessageText, value, width);
        return true;
    }
    // The value is masked, not range-checked: "O 0x80, 0x1FF" writes 0xFF to port 0x80.
    const u32 value = CutToWidth(static_cast<u32>(NumberParams[1]), width);
    if (width == 8) ReadWrite->WritePortByte(port, static_cast<u8>(value));
    else if (width == 16) ReadWrite->WritePortWord(port, static_cast<u16>(value));
    else ReadWrite->WritePortDword(port, value);
    MessageText = L"Out port ";
    script::AppendHex(MessageText, port, 1);
    MessageText += L" = ";
    script::AppendWidthHex(MessageText, value, width);
    return true;
}

// IID takes an index port, a data port and a register index; OID adds a value as a fourth operand.
// The read and write paths mirror RunPort, with the same masking of the written value.
bool TInterpreter::RunIndexed(Keyword keyword, i32* result) {
    const bool read = keyword == Keyword::Iid || keyword == Keyword::Iid16 || keyword == Keyword::Iid32;
    const int width = WidthOf(keyword);
    if (!TakeNumberParams(read ? 3 : 4)) return false;
    // Both ports must fit in 16 bits and the register index in 8 bits. The first failing check
    // ends the statement with false.
    if (!CheckRange(static_cast<u32>(NumberParams[0]), 0xFFFF) ||
        !CheckRange(static_cast<u32>(NumberParams[1]), 0xFFFF) ||
        !CheckRange(static_cast<u32>(NumberParams[2]), 0xFF))
        return false;
    const u16 indexPort = static_cast<u16>(NumberParams[0]);
    const u16 dataPort = static_cast<u16>(NumberParams[1]);
    const u8 index = static_cast<u8>(NumberParams[2]);
    // Built once and shared by the read and write messages; the ports use the minimal-width word
    // formatter and the index the byte formatter.
    const UnicodeString address =
        HexWordTextMin(indexPort) + L"/" + HexWordTextMin(dataPort) + L"/" + HexByteText(index);
    if (read) {
        const u32 value = width == 8    ? ReadWrite->ReadIndexedByte(indexPort, dataPort, index)
                          : width == 16 ? ReadWrite->ReadIndexedWord(indexPort, dataPort, index)
                                        : ReadWrite->ReadIndexedDword(indexPort, dataPort, index);
        Deliver(value, result);
        MessageText = L"In Index/Data/Offset " + address + L" = " + WidthText(value, width);
        return true;
    }
    const u32 value = CutToWidth(static_cast<u32>(NumberParams[3]), width);
    if (width == 8) {
        ReadWrite->WriteIndexedByte(indexPort, dataPort, index, static_cast<u8>(value));
    } else if (width == 16) {
        ReadWrite->WriteIndexedWord(indexPort, dataPort, index, static_cast<u16>(value));
    } else {
        // Two word writes: registers index and index + 1 get the low word,
        // index + 2 and index + 3 the high word, the layout the dword read
        // assembles (register numbers wrap within 8 bits).
        ReadWrite->WriteIndexedWord(indexPort, dataPort, index, static_cast<u16>(value));
        ReadWrite->WriteIndexedWord(indexPort, dataPort, static_cast<u8>(index + 2),
                                    static_cast<u16>(value >> 16));
    }
    MessageText = L"Out Index/Data/Offset " + address + L" = " + WidthText(value, width);
    return true;
}

// Four address operands (bus, device, function, offset) for reads, plus a fifth value for writes.
// CheckPciAddress runs only after TakeNumberParams succeeds, on the operands already in
// NumberParams; the casts below keep only the low bits of whatever passes it.
bool TInterpreter::RunPci(Keyword keyword, i32* result) {
    const bool read = IsPciRead(keyword);
    const bool express = IsExpress(keyword);
    const int width = WidthOf(keyword);
    if (!TakeNumberParams(read ? 4 : 5) || !CheckPciAddress()) return false;
    const u8 bus = static_cast<u8>(NumberParams[0]);
    const u8 device = static_cast<u8>(NumberParams[1]);
    const u8 function = static_cast<u8>(NumberParams[2]);
    // Sixteen bits leave room for the 4 KiB PCI Express configuration space; the same offset goes
    // to the conventional PCI accessors as well.
    const u16 offset = static_cast<u16>(NumberParams[3]);
    const UnicodeString address = PciAddressText(bus, device, function, offset);
    // PCI and PCI Express differ only in this label and the accessor family; both share the
    // message layout.
    const wchar_t* kind = express ? L"PCIE" : L"PCI";
    TReadWrite& rw = *ReadWrite;
    if (read) {
        u32 value;
        if (express) {
            value = width == 8    ? rw.ReadPciExpressByte(bus, device, function, offset)
                    : width == 16 ? rw.ReadPciExpressWord(bus, device, function, offset)
                                  : rw.ReadPciExpressDword(bus, device, function, offset);
        } else {
            value = width == 8    ? rw.ReadPciByte(bus, device, function, offset)
                    : width == 16 ? rw.ReadPciWord(bus, device, function, offset)
                                  : rw.ReadPciDword(bus, device, function, offset);
        }
        Deliver(value, result);
        MessageText = UnicodeString(L"Read ") + kind + L" Bus/Dev/Fun/Offset " + address + L" = " +
                      WidthText(value, width);
        return true;
    }
    // As with ports, the fifth operand is masked to the width before both the write and the
    // message.
    const u32 value = CutToWidth(static_cast<u32>(NumberParams[4]), width);
    if (express) {
        if (width == 8) rw.WritePciExpressByte(bus, device, function, offset, static_cast<u8>(value));
        else if (width == 16) rw.WritePciExpressWord(bus, device, function, offset, static_cast<u16>(value));
        else rw.WritePciExpressDword(bus, device, function, offset, value);
    } else {
        if (width == 8) rw.WritePciByte(bus, device, function, offset, static_cast<u8>(value));
        else if (width == 16) rw.WritePciWord(bus, device, function, offset, static_cast<u16>(value));
        else rw.WritePciDword(bus, device, function, offset, value);
    }
    MessageText = UnicodeString(L"Write ") + kind + L" Bus/Dev/Fun/Offset " + address + L" = " +
                  WidthText(value, width);
    return true;
}

// Packed-address form: the first operand is a bus/device/function word and the second the offset,
// so reads take two operands and writes take three. No range check runs here; the casts and masks
// below keep the bits that fit.
bool TInterpreter::RunPciBdf(Keyword keyword, i32* result) {
    const bool read = IsPciRead(keyword);
    const bool express = IsExpress(keyword);
    const int width = WidthOf(keyword);
    if (!TakeNumberParams(read ? 2 : 3)) return false;
    const u16 bdf = static_cast<u16>(NumberParams[0]);
    // A conventional PCI offset keeps 8 bits and an express one keeps 16: offset 0x1A4 becomes
    // 0xA4 for RPCIBDF-style PCI access but stays 0x1A4 for the PCIE forms.
    const u16 offset = static_cast<u16>(express ? (NumberParams[1] & 0xFFFF) : (NumberParams[1] & 0xFF));
    // Splits the word for the message only: bus in bits 15 to 8, device in bits 7 to 3, function
    // in bits 2 to 0. So bdf 0x00F9 shows bus 00, device 1F, function 01.
    const UnicodeString address = PciAddressText(bdf >> 8, (bdf >> 3) & 0x1F, bdf & 7, offset);
    const wchar_t* kind = express ? L"PCIE" : L"PCI";
    TReadWrite& rw = *ReadWrite;
    if (read) {
        u32 value;
        if (express) {
            value = width == 8    ? rw.ReadPciExpressByteBdf(bdf, offset)
                    : width == 16 ? rw.ReadPciExpressWordBdf(bdf, offset)
                                  : rw.ReadPciExpressDwordBdf(bdf, offset);
        } else {
            value = width == 8    ? rw.ReadPciByteBdf(bdf, offset)
                    : width == 16 ? rw.ReadPciWordBdf(bdf, offset)
                                  : rw.ReadPciDwordBdf(bdf, offset);
        }
        Deliver(value, result);
        MessageText = UnicodeString(L"Read ") + kind + L" Bus/Dev/Fun/Offset " + address + L" = " +
                      WidthText(value, width);
        return true;
    }
    // The third operand is masked to the width before the write and the message.
    const u32 value = CutToWidth(static_cast<u32>(NumberParams[2]), width);
    if (express) {
        if (width == 8) rw.WritePciExpressByteBdf(bdf, offset, static_cast<u8>(value));
        else if (width == 16) rw.WritePciExpressWordBdf(bdf, offset, static_cast<u16>(value));
        else rw.WritePciExpressDwordBdf(bdf, offset, value);
    } else {
        if (width == 8) rw.WritePciByteBdf(bdf, offset, static_cast<u8>(value));
        else if (width == 16) rw.WritePciWordBdf(bdf, offset, static_cast<u16>(value));
        else rw.WritePciDwordBdf(bdf, offset, value);
    }
    MessageText = UnicodeString(L"Write ") + kind + L" Bus/Dev/Fun/Offset " + address + L" = " +
                  WidthText(value, width);
    return true;
}

// FPCI and FPCICLASS take a device or class id as the first operand, plus an optional second
// operand that picks which match to return. The bus/device/function word that TReadWrite returns
// is delivered and shown.
bool TInterpreter::RunFindPci(Keyword keyword, i32* result) {
    if (!TakeNumberParams(1)) return false;
    // The match index is optional: no word, or one that is no operand, is 0.
    if (!TakeNumberParam(0, 1)) NumberParams[1] = 0;
    const u32 id = static_cast<u32>(NumberParams[0]);
    // The match index is cut to 8 bits for the search, while the message prints NumberParams[1]
    // uncut, so operand 0x101 searches for match 1 yet shows 101.
    const u8 index = static_cast<u8>(NumberParams[1]);
    const bool byClass = keyword == Keyword::FpciClass;
    const u16 bdf = byClass ? ReadWrite->FindPciClass(id, index) : ReadWrite->FindPciDevice(id, index);
    Deliver(bdf, result);
    MessageText = UnicodeString(byClass ? L"Find PCI Class: " : L"Find PCI Device: ") + HexDwordTextMin(id) +
                  L" Index " + HexDwordTextMin(static_cast<u32>(NumberParams[1])) + L" = " + HexWordText(bdf);
    return true;
}
