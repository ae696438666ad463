// libFuzzer target: any text as a script, through normalisation, block and
// statement parsing and operand conversion. Nothing may crash, hang or
// overrun.
#include <cstddef>
#include <cstdint>

#include "interpreter/ScriptParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes as 8-bit characters, the form script text takes in a definition.
    UnicodeString text(data, data + size);
    const script::Program program = script::ParseScript(text);
    for (const script::Part& part : program.parts)
        for (const script::Statement& statement : part.body)
            for (const script::Word& word : statement.words) {
                u8 buffer[256];
                i32 count = 0;
                script::ParseByteList(word.text, buffer, 256, &count);
                if (count < 0 || count > 256) __builtin_trap();
            }
    return 0;
}
