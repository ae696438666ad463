#pragma once
// Hex number texts as the hardware tools print them ("0x" and upper-case
// digits), text cutting at delimiters, a wait, and hex dumps into a list.
#include "base/Strings.h"
#include "base/Types.h"

UnicodeString HexByteText(u32 value);       // 0xAB, low 8 bits
UnicodeString HexWordText(u32 value);       // 0x1234, low 16 bits
UnicodeString HexDwordText(u32 value);      // 0x12345678
UnicodeString HexQwordText(u64 value);      // 16 digits
UnicodeString HexQwordText2(u64 value);     // the same as HexQwordText
UnicodeString HexWordTextMin(u32 value);    // low 16 bits, as few digits as needed
UnicodeString HexDwordTextMin(u32 value);   // as few digits as needed
UnicodeString HexDecText(i32 value);        // 0xFFFFFFFF (-1)

// The text after / before the first occurrence of `separator` (case-
// sensitive); the whole text when it does not occur. An empty separator
// never occurs.
UnicodeString TextAfter(const UnicodeString& text, const UnicodeString& separator);
UnicodeString TextBefore(const UnicodeString& text, const UnicodeString& separator);
// TextBefore(TextAfter(text, open), close).
UnicodeString TextBetween(const UnicodeString& text, const UnicodeString& open,
                          const UnicodeString& close);

// Suspends the calling thread.
void DelayMs(u32 milliseconds);

// Hex dump rows of `length` bytes at `data`, 16 a row, added to `lines`.
void HexDump(const void* data, i32 length, TStrings& lines, bool header);
// The same with `perRow` bytes a row. With header, a row of column numbers
// first and each row begins with its offset. A perRow below 1 adds nothing;
// a negative length or a null data counts as no bytes.
void HexDumpRows(const void* data, i32 length, i32 perRow, TStrings& lines, bool header);
