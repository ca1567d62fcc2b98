#include "syntax/xrefTable.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/diagnostics.h"
#include "platform/fileio.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "syntax/objectReader.h"
#include "syntax/pdfObject.h"
#include "syntax/streamExtent.h"
#include "syntax/tokens.h"
#include "syntax/xrefRepair.h"

namespace colvane {

namespace {

constexpr size_t tailSize = 1050;
constexpr size_t trailerWindow = 1040;
// Mail gateways and web servers leave bytes in front of the header; readers look this far.
constexpr size_t headerSearch = 1024;
constexpr size_t headerLength = 8;  // "%PDF-M.m"
constexpr size_t sectionBufferSize = 5000;
// More sections than any incremental history needs; a longer chain is damage.
constexpr int maxSections = 4096;
// The largest object count the format's implementations accept.
constexpr int64_t maxObjects = 8388608;
// Bounds a file's size gives its table never fall below these, so that a small file may
// still number its objects freely.
constexpr int64_t minObjectLimit = 65536;
constexpr int64_t minSizeLimit = 1024;

// Bytes of one section, read from the file on demand: every read appends, so the
// total work stays linear in the section's size, and nothing is read past the file end.
class C_sectionReader {
  public:
    C_sectionReader(FILE* file, int64_t start, int64_t fileSize)
        : file_(file), start_(start), fileSize_(fileSize) {}

    // Makes at least n bytes available unless the file ends first; returns the bytes held.
    size_t ensure(size_t n) {
        while (data_.size() < n && !atEnd_) {
            int64_t position = start_ + static_cast<int64_t>(data_.size());
            int64_t remaining = fileSize_ - position;
            if (remaining <= 0) {
                atEnd_ = true;
                break;
            }
            size_t want = std::max({n - data_.size(), data_.size(), sectionBufferSize});
            if (static_cast<int64_t>(want) > remaining) want = static_cast<size_t>(remaining);
            size_t old = data_.size();
            if (!tryResize(data_, old + want)) {
                atEnd_ = true;  // no memory for more: the section ends here
                break;
            }
            size_t got = 0;
            if (platform::seekFile(file_, static_cast<int64_t>(position), SEEK_SET) == 0)
                got = std::fread(&data_[old], 1, want, file_);
            data_.resize(old + got);
            if (got < want) atEnd_ = true;
        }
        return data_.size();
    }
    // Makes more bytes available (the held size doubled at least); false at the file end.
    bool grow() {
        size_t before = data_.size();
        ensure(before + std::max(before, sectionBufferSize));
        return data_.size() > before;
    }
    const char* begin() const { return data_.data(); }
    const char* end() const { return data_.data() + data_.size(); }
    size_t size() const { return data_.size(); }
    unsigned char at(size_t i) const { return static_cast<unsigned char>(data_[i]); }

  private:
    FILE* file_;
    int64_t start_;
    int64_t fileSize_;
    std::string data_;
    bool atEnd_ = false;
};

// Offset of pattern in [from, buffer end), or -1.
int64_t findFrom(const char* pattern, const C_sectionReader& reader, size_t from) {
    if (from >= reader.size()) return -1;
    int64_t hit = findBytes(pattern, reader.begin() + from, reader.size() - from);
    return hit < 0 ? -1 : hit + static_cast<int64_t>(from);
}

// Up to `wanted` integers of a value text such as "[1 2 1]" or "[0 3 10 2]". Digits are
// picked out of whatever bytes stand around them, not stepped over as tokens ("1.5" gives
// 1 and 5): damaged /W and /Index values are read as they always were.
std::vector<int64_t> numbersOf(const std::string& value, size_t wanted) {
    std::vector<int64_t> numbers;
    const char* p = value.data();
    const char* end = p + value.size();
    while (p < end && numbers.size() < wanted) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isDigit(c) || ((c == '-' || c == '+') && p + 1 < end && isDigit(p[1]))) {
            numbers.push_back(readNumber(p, end));
            ++p;
            while (p < end && isDigit(static_cast<unsigned char>(*p))) ++p;
        } else {
            ++p;
        }
    }
    return numbers;
}

// A big-endian unsigned field of width bytes (0 to 8).
uint64_t fieldValue(const unsigned char* p, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

int32_t objectNumberOf(const char* p, const char* end) {
    if (p < end) p += skipWhiteAndComments(p, 0, static_cast<size_t>(end - p));
    int64_t n = readNumber(p, end);
    return n > 0 && n <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(n) : 0;
}

// The /Encrypt value at p: false for null, which the format reads as no value; else the
// number of the object it references (0 when it is no valid one), or the text of a
// direct dictionary, which is then kept.
bool readEncryptValue(const char* p, const char* end, int32_t& number, std::string& dictionary) {
    const size_t length = static_cast<size_t>(end - p);
    const size_t at = skipWhiteAndComments(p, 0, length);
    number = 0;
    if (tokenIs(p, at, regularEnd(p, at, length), "null")) return false;
    if (at + 1 < length && p[at] == '<' && p[at + 1] == '<') {
        bool closed = false;
        const size_t close = valueEnd(p, at, length, &closed);
        dictionary.clear();
        // Not closed, or without the memory: the encryption stays unreadable.
        if (closed && !tryAppend(dictionary, p + at, close - at)) dictionary.clear();
        return true;
    }
    number = objectNumberOf(p, end);
    return true;
}

// Parses the first string of an /ID value found at `from` (the first "<" or "(" on).
void readFileId(pdfString& id, const char* from, const char* limit, const char* end) {
    for (const char* p = from; p < limit; ++p) {
        if (*p == '<' || *p == '(') {
            id.parse(p, end);
            return;
        }
    }
}

}  // namespace

struct C_pdfXrefTable::S_readState {
    FILE* file = nullptr;
    int64_t fileSize = 0;
    // Object numbers at or above this are not taken from the file.
    int64_t objectLimit = 0;
    // The section that filled each entry, so that a hybrid file's stream can replace the
    // free entries of the classic section that names it, and only those.
    std::vector<int32_t> filledBy;
    int32_t section = 0;
    // A stream section's data could not be decoded.
    bool undecodable = false;
    // Where the header starts: the file's own offsets count from there.
    int64_t headerOffset = 0;

    // The position in the file of an offset that the file states.
    int64_t position(int64_t stated) const {
        return stated <= 0 || stated >= fileSize ? stated : stated + headerOffset;
    }
};

// ---------------------------------------------------------------------------
// Access

char C_pdfXrefTable::getType(int32_t n) const {
    const S_xrefEntry* e = entry(n);
    return e ? e->type : 0;
}

// ---------------------------------------------------------------------------
// Reading

bool C_pdfXrefTable::resizeEntries(S_readState& state, int64_t n) {
    try {
        entries_.resize(static_cast<size_t>(n));
        state.filledBy.resize(static_cast<size_t>(n), 0);
        return true;
    } catch (const std::exception&) {
        // Entries and their sections stay the same length whatever failed.
        state.filledBy.resize(std::min(state.filledBy.size(), entries_.size()));
        entries_.resize(state.filledBy.size());
        return false;
    }
}

bool C_pdfXrefTable::reserve(S_readState& state, int64_t n) {
    if (n < 0 || n >= state.objectLimit) return false;
    if (n >= count()) return resizeEntries(state, n + 1);
    return true;
}

namespace {

// Where "%PDF-M.m" starts among the first bytes of the file, or -1 without it.
int64_t headerOffsetIn(const std::string& front) {
    const int64_t header = findBytes("%PDF-", front.data(), std::min(front.size(), headerSearch));
    if (header < 0 || front.size() < static_cast<size_t>(header) + headerLength) return -1;
    return header;
}

// The last tailSize bytes of the file (all of a smaller one); false when they cannot be read.
bool readTail(FILE* file, int64_t fileSize, std::string& tail) {
    const size_t tailLength = static_cast<size_t>(std::min<int64_t>(tailSize, fileSize));
    tail.assign(tailLength, '\0');
    return platform::seekFile(file, fileSize - static_cast<int64_t>(tailLength), SEEK_SET) == 0 &&
           std::fread(&tail[0], 1, tailLength, file) == tailLength;
}

// Offset of the last "startxref" in the tail, or -1.
int64_t lastStartxref(const std::string& tail) {
    int64_t last = -1;
    for (size_t from = 0;;) {
        int64_t hit =
            findBytes("startxref", tail.data() + from, tail.size() - std::min(from, tail.size()));
        if (hit < 0) break;
        last = static_cast<int64_t>(from) + hit;
        from = static_cast<size_t>(last) + 10;
        if (from >= tail.size()) break;
    }
    return last;
}

// The bytes at offset into probe (sectionBufferSize of them, as far as the file goes):
// the offset in them of the first byte that is not white space.
size_t probeSection(FILE* file, int64_t offset, std::string& probe) {
    probe.assign(sectionBufferSize, '\0');
    size_t got = 0;
    if (platform::seekFile(file, offset, SEEK_SET) == 0)
        got = std::fread(&probe[0], 1, probe.size(), file);
    probe.resize(got);
    return skipWhite(probe.data(), 0, got);
}

}  // namespace

C_pdfXrefTable::C_pdfXrefTable(const std::string& path) {
    // A named pipe would block the open itself; devices and directories are no documents.
    if (!platform::isRegularFile(path)) return;
    FILE* file = platform::openFile(path, "rb");
    if (file == nullptr) return;
    S_readState state;
    state.file = file;
    if (platform::seekFile(file, 0, SEEK_END) == 0) state.fileSize = platform::tellFile(file);
    if (state.fileSize < static_cast<int64_t>(headerLength) ||
        platform::seekFile(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return;
    }
    std::string front(
        static_cast<size_t>(std::min<int64_t>(state.fileSize, headerSearch + headerLength)), '\0');
    front.resize(std::fread(&front[0], 1, front.size(), file));
    const int64_t header = headerOffsetIn(front);
    // Without a header only the scan of the whole file can tell whether this is a document.
    const bool headless = header < 0;
    if (headless) {
        std::memcpy(version_, "1.4", sizeof version_);
    } else {
        state.headerOffset = header;
        version_[0] = front[static_cast<size_t>(header) + 5];
        version_[1] = '.';
        version_[2] = front[static_cast<size_t>(header) + 7];
    }

    // A /Size is only a claim: never allocate more than the file could describe. Entries
    // that sections really list may go further, up to a bound the file size sets too.
    state.objectLimit = std::min(maxObjects, std::max<int64_t>(minObjectLimit, state.fileSize));
    std::string tail;
    if (!readTail(file, state.fileSize, tail)) {
        std::fclose(file);
        return;
    }
    const int64_t last = lastStartxref(tail);
    // Any fault of the chain sends the reading to the scan of the whole file; what the
    // sections already read stays.
    bool mended = headless;
    bool damaged = last < 0 || headless;
    const int64_t offset =
        last < 0 ? -1
                 : state.position(readNumber(tail.data() + last + 9, tail.data() + tail.size()));
    sizeFromTail(state, tail);
    if (!damaged && !readSectionChain(state, offset, mended)) damaged = true;
    path_ = path;
    fileSize_ = state.fileSize;
    objectLimit_ = state.objectLimit;
    if (!damaged && !holdsObject(file, rootObject_)) damaged = true;
    if (damaged) {
        if (repairFromScan(file)) mended = true;
    }
    if (mended) noteRepaired();
    std::fclose(file);
}

void C_pdfXrefTable::sizeFromTail(S_readState& state, const std::string& tail) {
    const int64_t sizeLimit =
        std::min(state.objectLimit, std::max<int64_t>(minSizeLimit, state.fileSize / 2));
    const size_t window = std::min(trailerWindow, tail.size());
    if (findBytes("trailer", tail.data(), window) < 0) return;
    const int64_t size = findBytes("/Size", tail.data(), window);
    if (size < 0) return;
    int64_t n = readNumber(tail.data() + size + 5, tail.data() + window);
    n = std::clamp<int64_t>(n, 0, sizeLimit);
    // Without the memory the table starts smaller and grows with the sections.
    (void)resizeEntries(state, n);
}

bool C_pdfXrefTable::readSectionChain(S_readState& state, int64_t offset, bool& mended) {
    // Each section is read once: an offset met again means the /Prev chain loops.
    std::unordered_set<int64_t> visited;
    std::string probe;
    while (offset >= 0) {
        if (offset >= state.fileSize || state.section >= maxSections ||
            !visited.insert(offset).second)
            return false;
        ++state.section;
        size_t i = probeSection(state.file, offset, probe);
        const size_t got = probe.size();
        const bool classic = got - i >= 4 && std::memcmp(probe.data() + i, "xref", 4) == 0;
        if (!classic && !holdsObjectHeader(probe.data() + i, got - i, 0)) {
            // A writer that miscounted by a few bytes.
            const int64_t near = findSectionNear(state.file, state.fileSize, offset);
            if (near < 0 || !visited.insert(near).second) return false;
            mended = true;
            offset = near;
            i = probeSection(state.file, offset, probe);
        }
        int64_t next = -1;
        const bool read = i < probe.size() && probe[i] == 'x'
                              ? readClassicSection(state, offset, next)
                              : readStreamSection(state, offset, next, false);
        if (!read) return false;
        offset = next;
    }
    return true;
}

namespace {
// The value of `count` decimal digits at p; false when a byte is no digit.
bool fixedDigits(const char* p, int count, int64_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
}  // namespace

namespace {

// The trailer dictionary after the entries, from `from`: its "<<" at `open`, its end at
// `limit`, which is "startxref" or, without it (damage), the dictionary's end. False when
// no dictionary follows.
bool findTrailer(C_sectionReader& in, size_t from, int64_t& open, int64_t& limit) {
    open = -1;
    limit = -1;
    for (;;) {
        if (open < 0) open = findFrom("<<", in, from);
        if (open >= 0) {
            limit = findFrom("startxref", in, static_cast<size_t>(open));
            if (limit >= 0) break;
            int64_t close = dictionaryEnd(in.begin() + open + 2, in.end());
            if (close >= 0) {
                limit = open + 2 + close + 1;
                break;
            }
        }
        if (!in.grow()) break;
    }
    if (open < 0) return false;
    if (limit < 0) limit = static_cast<int64_t>(in.size());
    return true;
}

}  // namespace

void C_pdfXrefTable::fillClassicEntry(S_readState& state, int64_t n, const char* entry) {
    if (!reserve(state, n)) return;
    S_xrefEntry& e = entries_[static_cast<size_t>(n)];
    // A newer section filled it; a compressed entry has offset 0 but is filled too.
    if (e.offset != 0 || (e.type == 'n' && e.objectStream != 0)) return;
    // Entries as the format writes them, all digits, are read without the general
    // number reader; what that reader makes of any other bytes stays.
    int64_t value = 0;
    if (!fixedDigits(entry, 10, value)) value = readNumber(entry, entry + 10);
    e.type = entry[17];
    e.offset = std::max<int64_t>(value, 0);
    if (e.type == 'n' && e.offset > 0) e.offset = state.position(e.offset);
    if (!fixedDigits(entry + 11, 5, value)) value = readNumber(entry + 11, entry + 16);
    e.generation = static_cast<int32_t>(std::clamp<int64_t>(value, 0, 65535));
    e.objectStream = 0;
    state.filledBy[static_cast<size_t>(n)] = state.section;
}

bool C_pdfXrefTable::readClassicSection(S_readState& state, int64_t offset, int64_t& next) {
    next = -1;
    C_sectionReader in(state.file, offset, state.fileSize);
    in.ensure(sectionBufferSize);
    size_t pos = 0;
    while (pos < in.size() && isWhite(in.at(pos))) ++pos;
    if (pos + 4 > in.size() || std::memcmp(in.begin() + pos, "xref", 4) != 0) return false;
    pos += 4;

    // Subsections until the "trailer" keyword. Anything between them that is neither a
    // digit nor the keyword is passed over: a table is read byte by byte rather than by
    // tokens, so that one damaged by stray bytes is read as far as it goes.
    for (;;) {
        while (in.ensure(pos + 1) > pos && !isDigit(in.at(pos)) && in.at(pos) != 't') ++pos;
        if (pos >= in.size()) return false;  // the file ends before the trailer
        if (in.at(pos) == 't') break;
        in.ensure(pos + 64);
        const char* p = in.begin() + pos;
        int64_t first = readNumber(p, in.end());
        // Numbers beyond the table's bound are refused entry by entry, without overflow.
        if (first > state.objectLimit) first = state.objectLimit;
        while (pos < in.size() && isDigit(in.at(pos))) ++pos;
        while (pos < in.size() && isWhite(in.at(pos)) && in.at(pos) != '\n' && in.at(pos) != '\r')
            ++pos;
        if (pos >= in.size() || !isDigit(in.at(pos))) return false;
        int64_t number = readNumber(in.begin() + pos, in.end());
        while (pos < in.size() && isDigit(in.at(pos))) ++pos;
        if (number > 0) {
            while (in.ensure(pos + 1) > pos && !isDigit(in.at(pos))) ++pos;
        }
        // Entries are 20 bytes each; claim no more than the rest of the file holds.
        int64_t room = (state.fileSize - offset - static_cast<int64_t>(pos)) / 20 + 1;
        number = std::min(number, std::max<int64_t>(room, 0));
        if (number > 0) in.ensure(pos + static_cast<size_t>(number) * 20);
        for (int64_t k = 0; k < number; ++k, pos += 20) {
            if (pos + 18 > in.size()) return false;  // the file ends inside the entries
            fillClassicEntry(state, first + k, in.begin() + pos);
        }
    }

    int64_t open = -1;
    int64_t limit = -1;
    if (!findTrailer(in, pos, open, limit)) return false;
    const char* text = in.begin() + open + 2;
    const size_t length = static_cast<size_t>(std::max<int64_t>(limit - open - 2, 0));
    const char* textEnd = text + length;

    // Keys are looked for outside strings: an /ID written as a literal string holds any bytes.
    int64_t hit;
    if (rootObject_ == 0 && (hit = findOutsideStrings("/Root", text, length)) >= 0)
        rootObject_ = objectNumberOf(text + hit + 5, textEnd);
    if (infoObject_ == 0 && (hit = findOutsideStrings("/Info", text, length)) >= 0)
        infoObject_ = objectNumberOf(text + hit + 5, textEnd);
    // The newest section that names an encryption decides it, even when it cannot be read.
    if (!encryptDeclared_ && (hit = findOutsideStrings("/Encrypt", text, length)) >= 0)
        encryptDeclared_ =
            readEncryptValue(text + hit + 8, textEnd, encryptObject_, encryptDictionary_);
    if (fileId[0].length() == 0 && (hit = findOutsideStrings("/ID", text, length)) >= 0)
        readFileId(fileId[0], text + hit + 3, textEnd, in.end());

    // A hybrid file: the stream holds the objects that the table lists as free.
    if ((hit = findOutsideStrings("/XRefStm", text, length)) >= 0) {
        int64_t stream = state.position(readNumber(text + hit + 8, textEnd));
        int64_t ignored = -1;
        // A stream that cannot be read leaves the classic entries as they are; one whose
        // data cannot be decoded is damage.
        if (stream > 0 && stream < state.fileSize &&
            !readStreamSection(state, stream, ignored, true) && state.undecodable)
            return false;
    }
    if ((hit = findOutsideStrings("/Prev", text, length)) >= 0)
        next = state.position(readNumber(text + hit + 5, textEnd));
    return true;
}

namespace {

// The field widths of a stream section's entries from its /W: false when they are no
// three widths of 0 to 8 bytes, or all 0.
bool readEntryWidths(const C_pdfObject& object, int widths[3]) {
    const std::string* wValue = object.getValue(keyW);
    if (wValue == nullptr) return false;
    const std::vector<int64_t> w = numbersOf(*wValue, 3);
    if (w.size() < 3) return false;
    for (int64_t width : w)
        if (width < 0 || width > 8) return false;
    for (size_t k = 0; k < 3; ++k) widths[k] = static_cast<int>(w[k]);
    return widths[0] + widths[1] + widths[2] != 0;
}

}  // namespace

bool C_pdfXrefTable::readStreamSection(S_readState& state, int64_t offset, int64_t& next,
                                       bool hybrid) {
    next = -1;
    std::string text;
    // Many sections that lack "endobj" must not each read to the file end: the bound
    // keeps later reads from looking past where an earlier search met the end.
    if (!readObjectAt(state.file, offset, text, &unterminatedFrom_)) return false;
    const size_t end = text.size();
    C_pdfObject object(text.data(), end, trailerKeys, true);
    if (!object.wellFormed()) return false;
    if (object.lengthIsReference() && object.streamStart() >= 0) {
        // The length object may not be known yet: the stream ends at "endstream". The
        // entries are decoded byte for byte, so the line end before it is no data.
        const int64_t length = measureStreamData(
            text.data(), end, static_cast<size_t>(object.streamStart()), -1, endOfLine::dropped);
        if (length >= 0) object.takeStream(text.data(), end, static_cast<size_t>(length));
    }

    const std::string* sizeValue = object.getValue(keySize);
    int64_t size =
        sizeValue ? std::max<int64_t>(
                        readNumber(sizeValue->data(), sizeValue->data() + sizeValue->size()), 0)
                  : -1;
    if (count() == 0 && size > 0) {
        int64_t n = std::min(
            size, std::min(state.objectLimit, std::max<int64_t>(minSizeLimit, state.fileSize / 2)));
        // Without the memory the table grows entry by entry instead.
        (void)resizeEntries(state, n);
    }

    int widths[3] = {0, 0, 0};
    if (!readEntryWidths(object, widths)) return false;
    std::string data;
    // Entries that cannot be decoded leave the section unread: the older sections below
    // it hold stale entries.
    if (object.decodeStream(data) != filterResult::decoded) {
        state.undecodable = true;
        return false;
    }
    const size_t entryCount = data.size() / static_cast<size_t>(widths[0] + widths[1] + widths[2]);
    std::vector<int64_t> index;
    if (const std::string* indexValue = object.getValue(keyIndex))
        index = numbersOf(*indexValue, 2 * (entryCount + 1));
    else
        index = {0, size >= 0 ? size : count()};
    fillStreamEntries(state, data, widths, index, hybrid);

    if (hybrid) return true;  // the classic trailer names the catalog and the next section
    auto numberOf = [&](int32_t id) -> int32_t {
        const std::string* v = object.getValue(id);
        return v ? objectNumberOf(v->data(), v->data() + v->size()) : 0;
    };
    if (rootObject_ == 0) rootObject_ = numberOf(keyRoot);
    if (infoObject_ == 0) infoObject_ = numberOf(keyInfo);
    if (!encryptDeclared_) {
        if (const std::string* v = object.getValue(keyEncrypt))
            encryptDeclared_ = readEncryptValue(v->data(), v->data() + v->size(), encryptObject_,
                                                encryptDictionary_);
    }
    if (fileId[0].length() == 0) {
        if (const std::string* id = object.getValue(keyID))
            readFileId(fileId[0], id->data(), id->data() + id->size(), id->data() + id->size());
    }
    if (const std::string* prev = object.getValue(keyPrev))
        next = state.position(readNumber(prev->data(), prev->data() + prev->size()));
    return true;
}

void C_pdfXrefTable::fillStreamEntries(S_readState& state, const std::string& data,
                                       const int widths[3], const std::vector<int64_t>& index,
                                       bool hybrid) {
    const int w1 = widths[0], w2 = widths[1];
    const size_t entryWidth = static_cast<size_t>(widths[0] + widths[1] + widths[2]);
    const size_t entryCount = data.size() / entryWidth;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
    size_t walked = 0;
    for (size_t s = 0; s + 1 < index.size() && walked < entryCount; s += 2) {
        int64_t first = index[s];
        if (first < 0 || first > state.objectLimit) first = state.objectLimit;
        int64_t number = std::min<int64_t>(index[s + 1], static_cast<int64_t>(entryCount - walked));
        for (int64_t k = 0; k < number; ++k, ++walked) {
            const unsigned char* p = bytes + walked * entryWidth;
            int64_t n = first + k;
            if (!reserve(state, n)) continue;
            S_xrefEntry& e = entries_[static_cast<size_t>(n)];
            uint64_t type = w1 == 0 ? 1 : fieldValue(p, w1);
            uint64_t field2 = fieldValue(p + w1, w2);
            bool replaceable = e.type == 0;
            // The classic section that names this stream lists its objects as free.
            if (hybrid && e.type == 'f' &&
                state.filledBy[static_cast<size_t>(n)] == state.section && (type == 1 || type == 2))
                replaceable = true;
            if (!replaceable) continue;
            if (type == 0) {
                e.offset = 0;
                e.type = 'f';
                e.objectStream = 0;
            } else if (type == 1 &&
                       field2 <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                e.offset = state.position(static_cast<int64_t>(field2));
                e.type = 'n';
                e.objectStream = 0;
            } else if (type == 2 && field2 > 0 &&
                       field2 <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                e.offset = 0;
                e.type = 'n';
                e.objectStream = static_cast<int32_t>(field2);
            } else {
                continue;  // an unknown type leaves the entry unfilled
            }
            e.generation = 0;
            state.filledBy[static_cast<size_t>(n)] = state.section;
        }
    }
}

// ---------------------------------------------------------------------------
// Repair

bool C_pdfXrefTable::holdsObject(FILE* file, int32_t n) const {
    const S_xrefEntry* e = entry(n);
    if (n <= 0 || e == nullptr || e->type != 'n') return false;
    if (e->objectStream != 0) {
        const S_xrefEntry* stream = entry(e->objectStream);
        return stream != nullptr && stream->type == 'n' && stream->objectStream == 0 &&
               objectHeaderAt(file, fileSize_, stream->offset, e->objectStream);
    }
    return objectHeaderAt(file, fileSize_, e->offset, n);
}

bool C_pdfXrefTable::growTo(int64_t n) {
    if (n <= count()) return true;
    if (n > objectLimit_) return false;
    try {
        entries_.resize(static_cast<size_t>(n));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void C_pdfXrefTable::noteRepaired(int32_t object, int64_t offset) {
    if (announced_) return;
    announced_ = true;
    diagnostics().warning(S_where{path_, object, offset},
                          "damaged cross-reference data repaired: %s\r\n",
                          platform::consoleFileName(path_).c_str());
}

bool C_pdfXrefTable::repairFromScan(FILE* file) {
    if (scanned_ || file == nullptr) return false;
    scanned_ = true;
    S_fileScan scan;
    if (!scanFile(file, fileSize_, scan)) return false;

    // What the sections gave and the file confirms is kept: 1 kept, 2 defined by the scan.
    // A free entry confirms nothing: sections that were read wrong (a stream decoded
    // from the wrong byte, say) list every object as free, so the file's own objects win.
    std::vector<char> state;
    try {
        state.assign(entries_.size(), 0);
        // Whether each object stream that entries name is an object at its offset.
        std::unordered_map<int32_t, bool> streams;
        auto streamHolds = [&](int32_t stream) {
            auto known = streams.find(stream);
            if (known != streams.end()) return known->second;
            const S_xrefEntry* s = entry(stream);
            const bool holds = s != nullptr && s->type == 'n' && s->objectStream == 0 &&
                               s->offset > 0 && objectHeaderAt(file, fileSize_, s->offset, stream);
            streams.emplace(stream, holds);
            return holds;
        };
        for (size_t n = 0; n < entries_.size(); ++n) {
            const S_xrefEntry& e = entries_[n];
            if (e.type != 'n') continue;
            if (e.objectStream != 0 ? streamHolds(e.objectStream)
                                    : e.offset > 0 && objectHeaderAt(file, fileSize_, e.offset,
                                                                     static_cast<int32_t>(n)))
                state[n] = 1;
        }
        const int64_t terminated = lastEndobj(file, fileSize_);
        for (const S_scannedObject& o : scan.objects) {
            if (!growTo(static_cast<int64_t>(o.number) + 1)) continue;
            const size_t n = static_cast<size_t>(o.number);
            if (state.size() < entries_.size()) state.resize(entries_.size(), 0);
            if (state[n] == 1) continue;
            // A newer definition cut off by the end of the file cannot be read: the older
            // one stays.
            if (state[n] == 2 && o.offset > terminated) continue;
            S_xrefEntry& e = entries_[n];
            // The last definition in the file wins.
            e.offset = o.offset;
            e.generation = o.generation;
            e.type = 'n';
            e.objectStream = 0;
            ++e.definition;
            e.checked = true;
            state[n] = 2;
        }
        std::vector<int32_t> members;
        for (int32_t stream : scan.objectStreams) {
            const S_xrefEntry* s = entry(stream);
            if (s == nullptr || s->type != 'n' || s->objectStream != 0) continue;
            const int64_t streamOffset = s->offset;
            if (!objectStreamMembers(file, fileSize_, streamOffset, objectLimit_, members))
                continue;
            for (int32_t m : members) {
                if (!growTo(static_cast<int64_t>(m) + 1)) continue;
                if (state.size() < entries_.size()) state.resize(entries_.size(), 0);
                const size_t n = static_cast<size_t>(m);
                // Here too the last definition wins: a plain object before the stream is
                // the one an update replaced.
                if (state[n] == 1 || (state[n] == 2 && entries_[n].offset > streamOffset)) continue;
                S_xrefEntry& e = entries_[n];
                e.offset = 0;
                e.generation = 0;
                e.type = 'n';
                e.objectStream = stream;
                ++e.definition;
            }
        }
    } catch (const std::exception&) {
        return false;  // without the memory, the entries found so far stay
    }
    if (!entries_.empty() && entries_[0].type == 0) {
        entries_[0].type = 'f';
        entries_[0].generation = 65535;
    }
    if (!holdsObject(file, rootObject_)) {
        if (scan.root != 0 && holdsObject(file, scan.root)) {
            rootObject_ = scan.root;
            if (infoObject_ == 0) infoObject_ = scan.info;
            if (encryptObject_ == 0) encryptObject_ = scan.encrypt;
            if (fileId[0].length() == 0 && scan.hasId) fileId[0] = scan.id;
        } else {
            for (auto it = scan.catalogs.rbegin(); it != scan.catalogs.rend(); ++it) {
                if (holdsObject(file, *it)) {
                    rootObject_ = *it;
                    break;
                }
            }
        }
    }
    return true;
}

const S_xrefEntry* C_pdfXrefTable::checkedEntry(FILE* file, int32_t n) {
    if (file == nullptr || n <= 0 || n >= count()) return entry(n);
    S_xrefEntry& e = entries_[static_cast<size_t>(n)];
    if (e.checked || e.type != 'n') return &e;
    e.checked = true;
    if (e.objectStream != 0) {
        const int32_t stream = e.objectStream;
        (void)checkedEntry(file, stream);
        return entry(n);
    }
    if (objectHeaderAt(file, fileSize_, e.offset, n)) return &e;
    const int64_t near = findObjectNear(file, fileSize_, e.offset, n);
    if (near >= 0) {
        const int64_t listed = e.offset;
        e.offset = near;
        noteRepaired(n, listed);
        return &e;
    }
    if (repairFromScan(file)) noteRepaired();
    return entry(n);
}

void C_pdfXrefTable::noteHeaderSeen(int32_t n) {
    if (n > 0 && n < count()) entries_[static_cast<size_t>(n)].checked = true;
}

bool C_pdfXrefTable::repairAfterFailure(FILE* file) {
    if (!repairFromScan(file)) return false;
    noteRepaired();
    return true;
}

}  // namespace colvane
