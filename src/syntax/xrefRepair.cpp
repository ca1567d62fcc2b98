// Repair of damaged cross-reference data.
#include "syntax/xrefRepair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/fileio.h"
#include "syntax/objectReader.h"
#include "syntax/pdfObject.h"
#include "syntax/streamExtent.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// "N G obj" written with the widest numbers and some blanks fits in this.
constexpr size_t headerProbe = 48;
constexpr size_t scanBlock = size_t{1} << 20;
// A dictionary is looked at this far: stream dictionaries are small, and a larger one
// only costs its data being scanned for objects too.
constexpr size_t dictionaryReach = 16384;
// Bytes kept before the scan position, for the object number in front of "obj".
constexpr size_t lookBehind = 64;
constexpr size_t endstreamLength = 9;

// file[offset, offset + n) as far as the file goes.
std::string readBytes(FILE* file, int64_t fileSize, int64_t offset, size_t n) {
    std::string bytes;
    if (file == nullptr || offset < 0 || offset >= fileSize) return bytes;
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), fileSize - offset));
    if (!tryResize(bytes, n) ||
        platform::seekFile(file, static_cast<int64_t>(offset), SEEK_SET) != 0) {
        bytes.clear();
        return bytes;
    }
    bytes.resize(std::fread(&bytes[0], 1, n, file));
    return bytes;
}

// The nearest offset in [from, to) of the file for which `accept(text, length, i)` holds
// at a token start, or -1.
template <typename Accept>
int64_t nearest(FILE* file, int64_t fileSize, int64_t offset, Accept accept) {
    const int64_t from = std::max<int64_t>(0, offset - repairWindow);
    const int64_t to = std::min(fileSize, offset + repairWindow + 1);
    if (from >= to) return -1;
    // One byte more in front, to tell whether the first candidate starts a token.
    const int64_t read = from > 0 ? from - 1 : 0;
    const std::string bytes =
        readBytes(file, fileSize, read, static_cast<size_t>(to - read) + headerProbe);
    int64_t best = -1;
    for (size_t i = static_cast<size_t>(from - read);
         i < bytes.size() && read + static_cast<int64_t>(i) < to; ++i) {
        if (i > 0 && isRegular(static_cast<unsigned char>(bytes[i - 1]))) continue;
        if (!accept(bytes.data() + i, bytes.size() - i)) continue;
        const int64_t at = read + static_cast<int64_t>(i);
        if (best < 0 || std::llabs(at - offset) < std::llabs(best - offset)) best = at;
    }
    return best;
}

// Object number of a reference value at text[at, end), or 0.
int32_t referenceAt(const char* text, size_t at, size_t end) {
    int64_t n = 0;
    const size_t after = readUnsigned(text, skipWhite(text, at, end), end, n);
    return after != 0 && n > 0 ? static_cast<int32_t>(n) : 0;
}

// The keys a trailer (or a cross-reference stream's dictionary) names, from its body
// text[begin, end). Only a dictionary naming a /Root replaces what an earlier one gave.
void takeTrailer(const char* text, size_t begin, size_t end, S_fileScan& scan) {
    const int64_t root = findDictionaryKey(text, begin, end, "/Root");
    if (root < 0) return;
    const int32_t number = referenceAt(text, static_cast<size_t>(root) + 5, end);
    if (number == 0) return;
    scan.root = number;
    const int64_t info = findDictionaryKey(text, begin, end, "/Info");
    scan.info = info >= 0 ? referenceAt(text, static_cast<size_t>(info) + 5, end) : 0;
    const int64_t encrypt = findDictionaryKey(text, begin, end, "/Encrypt");
    scan.encrypt = encrypt >= 0 ? referenceAt(text, static_cast<size_t>(encrypt) + 8, end) : 0;
    scan.id = pdfString();
    scan.hasId = false;
    const int64_t id = findDictionaryKey(text, begin, end, "/ID");
    if (id >= 0) {
        for (size_t p = static_cast<size_t>(id) + 3; p < end; ++p) {
            if (text[p] == '<' || text[p] == '(') {
                scan.id.parse(text + p, text + end);
                scan.hasId = true;
                break;
            }
        }
    }
}

// The blocks of a file under scan: file[base, base + bytes.size()).
class C_scanWindow {
  public:
    C_scanWindow(FILE* file, int64_t fileSize) : file_(file), fileSize_(fileSize) {}
    // Holds `reach` bytes from pos on (as far as the file goes) and lookBehind before it.
    bool cover(int64_t pos, size_t reach) {
        if (covers(pos, reach)) return true;
        base_ = std::max<int64_t>(0, pos - static_cast<int64_t>(lookBehind));
        bytes_ = readBytes(file_, fileSize_, base_, scanBlock + reach + lookBehind);
        // A file that has become shorter than it was measured ends the scan where it ends.
        return covers(pos, reach);
    }
    int64_t base() const { return base_; }
    int64_t end() const { return base_ + static_cast<int64_t>(bytes_.size()); }
    const char* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

  private:
    bool covers(int64_t pos, size_t reach) const {
        if (pos < base_ || pos > end()) return false;
        return end() >= fileSize_ || pos + static_cast<int64_t>(reach) <= end();
    }

    FILE* file_;
    int64_t fileSize_;
    int64_t base_ = 0;
    std::string bytes_;
};

// What earlier searches for "endstream" found, so that many streams without a right
// /Length cost one pass over the file together.
struct S_endstreamMemo {
    int64_t found = -1;     // the last keyword found
    int64_t noneFrom = -1;  // no keyword starts at or after this
};

// The next "endstream" at or after pos, or -1; the window moves along.
int64_t findEndstream(C_scanWindow& window, int64_t pos, int64_t fileSize, S_endstreamMemo& memo) {
    if (memo.noneFrom >= 0 && pos >= memo.noneFrom) return -1;
    if (memo.found >= pos) return memo.found;
    const int64_t start = pos;
    const int64_t hit = [&]() -> int64_t {
        while (pos < fileSize) {
            if (!window.cover(pos, endstreamLength)) return -1;
            const size_t from = static_cast<size_t>(pos - window.base());
            const int64_t hit = findBytes("endstream", window.data() + from, window.size() - from);
            if (hit >= 0) return pos + hit;
            if (window.end() >= fileSize) return -1;
            // The keyword may straddle the block end.
            pos = std::max(pos + 1, window.end() - static_cast<int64_t>(endstreamLength));
            window.cover(pos, scanBlock);
        }
        return -1;
    }();
    if (hit >= 0)
        memo.found = hit;
    else
        memo.noneFrom = start;
    return hit;
}

// At text[i] (the "o" of "obj"), the start of "N G obj" in text[low, i), or -1; the
// numbers are returned. Stepped backwards from the keyword that the scan searched for,
// a few blanks and digits at most: the bytes before them are any object's data.
int64_t headerBefore(const char* text, size_t i, bool fromFileStart, int64_t& number,
                     int64_t& gen) {
    const size_t low = 0;
    size_t j = i;
    size_t blanks = 0;
    while (j > low && isWhite(static_cast<unsigned char>(text[j - 1])) && blanks < 8) --j, ++blanks;
    if (blanks == 0) return -1;
    const size_t genEnd = j;
    while (j > low && isDigit(static_cast<unsigned char>(text[j - 1])) && genEnd - j < 6) --j;
    if (j == genEnd) return -1;
    const size_t genStart = j;
    blanks = 0;
    while (j > low && isWhite(static_cast<unsigned char>(text[j - 1])) && blanks < 8) --j, ++blanks;
    if (blanks == 0) return -1;
    const size_t numberEnd = j;
    while (j > low && isDigit(static_cast<unsigned char>(text[j - 1])) && numberEnd - j < 11) --j;
    if (j == numberEnd) return -1;
    if (j > low && isRegular(static_cast<unsigned char>(text[j - 1]))) return -1;
    if (j == low && !fromFileStart) return -1;  // the number may start before the bytes held
    if (readUnsigned(text, j, numberEnd, number) == 0 || number <= 0) return -1;
    if (readUnsigned(text, genStart, genEnd, gen) == 0 || gen > 65535) return -1;
    return static_cast<int64_t>(j);
}

}  // namespace

bool holdsObjectHeader(const char* text, size_t length, int32_t number) {
    size_t i = skipWhite(text, 0, length);
    int64_t n = 0;
    int64_t g = 0;
    size_t after = readUnsigned(text, i, length, n);
    if (after == 0 || (number != 0 && n != number) || n <= 0) return false;
    i = skipWhite(text, after, length);
    if (i == after) return false;
    after = readUnsigned(text, i, length, g);
    if (after == 0 || g > 65535) return false;
    i = skipWhite(text, after, length);
    if (i == after || i + 3 > length || std::memcmp(text + i, "obj", 3) != 0) return false;
    return i + 3 == length || !isRegular(static_cast<unsigned char>(text[i + 3]));
}

bool objectHeaderAt(FILE* file, int64_t fileSize, int64_t offset, int32_t number) {
    const std::string bytes = readBytes(file, fileSize, offset, headerProbe);
    return holdsObjectHeader(bytes.data(), bytes.size(), number);
}

int64_t findObjectNear(FILE* file, int64_t fileSize, int64_t offset, int32_t number) {
    return nearest(file, fileSize, offset, [number](const char* text, size_t length) {
        return isDigit(static_cast<unsigned char>(*text)) &&
               holdsObjectHeader(text, std::min(length, headerProbe), number);
    });
}

int64_t findSectionNear(FILE* file, int64_t fileSize, int64_t offset) {
    return nearest(file, fileSize, offset, [](const char* text, size_t length) {
        if (length >= 4 && std::memcmp(text, "xref", 4) == 0)
            return length == 4 || !isRegular(static_cast<unsigned char>(text[4]));
        return isDigit(static_cast<unsigned char>(*text)) &&
               holdsObjectHeader(text, std::min(length, headerProbe), 0);
    });
}

namespace {

// An "obj" keyword at text[i], ending its token.
bool objKeywordAt(const char* text, size_t i, size_t size) {
    return text[i] == 'o' && i + 3 <= size && text[i + 1] == 'b' && text[i + 2] == 'j' &&
           (i + 3 == size || !isRegular(static_cast<unsigned char>(text[i + 3])));
}

// A "trailer" keyword at text[i], a token of its own.
bool trailerKeywordAt(const char* text, size_t i, size_t size) {
    return text[i] == 't' && i + 7 <= size && std::memcmp(text + i, "trailer", 7) == 0 &&
           (i == 0 || !isRegular(static_cast<unsigned char>(text[i - 1]))) &&
           (i + 7 == size || !isRegular(static_cast<unsigned char>(text[i + 7])));
}

// The /Length of a stream dictionary with body text[begin, end) when it is a direct
// number, else -1: a reference is not resolved here, "endstream" decides.
int64_t directLength(const char* text, size_t begin, size_t end) {
    const int64_t key = findDictionaryKey(text, begin, end, "/Length");
    if (key < 0) return -1;
    const size_t p = skipWhite(text, static_cast<size_t>(key) + 7, end);
    int64_t value = 0;
    const size_t q = readIntegerToken(text, p, end, value);
    int64_t ignored = 0;
    const size_t r = q != 0 ? skipWhite(text, q, end) : 0;
    const bool reference = q != 0 && r > q && readUnsigned(text, r, end, ignored) != 0;
    return q != 0 && !reference && value >= 0 ? value : -1;
}

// The pass of scanFile over the file's blocks, keyword by keyword.
class C_fileScanner {
  public:
    C_fileScanner(FILE* file, int64_t fileSize, S_fileScan& scan)
        : file_(file), fileSize_(fileSize), window_(file, fileSize), scan_(scan) {}
    bool run();

  private:
    size_t dictionaryLimit(size_t from, size_t limit);
    // At the "obj" at window offset i: the object it ends, when a header ends there, and
    // its dictionary and stream; where the scan goes on, -1 when no object is there.
    int64_t takeObject(size_t i, int64_t pos);
    // Past the stream data that start at file offset dataStart.
    int64_t passStream(const char* text, size_t bodyBegin, size_t bodyEnd, int64_t dataStart);
    // At the "trailer" at window offset i: its dictionary taken; where the scan goes on.
    int64_t takeTrailerAt(size_t i);

    FILE* file_;
    int64_t fileSize_;
    C_scanWindow window_;
    S_fileScan& scan_;
    S_endstreamMemo memo_;
    // The next "obj" in the window: no dictionary runs past it, so that a run of
    // unclosed dictionaries is looked through once, not once for each.
    int64_t nextObj_ = -1;
};

size_t C_fileScanner::dictionaryLimit(size_t from, size_t limit) {
    const char* text = window_.data();
    const int64_t here = window_.base() + static_cast<int64_t>(from);
    if (nextObj_ < here) {
        const int64_t hit = findBytes("obj", text + from, window_.size() - from);
        nextObj_ = hit >= 0 ? here + hit : window_.end();
    }
    return std::min(limit, static_cast<size_t>(std::max<int64_t>(nextObj_ - window_.base(), 0)));
}

int64_t C_fileScanner::takeObject(size_t i, int64_t pos) {
    const char* text = window_.data();
    const size_t size = window_.size();
    int64_t number = 0;
    int64_t gen = 0;
    const int64_t start = headerBefore(text, i, window_.base() == 0, number, gen);
    if (start < 0 || window_.base() + start < pos - static_cast<int64_t>(lookBehind)) return -1;
    if (number > std::numeric_limits<int32_t>::max()) return -1;
    scan_.objects.push_back(
        {static_cast<int32_t>(number), static_cast<int32_t>(gen), window_.base() + start});
    const int64_t next = window_.base() + static_cast<int64_t>(i) + 3;
    // The object's dictionary, and its stream when one follows.
    const size_t limit = dictionaryLimit(i + 3, std::min(size, i + 3 + dictionaryReach));
    const size_t open = skipWhiteAndComments(text, i + 3, limit);
    if (open + 2 > limit || text[open] != '<' || text[open + 1] != '<') return next;
    const int64_t close = dictionaryEnd(text + open + 2, text + limit);
    if (close < 0) return next;
    const size_t bodyEnd = open + 2 + static_cast<size_t>(close) - 1;
    const int64_t type = findDictionaryKey(text, open + 2, bodyEnd, "/Type");
    if (type >= 0) {
        const S_token v =
            tokenAt(text, skipWhite(text, static_cast<size_t>(type) + 5, bodyEnd), bodyEnd);
        if (tokenIs(text, v.begin, v.end, "/Catalog"))
            scan_.catalogs.push_back(static_cast<int32_t>(number));
        else if (tokenIs(text, v.begin, v.end, "/ObjStm"))
            scan_.objectStreams.push_back(static_cast<int32_t>(number));
        else if (tokenIs(text, v.begin, v.end, "/XRef"))
            takeTrailer(text, open + 2, bodyEnd, scan_);
    }
    size_t k = skipWhite(text, bodyEnd + 2, limit);
    if (k + 6 > limit || std::memcmp(text + k, "stream", 6) != 0) return next;
    k += 6;
    if (k < size && text[k] == '\r') ++k;
    if (k < size && text[k] == '\n') ++k;
    return passStream(text, open + 2, bodyEnd, window_.base() + static_cast<int64_t>(k));
}

int64_t C_fileScanner::passStream(const char* text, size_t bodyBegin, size_t bodyEnd,
                                  int64_t dataStart) {
    const int64_t length = directLength(text, bodyBegin, bodyEnd);
    if (length >= 0 && length <= fileSize_ - dataStart) {
        const std::string tail = readBytes(file_, fileSize_, dataStart + length, headerProbe);
        if (endstreamFollows(tail.data(), tail.size(), 0))
            return dataStart + length + static_cast<int64_t>(endstreamLength);
    }
    const int64_t end = findEndstream(window_, dataStart, fileSize_, memo_);
    // Without "endstream" the data is scanned for objects like the rest.
    return end >= 0 ? end + static_cast<int64_t>(endstreamLength) : dataStart;
}

int64_t C_fileScanner::takeTrailerAt(size_t i) {
    const char* text = window_.data();
    const size_t limit = dictionaryLimit(i + 7, std::min(window_.size(), i + 7 + dictionaryReach));
    const size_t open = skipWhiteAndComments(text, i + 7, limit);
    if (open + 2 <= limit && text[open] == '<' && text[open + 1] == '<') {
        const int64_t close = dictionaryEnd(text + open + 2, text + limit);
        if (close >= 0)
            takeTrailer(text, open + 2, open + 2 + static_cast<size_t>(close) - 1, scan_);
    }
    return window_.base() + static_cast<int64_t>(i) + 7;
}

bool C_fileScanner::run() {
    const size_t reach = dictionaryReach + headerProbe;
    int64_t pos = 0;
    while (pos < fileSize_) {
        if (!window_.cover(pos, reach)) return false;
        const char* text = window_.data();
        const size_t size = window_.size();
        // Bytes from here to `stop` can be judged with the reach they need in the window.
        const size_t stop = window_.end() >= fileSize_ ? size : size - reach;
        size_t i = static_cast<size_t>(pos - window_.base());
        int64_t next = -1;
        for (; i < stop; ++i) {
            if (objKeywordAt(text, i, size)) {
                next = takeObject(i, pos);
                if (next >= 0) break;
            } else if (trailerKeywordAt(text, i, size)) {
                next = takeTrailerAt(i);
                break;
            }
        }
        if (next < 0) next = window_.base() + static_cast<int64_t>(i);
        if (next <= pos && i >= stop && window_.end() >= fileSize_) break;
        pos = std::max(next, pos + 1);
    }
    return true;
}

}  // namespace

bool scanFile(FILE* file, int64_t fileSize, S_fileScan& scan) {
    scan = S_fileScan();
    if (file == nullptr || fileSize <= 0) return false;
    return C_fileScanner(file, fileSize, scan).run();
}

int64_t lastEndobj(FILE* file, int64_t fileSize) {
    constexpr size_t keyword = 6;
    // Blocks from the end overlap by the keyword's length less one, so that none is missed
    // at a boundary and the file is read about once at most.
    int64_t end = fileSize;
    while (end > 0) {
        const int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(scanBlock));
        const std::string bytes = readBytes(file, fileSize, from, static_cast<size_t>(end - from));
        if (bytes.empty()) return fileSize;
        int64_t last = -1;
        for (size_t at = 0; at < bytes.size();) {
            const int64_t hit = findBytes("endobj", bytes.data() + at, bytes.size() - at);
            if (hit < 0) break;
            last = static_cast<int64_t>(at) + hit;
            at = static_cast<size_t>(last) + keyword;
        }
        if (last >= 0) return from + last;
        if (from == 0) break;
        end = from + static_cast<int64_t>(keyword) - 1;
    }
    return -1;
}

bool objectStreamMembers(FILE* file, int64_t fileSize, int64_t offset, int64_t memberLimit,
                         std::vector<int32_t>& members) {
    members.clear();
    std::string text;
    if (offset < 0 || offset >= fileSize || !readObjectAt(file, offset, text)) return false;
    C_pdfObject object(text.data(), text.size(), streamKeys, true);
    if (!object.wellFormed() || object.streamStart() < 0) return false;
    const int64_t declared = object.lengthIsReference() ? -1 : object.declaredLength();
    const int64_t length =
        measureStreamData(text.data(), text.size(), static_cast<size_t>(object.streamStart()),
                          declared, endOfLine::keptAsData);
    if (length < 0) return false;
    object.takeStream(text.data(), text.size(), static_cast<size_t>(length));
    const std::string data = object.getStreamData(true);
    const std::string* firstValue = object.getValue(keyFirst);
    if (firstValue == nullptr) return false;
    const int64_t first = readNumber(firstValue->data(), firstValue->data() + firstValue->size());
    int64_t limit = memberLimit;
    if (const std::string* n = object.getValue(keyN))
        limit = std::min(limit, std::max<int64_t>(0, readNumber(n->data(), n->data() + n->size())));
    std::vector<S_streamMember> listed;
    if (!readObjectStreamHeader(data, first, limit, listed)) return false;
    for (const S_streamMember& m : listed) members.push_back(m.number);
    return true;
}

}  // namespace colvane
