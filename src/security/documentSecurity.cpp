// The security operations on documents: the output settings of the command line
// and the encryption pass around a finished output's file.
#include "security/documentSecurity.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "document/pdfFile.h"
#include "platform/diagnostics.h"
#include "platform/fileio.h"
#include "platform/platform.h"
#include "security/outputSecurity.h"
#include "syntax/fileWindow.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// The two header lines are short; the window only has to hold them.
constexpr size_t headerWindow = 1024;

// The clear output's first two lines, to be written again at the start of the new file.
bool copyHeader(FILE* clear, FILE* destination) {
    if (platform::seekFile(clear, 0, SEEK_SET) != 0) return false;
    char window[headerWindow];
    const size_t got = std::fread(window, 1, sizeof window, clear);
    size_t end = 0;
    for (int line = 0; line < 2 && end < got; ++line) {
        const void* lf = std::memchr(window + end, '\n', got - end);
        if (lf == nullptr) break;
        end = static_cast<size_t>(static_cast<const char*>(lf) - window) + 1;
    }
    return end > 0 && std::fwrite(window, 1, end, destination) == end;
}

// The output's /ID, from random bytes, the time, its bare name and the clear file's size.
// The folder is left out: a build whose random bytes are fixed then writes the same bytes
// wherever it runs.
bool makeOutputId(C_pdfFile& output, FILE* clear) {
    if (platform::seekFile(clear, 0, SEEK_END) != 0) return false;
    const int64_t size = platform::tellFile(clear);
    const std::string& name = output.fullFileName();
    const size_t slash = name.find_last_of(platform::pathSeparators);
    return size >= 0 && output.xref()->makeFileId(
                            slash == std::string::npos ? name : name.substr(slash + 1), size);
}

// One byte of the clear file before `limit`; false there or past what can be read.
bool clearByte(C_fileWindow& window, int64_t at, int64_t limit, unsigned char& c) {
    if (at >= limit) return false;
    size_t available = 0;
    const char* p = window.bytesAt(at, available);
    if (available == 0) return false;
    c = static_cast<unsigned char>(*p);
    return true;
}

// Whether what follows `at` up to `limit` is only white space or the header "N G obj" of
// another object.
bool endsObject(C_fileWindow& window, int64_t at, int64_t limit) {
    unsigned char c = 0;
    auto skip = [&](int64_t i, bool (*kind)(unsigned char)) {
        while (clearByte(window, i, limit, c) && kind(c)) ++i;
        return i;
    };
    auto white = [](unsigned char b) { return isWhite(b); };
    auto digit = [](unsigned char b) { return isDigit(b); };
    int64_t i = skip(at, white);
    if (i >= limit) return true;
    for (int number = 0; number < 2; ++number) {
        const int64_t digits = skip(i, digit);
        if (digits == i) return false;
        i = skip(digits, white);
        if (i == digits) return false;
    }
    const char keyword[] = "obj";
    for (int k = 0; k < 3; ++k)
        if (!clearByte(window, i + k, limit, c) || c != static_cast<unsigned char>(keyword[k]))
            return false;
    return true;
}

// Just after the first "endobj" from `begin` that ends the object before `limit`, or
// `begin` when there is none: one inside a string or stream data is passed over, and so
// is an earlier copy of another object written over since, which may lie after it.
int64_t clearObjectEnd(C_fileWindow& window, int64_t begin, int64_t limit) {
    constexpr size_t keywordLength = 6;
    for (int64_t at = begin; at < limit;) {
        size_t available = 0;
        const char* p = window.bytesAt(at, available);
        size_t n =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(available), limit - at));
        if (n < keywordLength && at + static_cast<int64_t>(n) < limit) {
            p = window.refillAt(at, available);
            n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(available), limit - at));
        }
        if (n < keywordLength) return begin;
        const int64_t hit = findBytes("endobj", p, n);
        if (hit < 0) {
            // A keyword across the end of these bytes is found from the next ones.
            at += static_cast<int64_t>(n - (keywordLength - 1));
            continue;
        }
        const int64_t after = at + hit + static_cast<int64_t>(keywordLength);
        if (endsObject(window, after, limit)) return after;
        at = after;
    }
    return begin;
}

}  // namespace

bool clearObjectExtents(const C_pdfXrefTable& table, FILE* clear,
                        std::vector<S_clearObject>& objects) {
    objects.clear();
    if (clear == nullptr || platform::seekFile(clear, 0, SEEK_END) != 0) return false;
    const int64_t size = platform::tellFile(clear);
    if (size < 0) return false;
    // An output's table bounds these lists; memory that runs out fails the pass.
    try {
        std::vector<std::pair<int64_t, int32_t>> byOffset;
        for (int32_t n = 1; n < table.count(); ++n) {
            const S_xrefEntry* e = table.entry(n);
            if (e == nullptr || e->type == 'f') continue;
            if (e->offset == 0) {
                diagnostics().warning(S_where{{}, n}, "offset null 6, objet %i !!\r\n",
                                      static_cast<int>(n));
                continue;
            }
            if (e->offset > 0)
                byOffset.emplace_back(e->offset, static_cast<int32_t>(objects.size()));
            objects.push_back({n, e->generation, e->offset, 0});
        }
        // The clear output is the program's own: its objects follow one another, so each
        // one lies before where the next begins (the last one before the end of the file,
        // the table not being written yet).
        std::sort(byOffset.begin(), byOffset.end());
        std::vector<int64_t> limits(byOffset.size(), size);
        for (size_t k = byOffset.size(); k-- > 0;) {
            const size_t next = k + 1;
            if (next < byOffset.size())
                limits[k] =
                    byOffset[next].first > byOffset[k].first ? byOffset[next].first : limits[next];
        }
        C_fileWindow window(clear);
        for (size_t k = 0; k < byOffset.size(); ++k) {
            S_clearObject& o = objects[static_cast<size_t>(byOffset[k].second)];
            o.end = o.begin < size ? clearObjectEnd(window, o.begin, limits[k]) : o.begin;
        }
    } catch (const std::bad_alloc&) {
        objects.clear();
        return false;
    }
    return true;
}

C_pdfFile& setSecurity(C_pdfFile& document, const char* userPassword, const char* ownerPassword,
                       bool noEncryption, const char* restrictions, int32_t keyLength) {
    if (userPassword || ownerPassword || restrictions || keyLength != 0) {
        if (C_outputSecurity* security = document.ensureOutputSecurity()) {
            C_outputSecurity& handler = *security;
            handler.setUserPassword(userPassword);
            handler.setOwnerPassword(ownerPassword);
            if (restrictions) {
                int32_t word = -4;
                for (const char* c = restrictions; *c; ++c) {
                    if (*c == 'p') word &= ~4;
                    if (*c == 'm') word &= ~8;
                    if (*c == 's') word &= ~16;
                    if (*c == 'a') word &= ~32;
                }
                handler.setPermissionBits(word);
            }
            handler.setKeyLength(keyLength);
        }
    }
    if (noEncryption) document.setNoEncryption(true);
    return document;
}

bool encryptClearOutput(C_outputSecurity& handler, C_pdfXrefTable& table, FILE* clear,
                        FILE* destination) {
    std::vector<S_clearObject> objects;
    if (!clearObjectExtents(table, clear, objects)) return false;
    const int32_t dictionary = table.addObject(0, 0, 'n') - 1;
    std::vector<int64_t> offsets;
    int64_t dictionaryOffset = -1;
    C_encryptionPass pass(handler, clear, destination);
    const bool ok = pass.run(objects, dictionary, offsets, dictionaryOffset);
    for (size_t k = 0; k < objects.size() && k < offsets.size(); ++k)
        if (offsets[k] >= 0) table.setOffset(objects[k].number, offsets[k]);
    if (dictionaryOffset < 0) return false;
    table.setOffset(dictionary, dictionaryOffset);
    table.setEncryptObject(dictionary);
    return ok;
}

bool encryptOutputFile(C_pdfFile& output) {
    C_outputSecurity* handler = output.outputSecurity();
    FILE* clear = output.fileHandle();
    if (handler == nullptr || clear == nullptr || output.xref() == nullptr) return false;
    // Created exclusively and registered, so that a signal removes it too.
    int slot = -1;
    const std::string name = platform::reserveScratchName(output.fullFileName(), slot);
    FILE* destination = name.empty() ? nullptr : platform::openFile(name, "wb");
    const bool ok = destination != nullptr && makeOutputId(output, clear) &&
                    copyHeader(clear, destination) && handler->prepareOutput() &&
                    encryptClearOutput(*handler, *output.xref(), clear, destination) &&
                    std::fflush(destination) == 0;
    if (!ok) {
        // Never left in the clear: the output is reported as not written.
        if (destination != nullptr) std::fclose(destination);
        if (!name.empty()) (void)platform::deleteScratch(name, slot);
        output.noteWriteResult(false);
        return false;
    }
    output.replaceFile(destination, name, slot);
    return true;
}

}  // namespace colvane
