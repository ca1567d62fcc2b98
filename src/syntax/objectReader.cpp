// Reading objects from a file and the headers of object streams.
#include "syntax/objectReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/fileio.h"
#include "syntax/streamExtent.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {
// An object larger than what the window gave is read on in pieces from this size on.
constexpr size_t firstDirectRead = 64 * 1024;
// Files read now and then (an output read back, a table being rebuilt) get a window of
// this size for each object: objects read back are mostly small dictionaries.
constexpr size_t occasionalFirstRead = 4096;
constexpr size_t endobjLength = 6;
// "N G obj" stands at the start: the keyword is looked for no further in.
constexpr size_t objectHeaderLimit = 200;
// An object without "endobj" is followed in pieces of at least this size.
constexpr size_t unterminatedPiece = 64 * 1024;
// Bytes searched again after each piece: a keyword cut by the end of a piece is found.
constexpr size_t keywordOverlap = sizeof "startxref";

// Whether the "obj" at text[at] ends an object header "N G obj" that starts at or after
// `from`.
bool endsObjectHeader(const char* text, size_t from, size_t at, size_t size) {
    if (at + 3 < size && isRegular(static_cast<unsigned char>(text[at + 3]))) return false;
    size_t i = at;
    auto whiteBefore = [&] {
        const size_t stop = i;
        while (i > from && isWhite(static_cast<unsigned char>(text[i - 1]))) --i;
        return i < stop;
    };
    auto digitsBefore = [&] {
        const size_t stop = i;
        while (i > from && isDigit(static_cast<unsigned char>(text[i - 1]))) --i;
        return i < stop;
    };
    if (!whiteBefore() || !digitsBefore() || !whiteBefore() || !digitsBefore()) return false;
    return i == from || !isRegular(static_cast<unsigned char>(text[i - 1]));
}

// Where an object without "endobj" ends in text[lower, size), searching from `from`:
// after the first "endstream", or where the next header, "xref" (or "startxref") or
// "trailer" starts; -1 when none of them is there.
int64_t unterminatedEnd(const char* text, size_t lower, size_t from, size_t size) {
    int64_t cut = -1;
    auto take = [&cut](size_t at) {
        if (cut < 0 || static_cast<int64_t>(at) < cut) cut = static_cast<int64_t>(at);
    };
    const char* base = text + from;
    const size_t length = size - from;
    int64_t hit = findBytes("endstream", base, length);
    if (hit >= 0) take(from + static_cast<size_t>(hit) + 9);
    hit = findBytes("trailer", base, length);
    if (hit >= 0) take(from + static_cast<size_t>(hit));
    hit = findBytes("xref", base, length);
    if (hit >= 0) {
        size_t at = from + static_cast<size_t>(hit);
        if (at >= lower + 5 && std::memcmp(text + at - 5, "start", 5) == 0) at -= 5;
        take(at);
    }
    for (size_t at = from; at < size;) {
        hit = findBytes("obj", text + at, size - at);
        if (hit < 0) break;
        const size_t o = at + static_cast<size_t>(hit);
        if (cut >= 0 && static_cast<int64_t>(o) >= cut) break;
        if (endsObjectHeader(text, lower, o, size)) {
            // Back over the generation, the white space and the number.
            size_t i = o;
            while (i > lower && isWhite(static_cast<unsigned char>(text[i - 1]))) --i;
            while (i > lower && isDigit(static_cast<unsigned char>(text[i - 1]))) --i;
            while (i > lower && isWhite(static_cast<unsigned char>(text[i - 1]))) --i;
            while (i > lower && isDigit(static_cast<unsigned char>(text[i - 1]))) --i;
            take(i);
            break;
        }
        at = o + 3;
    }
    return cut;
}
constexpr size_t streamLength = 6;
constexpr size_t endstreamLength = 9;
// At most an end of line and a few blanks stand between a stream's data and "endstream".
constexpr size_t endstreamLead = 4;

// The /Length of the stream whose dictionary ends at text[streamAt], or -1 (no
// dictionary, no such key, or a reference that cannot be resolved). A reference is
// resolved only when the text does not end with the stream's end already.
int64_t declaredStreamLength(const char* text, size_t streamAt, size_t cut,
                             const lengthResolver* resolveLength) {
    const int64_t o = findBytes("obj", text, std::min(streamAt, objectHeaderLimit));
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    if (o < 0 ||
        !findDictionaryBody(text, static_cast<size_t>(o) + 3, streamAt, bodyBegin, bodyEnd))
        return -1;
    const int64_t key = findDictionaryKey(text, bodyBegin, bodyEnd, "/Length");
    if (key < 0) return -1;
    int64_t value = -1;
    const size_t after = readIntegerToken(
        text, skipWhite(text, static_cast<size_t>(key) + 7, bodyEnd), bodyEnd, value);
    if (after == 0 || value < 0) return -1;
    int64_t generation = 0;
    const size_t next = skipWhite(text, after, bodyEnd);
    const size_t generationEnd = next > after ? readUnsigned(text, next, bodyEnd, generation) : 0;
    if (generationEnd == 0) return value;
    const size_t r = skipWhite(text, generationEnd, bodyEnd);
    if (resolveLength == nullptr || *resolveLength == nullptr || r == generationEnd ||
        r >= bodyEnd || text[r] != 'R' || value == 0 || value > INT32_MAX)
        return -1;
    // Where "endstream" closes the text, the first "endobj" is the object's own.
    size_t k = cut;
    while (k > streamAt && isWhite(static_cast<unsigned char>(text[k - 1]))) --k;
    if (k >= streamAt + endstreamLength &&
        std::memcmp(text + k - endstreamLength, "endstream", endstreamLength) == 0)
        return -1;
    int64_t resolved = -1;
    if (!(*resolveLength)(static_cast<int32_t>(value), resolved)) return -1;
    return resolved;
}

// A stream's data may hold the bytes "endobj" (an image's, say). When the first
// "endobj" lies inside the data that the stream's /Length gives, and "endstream"
// stands where that length ends, the object runs on to the "endobj" after its data.
// Otherwise, and when that read fails, the object stays cut at the first keyword.
void takeWholeStream(C_fileWindow& window, int64_t offset, std::string& bytes, size_t limit,
                     const lengthResolver* resolveLength) {
    const size_t cut = bytes.size() - endobjLength;
    const int64_t keyword = findStreamKeyword(bytes.data(), cut);
    if (keyword < 0) return;
    size_t data = static_cast<size_t>(keyword) + streamLength;
    if (data < cut && bytes[data] == '\r') ++data;
    if (data < cut && bytes[data] == '\n') ++data;
    const int64_t length =
        declaredStreamLength(bytes.data(), static_cast<size_t>(keyword), cut, resolveLength);
    if (length < 0 || static_cast<uint64_t>(length) <= cut - std::min(cut, data)) return;
    // The length is a claim: nothing is read or allocated beyond the file's end.
    FILE* file = window.file();
    if (platform::seekFile(file, 0, SEEK_END) != 0) return;
    const int64_t fileSize = platform::tellFile(file);
    if (fileSize < 0 || length > fileSize) return;
    const int64_t dataEnd = offset + static_cast<int64_t>(data) + length;
    if (dataEnd > fileSize) return;
    const size_t end = static_cast<size_t>(dataEnd - offset);
    const size_t probeEnd = end + endstreamLead + endstreamLength;
    if (probeEnd > limit) return;
    const size_t kept = bytes.size();
    auto readTo = [&](size_t size) {
        const size_t old = bytes.size();
        if (size <= old) return true;
        if (!tryResize(bytes, size)) return false;
        bytes.resize(
            old + window.readDirect(offset + static_cast<int64_t>(old), &bytes[old], size - old));
        return bytes.size() == size;
    };
    auto giveUp = [&] {
        bytes.resize(kept);
        bytes.shrink_to_fit();
    };
    // The probe holds only endstreamLead blanks in front of the keyword.
    if (!readTo(probeEnd) || !endstreamFollows(bytes.data(), probeEnd, end)) return giveUp();
    size_t from = skipWhite(bytes.data(), end, probeEnd) + endstreamLength;
    for (size_t want = std::max<size_t>(firstDirectRead, probeEnd);;) {
        const int64_t hit = findBytes("endobj", bytes.data() + from, bytes.size() - from);
        if (hit >= 0) {
            bytes.resize(from + static_cast<size_t>(hit) + endobjLength);
            bytes.shrink_to_fit();
            return;
        }
        if (bytes.size() >= limit) return giveUp();
        from = bytes.size() - (endobjLength - 1);
        const size_t size = std::min(limit, bytes.size() + want);
        const bool whole = readTo(size);
        if (!whole && bytes.size() <= from + endobjLength - 1) return giveUp();
        want *= 2;
    }
}

// Reads through the first "endobj" after offset.
bool readThroughKeyword(C_fileWindow& window, int64_t offset, std::string& bytes,
                        int64_t* unterminatedFrom, size_t& limit, bool* exhausted);
}  // namespace

bool readObjectAt(C_fileWindow& window, int64_t offset, std::string& bytes,
                  int64_t* unterminatedFrom, const lengthResolver* resolveLength, bool* exhausted) {
    size_t limit = 0;
    if (!readThroughKeyword(window, offset, bytes, unterminatedFrom, limit, exhausted))
        return false;
    takeWholeStream(window, offset, bytes, limit, resolveLength);
    return true;
}

namespace {
bool readThroughKeyword(C_fileWindow& window, int64_t offset, std::string& bytes,
                        int64_t* unterminatedFrom, size_t& limit, bool* exhausted) {
    bytes.clear();
    if (exhausted != nullptr) *exhausted = false;
    auto outOfMemory = [&bytes, exhausted] {
        bytes.clear();
        bytes.shrink_to_fit();
        if (exhausted != nullptr) *exhausted = true;
        return false;
    };
    if (window.file() == nullptr || offset < 0) return false;
    // No "endobj" starts at or after the bound: a read from there cannot succeed, and
    // one from before it need not look past where a keyword starting before it ends.
    const int64_t bound = unterminatedFrom != nullptr ? *unterminatedFrom : -1;
    if (bound >= 0 && offset >= bound) return false;
    limit = bound >= 0 ? static_cast<size_t>(bound - offset) + endobjLength - 1
                       : std::numeric_limits<size_t>::max();
    size_t available = 0;
    const char* p = window.bytesAt(offset, available);
    available = std::min(available, limit);
    // Most objects lie whole in the window: one copy of exactly their bytes.
    int64_t e = findBytes("endobj", p, available);
    if (e >= 0) return tryAppend(bytes, p, static_cast<size_t>(e) + endobjLength) || outOfMemory();
    // A small object across the end of a buffer: a buffer filled from it holds it whole,
    // where reading its rest past the buffers would read what the next one holds twice.
    if (available < window.bufferSize() / 2 && available < limit) {
        p = window.refillAt(offset, available);
        available = std::min(available, limit);
        e = findBytes("endobj", p, available);
        if (e >= 0)
            return tryAppend(bytes, p, static_cast<size_t>(e) + endobjLength) || outOfMemory();
    }
    // An object larger than the memory to be had is not read.
    if (available > 0 && !tryAppend(bytes, p, available)) return outOfMemory();
    // After bytes grew from `old`: cut at the first "endobj" in what was added, which may
    // straddle the pieces; false when there is none.
    auto endsWithKeyword = [&bytes](size_t old) {
        const size_t from = old >= endobjLength ? old - (endobjLength - 1) : 0;
        const int64_t hit = findBytes("endobj", bytes.data() + from, bytes.size() - from);
        if (hit < 0) return false;
        bytes.resize(from + static_cast<size_t>(hit) + endobjLength);
        bytes.shrink_to_fit();
        return true;
    };
    // What the window already holds of the rest costs no read.
    while (available > 0 && bytes.size() < limit) {
        const size_t old = bytes.size();
        p = window.heldAt(offset + static_cast<int64_t>(old), available);
        available = std::min(available, limit - old);
        if (available == 0) break;
        if (!tryAppend(bytes, p, available)) return outOfMemory();
        if (endsWithKeyword(old)) return true;
    }
    // A larger object is read past the window, in pieces that double, so that it
    // neither evicts what the window holds nor costs a read per window's worth.
    size_t want = std::max(bytes.size(), firstDirectRead);
    for (;;) {
        const size_t old = bytes.size();
        want = std::min(want, limit - old);
        size_t got = 0;
        if (want > 0) {
            if (!tryResize(bytes, old + want)) return outOfMemory();
            got = window.readDirect(offset + static_cast<int64_t>(old), &bytes[old], want);
            bytes.resize(old + got);
            if (endsWithKeyword(old)) return true;
        }
        if (got < want || want == 0) {
            // The file end, the bound or a read error: unless the file could not be read,
            // no "endobj" starts at offset or later.
            const bool noKeyword = bytes.size() >= limit || !window.failed();
            if (!noKeyword && exhausted != nullptr) *exhausted = true;
            bytes.clear();
            bytes.shrink_to_fit();
            if (unterminatedFrom != nullptr && noKeyword) *unterminatedFrom = offset;
            return false;
        }
        want = bytes.size();
    }
}
}  // namespace

bool readObjectAt(FILE* file, int64_t offset, std::string& bytes, int64_t* unterminatedFrom,
                  bool* exhausted) {
    C_fileWindow window(file, occasionalFirstRead);
    return readObjectAt(window, offset, bytes, unterminatedFrom, nullptr, exhausted);
}

bool readUnterminatedObjectAt(C_fileWindow& window, int64_t offset, std::string& bytes) {
    bytes.clear();
    if (window.file() == nullptr || offset < 0) return false;
    size_t bodyStart = 0;  // just after the object's own "obj"
    size_t searched = 0;
    size_t want = unterminatedPiece;
    for (;;) {
        const size_t old = bytes.size();
        if (!tryResize(bytes, old + want)) {
            bytes.clear();
            bytes.shrink_to_fit();
            return false;
        }
        const size_t got = window.readDirect(offset + static_cast<int64_t>(old), &bytes[old], want);
        bytes.resize(old + got);
        if (bodyStart == 0) {
            const int64_t o =
                findBytes("obj", bytes.data(), std::min(bytes.size(), objectHeaderLimit));
            if (o < 0) {
                bytes.clear();
                return false;
            }
            bodyStart = static_cast<size_t>(o) + 3;
            searched = bodyStart;
        }
        const int64_t cut = unterminatedEnd(bytes.data(), bodyStart, searched, bytes.size());
        if (cut >= 0) {
            bytes.resize(static_cast<size_t>(cut));
            break;
        }
        if (got < want) break;  // the object runs to the end of the file
        searched = std::max(bodyStart, bytes.size() - keywordOverlap);
        want = bytes.size();
    }
    if (!bytes.empty() && !isWhite(static_cast<unsigned char>(bytes.back())) &&
        !tryAppend(bytes, "\n", 1))
        return false;
    if (!tryAppend(bytes, "endobj", endobjLength)) return false;
    bytes.shrink_to_fit();
    return true;
}

bool readObjectPast(C_fileWindow& window, int64_t offset, size_t skip, std::string& bytes) {
    bytes.clear();
    if (window.file() == nullptr || offset < 0) return false;
    // In pieces that double: a /Length beyond the file end claims no memory.
    for (size_t piece = firstDirectRead; bytes.size() < skip; piece *= 2) {
        const size_t old = bytes.size();
        const size_t want = std::min(piece, skip - old);
        if (!tryResize(bytes, old + want) ||
            window.readDirect(offset + static_cast<int64_t>(old), &bytes[old], want) != want) {
            bytes.clear();
            bytes.shrink_to_fit();
            return false;
        }
    }
    std::string rest;
    if (!readObjectAt(window, offset + static_cast<int64_t>(skip), rest)) {
        bytes.clear();
        return false;
    }
    if (!endstreamFollows(rest.data(), rest.size(), 0) ||
        !tryAppend(bytes, rest.data(), rest.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

// The keyword follows the dictionary (after white space or ">>") and ends its
// line; a word inside a string such as "(upstream)" is not taken for it, nor one that a
// string holds as "(a\nstream\n)". A keyword followed by blanks before its line end is
// accepted when no other is found.
int64_t findStreamKeyword(const char* text, size_t end) {
    int64_t lenient = -1;
    bool plain = false;  // after a string that never closes, bytes are taken as they are
    size_t at = 0;
    // Only an "s" can start the keyword and only a "(" a string: memchr finds them.
    size_t paren = 0;  // the next "(" at or after `at`, or end; valid while >= at
    bool parenKnown = false;
    while (at < end) {
        if (!plain && (!parenKnown || paren < at)) {
            const void* p = std::memchr(text + at, '(', end - at);
            paren = p != nullptr ? static_cast<size_t>(static_cast<const char*>(p) - text) : end;
            parenKnown = true;
        }
        const size_t stop = plain ? end : paren;
        const void* s = std::memchr(text + at, 's', stop - at);
        if (s == nullptr) {
            if (stop >= end) break;
            at = stop;
            if (const char* after = passString(text + at, text + end, plain)) {
                at = static_cast<size_t>(after - text);
            } else {
                ++at;  // a string that never closes: its "(" is an ordinary byte
            }
            continue;
        }
        at = static_cast<size_t>(static_cast<const char*>(s) - text);
        if (end - at < 6 || std::memcmp(text + at, "stream", 6) != 0) {
            ++at;
            continue;
        }
        unsigned char before = at > 0 ? static_cast<unsigned char>(text[at - 1]) : ' ';
        if (isWhite(before) || before == '>') {
            if (at + 6 >= end) return static_cast<int64_t>(at);
            unsigned char after = static_cast<unsigned char>(text[at + 6]);
            if (after == '\r' || after == '\n') return static_cast<int64_t>(at);
            if (lenient < 0 && isWhite(after)) lenient = static_cast<int64_t>(at);
        }
        at += 6;
    }
    return lenient;
}

bool locateObjectParts(S_objectText& text) {
    const char* p = text.bytes.data();
    size_t n = text.bytes.size();
    int64_t e;
    if (text.compressed) {
        e = n >= endobjLength ? static_cast<int64_t>(n - endobjLength) : -1;
    } else {
        // The text ends with the "endobj" that closed the read.
        e = n >= endobjLength && std::memcmp(p + n - endobjLength, "endobj", endobjLength) == 0
                ? static_cast<int64_t>(n - endobjLength)
                : findBytes("endobj", p, n);
    }
    if (e < 0) return false;
    size_t headerLimit = std::min(static_cast<size_t>(e), objectHeaderLimit);
    int64_t o = findBytes("obj", p, headerLimit);
    if (o < 0) return false;
    text.bodyStart = static_cast<size_t>(o) + 3;
    text.bodyEnd = static_cast<size_t>(e);
    text.dictEnd = text.bodyEnd;
    if (!text.compressed) {
        int64_t s = findStreamKeyword(p + text.bodyStart, text.bodyEnd - text.bodyStart);
        if (s >= 0) text.dictEnd = text.bodyStart + static_cast<size_t>(s);
    }
    return true;
}

S_objectText directObjectText(const std::string& dictionary, int32_t number) {
    S_objectText object;
    object.bytes = std::to_string(number) + " 0 obj";
    object.bodyStart = object.bytes.size();
    object.bytes += "\r\n";
    object.bytes += dictionary;
    object.bytes += "\r\n";
    object.dictEnd = object.bytes.size();
    object.bodyEnd = object.bytes.size();
    object.bytes += "endobj";
    return object;
}

int64_t findTypeKey(const S_objectText& object) {
    const char* text = object.bytes.data();
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    int64_t key = -1;
    if (findDictionaryBody(text, object.bodyStart, object.dictEnd, bodyBegin, bodyEnd))
        key = findDictionaryKey(text, bodyBegin, bodyEnd, "/Type");
    if (key < 0) key = findOutsideStrings("/Type", text, object.bodyEnd);
    return key;
}

bool readObjectStreamHeader(const std::string& data, int64_t first, int64_t pairLimit,
                            std::vector<S_streamMember>& members) {
    members.clear();
    if (first < 0 || static_cast<uint64_t>(first) > data.size()) return false;
    const size_t headerEnd = static_cast<size_t>(first);
    std::vector<std::pair<size_t, int32_t>> byOffset;
    size_t i = 0;
    // Numbers are picked out of whatever bytes stand between them, not read as tokens: a
    // header with stray bytes between its pairs is read as far as it goes.
    auto nextNumber = [&](int64_t& out) {
        while (i < headerEnd && !isDigit(static_cast<unsigned char>(data[i]))) ++i;
        if (i >= headerEnd) return false;
        out = readNumber(data.data() + i, data.data() + headerEnd);
        while (i < headerEnd && isDigit(static_cast<unsigned char>(data[i]))) ++i;
        return true;
    };
    while (static_cast<int64_t>(byOffset.size()) < pairLimit) {
        int64_t number = 0;
        int64_t offset = 0;
        if (!nextNumber(number) || !nextNumber(offset)) break;
        if (number <= 0 || number > INT32_MAX) continue;
        const size_t begin = headerEnd + static_cast<size_t>(offset);
        if (offset < 0 || begin > data.size()) continue;
        byOffset.emplace_back(begin, static_cast<int32_t>(number));
    }
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    members.resize(byOffset.size());
    size_t nextBegin = data.size();
    for (size_t k = byOffset.size(); k-- > 0;) {
        const size_t begin = byOffset[k].first;
        if (k + 1 < byOffset.size() && byOffset[k + 1].first > begin)
            nextBegin = byOffset[k + 1].first;
        members[k] = {byOffset[k].second, begin, nextBegin};
    }
    return true;
}

bool memberValue(const std::string& data, const S_streamMember& member, std::string& value) {
    value.clear();
    size_t begin = std::min(member.begin, data.size());
    size_t end = std::min(member.end, data.size());
    while (end > begin && isWhite(static_cast<unsigned char>(data[end - 1]))) --end;
    while (begin < end && isWhite(static_cast<unsigned char>(data[begin]))) ++begin;
    if (begin >= end) return false;
    value.assign(data, begin, end - begin);
    return true;
}

}  // namespace colvane
