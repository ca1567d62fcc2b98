// Dictionary parsing, stream decoding and object-stream extraction on arbitrary object texts.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/objectReader.h"
#include "syntax/pdfObject.h"

using namespace colvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The shift binds tighter than the comparison, so inputs of up to 1048576 bytes are run.
    if (size > 1 << 20) return 0;
    // A heap copy of exactly the input's length lets ASan see a read past the end.
    std::vector<char> text(data, data + size);
    for (const S_keyDef* table : {trailerKeys, streamKeys, pageKeys}) {
        C_pdfObject object(text.data(), text.size(), table, true);
        // Ends the whole input, so the remaining key tables are not tried.
        if (!object.wellFormed()) return 0;
        std::string decoded = object.getStreamData(true);
        std::string raw = object.getStreamData(false);
        std::string out;
        std::vector<S_streamMember> members;
        for (int64_t first : {int64_t{0}, int64_t{5}, object.declaredLength()}) {
            if (!readObjectStreamHeader(decoded, first, 64, members)) continue;
            for (const S_streamMember& member : members) {
                // The range is half-open: with 10 decoded bytes, 10 to 10 is a valid empty member,
                // while 4 to 11 traps.
                if (member.begin > member.end || member.end > decoded.size()) __builtin_trap();
                (void)memberValue(decoded, member, out);
            }
        }
        std::string body;
        (void)object.appendBody(body);
        if (object.lengthIsReference()) object.takeStream(text.data(), text.size(), 100);
    }
    return 0;
}
