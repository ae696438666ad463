/*
 * Keeps one shared TAAFT behind a mutex and fills it from the ACPI table named AAFT. The default
 * constructor looks the table up through TAcpiBase, Decode walks the chain of records in the
 * copied bytes, and DecodeRecord files each record by FuncId, handing FuncId 18 records to
 * DecodeEZOCTable. Decoding runs in the constructors. The stored record and entry pointers point
 * into m_pTable's buffer, so they are valid only while that buffer is not reassigned or resized.
 */
#include "flasher/Aaft.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/Debugconsole.h"
#include "driver/Readwrite.h"
#include "platform/Acpibase.h"

namespace {

// Guards gInstance in Instance, SetInstanceForTesting and Release. A pointer returned by Instance
// no longer points at a live reader once either of the other two replaces or resets it.
std::mutex gLock;
std::unique_ptr<TAAFT> gInstance;

// memcpy reads a possibly unaligned field in the host's byte order.
u32 U32At(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

u16 U16At(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// Nothing is written while the console is disabled, but callers still build the status string.
void Trace(const char* label, const std::string& status, u16 color) {
    TDebugConsole* console = TDebugConsole::Instance(false);
    if (console->IsEnabled()) console->WriteStatusA(label, status.c_str(), color);
}

// Zero-pads to the given width, e.g. Hex(0x1F, 4) gives "001F". 16 bytes hold any u32 in hex plus
// the NUL.
std::string Hex(u32 value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Each byte as two hex digits and a blank.
std::string HexBytes(const u8* bytes, u32 count) {
    std::string text;
    for (u32 i = 0; i < count; ++i) text += Hex(bytes[i], 2) + " ";
    return text;
}

}  // namespace

// The first call constructs the reader, which locates and decodes the table while the lock is
// held, so concurrent first callers get one reader.
TAAFT* TAAFT::Instance() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInstance) gInstance = std::make_unique<TAAFT>();
    return gInstance.get();
}

void TAAFT::SetInstanceForTesting(std::unique_ptr<TAAFT> reader) {
    std::lock_guard<std::mutex> lock(gLock);
    gInstance = std::move(reader);
}

void TAAFT::Release() {
    std::lock_guard<std::mutex> lock(gLock);
    gInstance.reset();
}

TAAFT::TAAFT() : ReadWrite(TReadWrite::Instance()), Acpi(TAcpiBase::Instance()) { LocateAAFT(); }

// ReadWrite and Acpi stay null here, so a later LocateAAFT returns at once.
TAAFT::TAAFT(std::vector<u8> table) : m_pTable(std::move(table)) { Decode(); }

TAAFT::~TAAFT() = default;

void TAAFT::LocateAAFT() {
    Trace("TAAFT::LocateAAFT", "", 10);
    // The table read is the entry of Tables at CurrentTable after FindTable succeeds.
    if (!Acpi || !Acpi->FindTable("AAFT")) return;
    // A table that cannot be read leaves the reader empty.
    m_pTable = Acpi->ReadTable(Acpi->Tables[static_cast<size_t>(Acpi->CurrentTable)]);
    // An empty or short copy makes Decode return without filing anything.
    Decode();
}

void TAAFT::Decode() {
    if (m_pTable.size() < AaftHeaderSize) return;
    const u8* t = m_pTable.data();
    // The walk stops at the smaller of the copy's size and the header's length field.
    const size_t end = std::min<size_t>(m_pTable.size(), U32At(t + 4));
    for (size_t at = AaftHeaderSize; at < end;) {
        const size_t left = end - at;
        const u8 funcId = t[at];
        // FuncIds 0 to 11 have a 2-byte header with a u8 length. Higher ones have a 5-byte header
        // with a u32 length at offset 1. For example, a FuncId 7 record with length 3 carries one
        // data byte, and the next record starts 3 bytes later.
        const u32 headerSize = funcId <= 11 ? 2 : 5;
        // This check keeps the length bytes themselves inside the walk.
        if (left < headerSize) break;
        const u32 funcLen = funcId <= 11 ? t[at + 1] : U32At(t + at + 1);
        // A length below the header size, 0 included, would stop `at` from advancing past this
        // record.
        if (funcLen < headerSize || funcLen > left) break;
        // After the walk, m_pAf is left at the last record decoded.
        m_pAf = t + at;
        Trace("m_pAf:",
              "FuncId=0x" + Hex(funcId, 2) + "(" + std::to_string(funcId) + "), FuncLen=0x" + Hex(funcLen, 4) + "(" +
                  std::to_string(funcLen) + ")",
              10);
        DecodeRecord(m_pAf, funcId, funcLen, headerSize);
        at += funcLen;
    }
}

void TAAFT::DecodeRecord(const u8* record, u8 funcId, u32 funcLen, u32 headerSize) {
    const u8* data = record + headerSize;
    const u32 dataLen = funcLen - headerSize;
    switch (funcId) {
    // The key is the data up to its first NUL, or all the data if it has none. A later record with
    // the same key replaces the earlier one. The value points at the record start, header
    // included.
    case 6:
        m_mapXtuSetup[std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), dataLen))] =
            record;
        break;
    case 7:
        // FuncId 22 also sets this value from its second data byte, so whichever of the two comes
        // last in the table wins.
        if (dataLen >= 1) m_FuncId7Value = data[0];
        break;
    case 9:
        if (dataLen >= 1) m_FuncId9Value = data[0];
        break;
    case 10:
        // Keyed by the first data byte, so a later record with the same key replaces the earlier
        // one.
        if (dataLen >= 1) m_mapFanTable[data[0]] = record;
        break;
    case 11: m_vSataMode.push_back(record); break;
    case 16:
        // The same record pointer goes into both lists.
        m_vSetupGuid.push_back(record);
        m_vSetupGuidTable.push_back(record);
        break;
    case 17: m_vSetupItem.push_back(record); break;
    case 18: DecodeEZOCTable(record, funcLen); break;
    case 20: m_vHddSaverTable.push_back(record); break;
    case 21: m_vSataModeEx.push_back(record); break;
    case 22:
        if (dataLen >= 2) m_FuncId7Value = data[1];
        break;
    case 23:
        // The buffer is allocated once and reused. Zeroing it first keeps a shorter later record
        // from inheriting bytes of an earlier one: a 10-byte record leaves bytes 10 to 44 zero.
        if (!m_pFuncId23Record) m_pFuncId23Record = std::make_unique<u8[]>(AaftFuncId23Size);
        std::memset(m_pFuncId23Record.get(), 0, AaftFuncId23Size);
        std::memcpy(m_pFuncId23Record.get(), record, std::min<size_t>(funcLen, AaftFuncId23Size));
        break;
    case 24:
        // Only whole 60-byte entries are kept. For example, 130 data bytes give 2 entries and the
        // last 10 bytes are ignored.
        for (u32 i = 0; i < dataLen / AaftUserProfileEntrySize; ++i) m_vUserProfile.push_back(data + i * AaftUserProfileEntrySize);
        break;
    case 25: m_vMacCmosTable.push_back(record); break;
    case 26:
        for (u32 i = 0; i < dataLen / AaftModuleVersionEntrySize; ++i)
            m_vModuleVersion.push_back(data + i * AaftModuleVersionEntrySize);
        break;
    case 27:
        // Each entry takes 20 + n bytes. For example, with 30 data bytes and n = 6 one entry uses
        // 26 bytes, and the 4 that remain are too few for another.
        for (u32 left = dataLen; left >= AaftModelRefNameSize + 4;) {
            const u32 n = U32At(data + AaftModelRefNameSize);
            // left is at least 20 here, so the subtraction cannot wrap.
            if (n > left - AaftModelRefNameSize - 4) break;
            m_vModelRefEntry.push_back({data, n, data + AaftModelRefNameSize + 4});
            data += AaftModelRefNameSize + 4 + n;
            left -= static_cast<u32>(AaftModelRefNameSize + 4 + n);
        }
        break;
    case 28:
        if (dataLen >= 1) m_FuncId28Value = data[0];
        Trace("SETUP_OC_TABLE", HexBytes(record, std::min<u32>(funcLen, 6)), 10);
        if (funcLen > 6) {
            // Only a record longer than 6 bytes replaces the kept copy, so a later short record
            // leaves an earlier copy in place.
            m_pFuncId28Record.assign(record, record + funcLen);
            Trace("SETUP_OC_TABLE_2", HexBytes(m_pFuncId28Record.data(), funcLen), 10);
        }
        break;
    case 29: m_vSetupItem2.push_back(record); break;
    default: break;
    }
}

void TAAFT::DecodeEZOCTable(const u8* record, u32 funcLen) {
    Trace("DecodeEZOCTable", "Enter", 14);
    // Clearing means only the entries of the last FuncId 18 record remain.
    m_vEZOCTable.clear();
    // Skips the 5-byte header. DecodeRecord only calls this with funcLen of at least 5, so funcLen
    // - 5 cannot wrap.
    const u8* entry = record + 5;
    for (u32 left = funcLen - 5; left >= AaftEzocEntryHeaderSize;) {
        Trace("funcLen", std::to_string(left), 9);
        // Each entry has SetupStrucOffset at 65, DataLen at 67, a 64-byte ItemString at 68,
        // EZOCNum at 132 and its own u32 length at 133, inside a 137-byte header.
        const u32 entryLen = U32At(entry + 133);
        // A zero or too-short length would stop the loop from advancing, and one past `left` would
        // run beyond the record.
        if (entryLen < AaftEzocEntryHeaderSize || entryLen > left) break;
        _KVR_DecodeEZOCTBL decoded;
        decoded.SetupStrucOffset = U16At(entry + 65);
        decoded.DataLen = entry[67];
        // The whole 64 bytes are copied and may hold no NUL, hence the bounded strnlen when
        // tracing.
        std::memcpy(decoded.ItemString, entry + 68, sizeof decoded.ItemString);
        decoded.EZOCNum = entry[132];
        const char* item = reinterpret_cast<const char*>(decoded.ItemString);
        Trace("SetupStrucOffset", std::to_string(decoded.SetupStrucOffset), 10);
        Trace("DataLen", std::to_string(decoded.DataLen), 10);
        Trace("ItemString", std::string(item, strnlen(item, sizeof decoded.ItemString)), 10);
        Trace("EZOCNum", std::to_string(decoded.EZOCNum), 10);
        // Each option: a byte that is skipped, then its NUL-terminated name;
        // the option bytes left count from the skipped byte.
        for (u32 at = AaftEzocEntryHeaderSize + 1; at < entryLen;) {
            Trace("optionLen", std::to_string(entryLen - at + 1), 10);
            const char* name = reinterpret_cast<const char*>(entry + at);
            const size_t length = strnlen(name, entryLen - at);
            if (length == entryLen - at) break;  // no NUL inside the entry
            decoded.vOptionName.emplace_back(name, length);
            Trace("vOptionName", decoded.vOptionName.back(), 14);
            // Skips the name, its NUL and the next option's skipped byte. A name "On" at 138 puts
            // the next name at 142.
            at += static_cast<u32>(length) + 2;
        }
        m_vEZOCTable.push_back(std::move(decoded));
        // Entries follow one another directly, each entryLen bytes long.
        entry += entryLen;
        left -= entryLen;
    }
    Trace("DecodeEZOCTable", "Leave", 14);
}
