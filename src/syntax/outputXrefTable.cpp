#include "syntax/outputXrefTable.h"

#include <algorithm>
#include <limits>

#include "platform/fileio.h"

namespace colvane {

namespace {
// Numbers most outputs reach: the table is not grown for them.
constexpr int32_t outputBlock = 500;
// Ten digits is all a table entry has room for.
constexpr int64_t maxWrittenOffset = 9999999999LL;
}  // namespace

C_outputXrefTable::C_outputXrefTable() {
    entries_.reserve(outputBlock);
    S_outputEntry first;
    first.generation = 65535;
    first.type = 'f';
    entries_.push_back(first);
}

const S_outputEntry* C_outputXrefTable::entry(int32_t n) const {
    if (n < 0 || n >= count()) return nullptr;
    return &entries_[static_cast<size_t>(n)];
}

int32_t C_outputXrefTable::add(int64_t offset, int32_t generation, char type) {
    if (count() == std::numeric_limits<int32_t>::max()) return count() - 1;
    S_outputEntry e;
    e.offset = offset;
    e.generation = generation;
    e.type = type;
    entries_.push_back(e);
    return count() - 1;
}

int32_t C_outputXrefTable::removeLast() {
    // Entry 0 heads the free list and stays.
    if (entries_.size() > 1) entries_.pop_back();
    return count();
}

char C_outputXrefTable::getType(int32_t n) const {
    const S_outputEntry* e = entry(n);
    return e ? e->type : 0;
}

void C_outputXrefTable::freeObject(int32_t k) {
    // Entry 0 is the head of the chain and cannot be freed itself.
    if (k <= 0 || k >= count() || lastFree_ < 0 || lastFree_ >= count()) return;
    entries_[static_cast<size_t>(lastFree_)].offset = k;
    S_outputEntry& e = entries_[static_cast<size_t>(k)];
    e.generation = 1;
    e.type = 'f';
    lastFree_ = k;
}

const char* C_outputXrefTable::setVersion(int major, int minor) {
    if (major >= 0 && major <= 9 && minor >= 0 && minor <= 9) {
        version_[0] = static_cast<char>('0' + major);
        version_[1] = '.';
        version_[2] = static_cast<char>('0' + minor);
        version_[3] = 0;
    }
    return version_;
}

bool C_outputXrefTable::writeTable(FILE* out) {
    if (out == nullptr) return false;
    int64_t start = platform::tellFile(out);
    if (start < 0) return false;
    bool ok = std::fprintf(out, "xref\r\n0 %u\r\n", static_cast<unsigned>(count())) > 0;
    // The fixed-size entries are formatted by hand into one buffer, written in pieces.
    constexpr size_t entryLength = 20;
    constexpr size_t entriesPerPiece = 4096;
    char piece[entryLength * entriesPerPiece];
    size_t used = 0;
    for (const S_outputEntry& e : entries_) {
        if (!ok) break;
        // An offset that does not fit the ten digits would break the fixed-size entries.
        if (e.offset < 0 || e.offset > maxWrittenOffset) return false;
        char* entry = piece + used;
        int64_t offset = e.offset;
        for (int i = 9; i >= 0; --i, offset /= 10) entry[i] = static_cast<char>('0' + offset % 10);
        entry[10] = ' ';
        unsigned generation = static_cast<unsigned>(std::clamp(e.generation, 0, 65535));
        for (int i = 15; i >= 11; --i, generation /= 10)
            entry[i] = static_cast<char>('0' + generation % 10);
        entry[16] = ' ';
        entry[17] = e.type != 0 ? e.type : 'f';
        entry[18] = '\r';
        entry[19] = '\n';
        used += entryLength;
        if (used == sizeof piece) {
            ok = std::fwrite(piece, 1, used, out) == used;
            used = 0;
        }
    }
    ok = ok && (used == 0 || std::fwrite(piece, 1, used, out) == used);
    ok = ok && std::fprintf(out, "trailer\r\n<<\r\n/Size %u\r\n/Root %u 0 R\r\n/Info %u 0 R\r\n",
                            static_cast<unsigned>(count()), static_cast<unsigned>(rootObject_),
                            static_cast<unsigned>(infoObject_)) > 0;
    if (ok && encryptObject_ != 0) {
        ok = std::fprintf(out, "/Encrypt %u 0 R\r\n", static_cast<unsigned>(encryptObject_)) > 0;
        // Hexadecimal digits whatever kind the string was read as, and whatever its length:
        // the encryption key was computed from these very bytes.
        pdfString id;
        id.setBytes(fileId[0].bytes().data(), fileId[0].length(), pdfString::hexadecimal);
        std::string text = id.exported(true);
        ok = ok && std::fprintf(out, "/ID [<%s><%s>]\r\n", text.c_str(), text.c_str()) > 0;
    }
    ok = ok && std::fprintf(out, ">>\r\nstartxref\r\n%lld\r\n%%%%EOF\r\n",
                            static_cast<long long>(start)) > 0;
    ok = ok && std::fflush(out) == 0 && !std::ferror(out);
    return ok;
}

}  // namespace colvane
