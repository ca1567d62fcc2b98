/*
 * Turns the encoded bytes of a PDF stream back into plain data. decodeStreamData reads the filter
 * names and parameter texts through S_valueReader, then runs the decoders in the order given, each
 * on the output of the one before; Flate and LZW output also passes through undoPredictor. The
 * decoders keep no state between calls. Reaching the size limit counts as success with a cut
 * result, while failures come back as a filterResult and a failed allocation is reported as
 * noMemory instead of leaving as an exception.
 */
#include "syntax/streamFilters.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "syntax/tokens.h"

namespace colvane {

namespace {

// LZW codes are at most 12 bits wide: the table never holds more entries.
constexpr size_t lzwTableSize = 4096;
// Codes 0 to 255 stand for single bytes, so the two control codes lie just above them and the
// first code free for a new string is 258.
constexpr unsigned lzwClear = 256;
constexpr unsigned lzwEnd = 257;
// Bounds of the predictor parameters, far above what any real row needs.
constexpr int64_t maxColumns = int64_t{1} << 24;
// With 16 bits a sample the widest row allowed is 2^24 * 32 * 16 = 2^33 bits, or 2^30 bytes.
constexpr int64_t maxColors = 32;

// The cast matters where char is signed: a byte 0xFF would otherwise become -1 and spread its sign
// bits over the value it is combined with.
inline unsigned char byteAt(const std::string& s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Appends what fits under `limit`; false once the limit is reached. The string grows
// by doubling, but never to more than the limit.
bool put(std::string& out, size_t limit, const char* bytes, size_t n) {
    // The comparison comes first because the subtraction is unsigned: an `out` already past the
    // limit would otherwise get a huge room.
    const size_t room = out.size() < limit ? limit - out.size() : 0;
    const size_t take = std::min(n, room);
    if (out.size() + take > out.capacity())
        out.reserve(std::min(std::max(out.capacity() * 2, out.size() + take), limit));
    out.append(bytes, take);
    // Filling the room exactly counts as reaching the limit: with 6 bytes held and a limit of 10,
    // 4 more bytes are appended and the answer is false. The decoders then stop and return what
    // they have as decoded.
    return n < room;
}

bool putByte(std::string& out, size_t limit, unsigned v) {
    const char c = static_cast<char>(v & 0xFF);
    return put(out, limit, &c, 1);
}

}  // namespace

// `high` keeps the first digit of a pair until the second comes, and is -1 between pairs. White
// space may stand inside a pair too. `out` is cleared before `in` is read, so the two must not be
// the same string; this holds for the other decoders as well.
filterResult decodeAsciiHex(const std::string& in, size_t limit, std::string& out) try {
    out.clear();
    out.reserve(std::min(in.size() / 2 + 1, limit));
    int high = -1;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = byteAt(in, i);
        if (isWhite(c)) continue;
        if (c == '>') break;
        if (!isHexDigit(c)) return filterResult::corrupt;
        if (high < 0) {
            high = hexValue(c);
            continue;
        }
        // Reading "4A 6>" puts 0x4A here, and the lone 6 becomes 0x60 after the loop.
        if (!putByte(out, limit, static_cast<unsigned>(high << 4 | hexValue(c))))
            return filterResult::decoded;
        high = -1;
    }
    // An odd final digit stands for its pair with a 0.
    if (high >= 0) (void)putByte(out, limit, static_cast<unsigned>(high << 4));
    return filterResult::decoded;
} catch (const std::exception&) {
    // The handler of a function try block can still use the parameters, so a partly filled result
    // is emptied before the failure is reported.
    out.clear();
    return filterResult::noMemory;
}

// Five digits, from "!" as 0 to "u" as 84, make a base 85 number whose four bytes are written
// highest first. `value` and `digits` hold the group in progress and are both 0 between groups.
filterResult decodeAscii85(const std::string& in, size_t limit, std::string& out) try {
    out.clear();
    size_t i = 0;
    while (i < in.size() && isWhite(byteAt(in, i))) ++i;
    // The "<~" that some writers put first is no data.
    if (in.compare(i, 2, "<~") == 0) i += 2;
    uint64_t value = 0;
    int digits = 0;
    for (; i < in.size(); ++i) {
        const unsigned char c = byteAt(in, i);
        if (isWhite(c)) continue;
        if (c == '~') break;
        if (c == 'z') {
            // "z" is a whole group of four zero bytes, so it is valid only between groups; inside
            // one, the digits already read would have no place.
            if (digits != 0) return filterResult::corrupt;
            if (!put(out, limit, "\0\0\0\0", 4)) return filterResult::decoded;
            continue;
        }
        if (c < '!' || c > 'u') return filterResult::corrupt;
        value = value * 85 + (c - '!');
        if (++digits < 5) continue;
        // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, hence the 64-bit
        // `value` and this test. "s8W-!" gives exactly 0xFFFFFFFF and passes; a larger group is
        // corrupt.
        if (value > 0xFFFFFFFFu) return filterResult::corrupt;
        const char group[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)};
        if (!put(out, limit, group, 4)) return filterResult::decoded;
        value = 0;
        digits = 0;
    }
    // One digit has 85 values and cannot tell 256 byte values apart, so a group of one is no valid
    // end.
    if (digits == 1) return filterResult::corrupt;
    // "@/" has the digits 31 and 14, so `value` is 2649; three rounds of padding make it
    // 0x6100A151, and the one byte written is 0x61. Padding with 0 instead would give 0x60.
    if (digits > 1) {
        // A final group of n digits is padded with the highest digit and gives n - 1 bytes.
        for (int k = digits; k < 5; ++k) value = value * 85 + 84;
        if (value > 0xFFFFFFFFu) return filterResult::corrupt;
        const char group[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)};
        (void)put(out, limit, group, static_cast<size_t>(digits - 1));
    }
    return filterResult::decoded;
} catch (const std::exception&) {
    out.clear();
    return filterResult::noMemory;
}

// Each code is written out as a string and, unless it is the first after a clear or the table is
// full, adds one entry: the string of the code before it plus one byte. Entries hold no text, only
// their prefix code, length, last and first byte, so a string is rebuilt by walking the prefixes.
// `next`, `width` and `prev` have to be reset together at a clear code.
filterResult decodeLzw(const std::string& in, bool earlyChange, size_t limit,
                       std::string& out) try {
    out.clear();
    struct S_code {
        uint16_t prefix;
        uint16_t length;
        unsigned char last;
        unsigned char first;
    };
    // Entries 256 and 257 stay unset: those codes are handled before the table is looked at.
    std::vector<S_code> table(lzwTableSize);
    for (unsigned k = 0; k < 256; ++k)
        table[k] = {0, 1, static_cast<unsigned char>(k), static_cast<unsigned char>(k)};
    // Entries 258 to 4095 each add at most one byte to an earlier string, so the longest has 3839
    // bytes and fits both `scratch` and the 16-bit length.
    std::vector<char> scratch(lzwTableSize + 1);
    // With early change the width grows one code sooner: from 9 to 10 bits once `next` is 511
    // rather than 512. The wrong setting misreads the codes from there on.
    const unsigned early = earlyChange ? 1 : 0;
    unsigned next = 258;
    unsigned width = 9;
    int prev = -1;
    uint32_t bits = 0;
    unsigned held = 0;
    size_t i = 0;
    for (;;) {
        while (held < width && i < in.size()) {
            // At most 11 bits are left when a byte is added, so 32 bits suffice; older bits drop
            // out at the top.
            bits = (bits << 8) | byteAt(in, i++);
            held += 8;
        }
        if (held < width) break;  // the data end without the end-of-data code
        // After the bytes 0x80 0x10 there are 16 bits held; shifting by 16 - 9 = 7 gives 256, the
        // clear code, and 7 bits remain for the code after it.
        const unsigned code = (bits >> (held - width)) & ((1u << width) - 1);
        held -= width;
        if (code == lzwClear) {
            next = 258;
            width = 9;
            prev = -1;
            continue;
        }
        if (code == lzwEnd) break;
        if (prev < 0) {
            // Right after a clear code only single bytes are defined; table entries above them
            // date from before it. Nothing is added here, as there is no earlier string to extend.
            if (code > 255) return filterResult::corrupt;
        } else {
            // A code equal to `next` names the entry that is only now being made. Its string is
            // the previous one plus that string's own first byte: 65 followed by 258 right after a
            // clear gives "A" and then "AA".
            if (code > next || (code == next && next >= lzwTableSize)) return filterResult::corrupt;
            // Once all 4096 entries are in use, decoding goes on with the table as it is until a
            // clear code comes.
            if (next < lzwTableSize) {
                const S_code& p = table[static_cast<size_t>(prev)];
                const unsigned char last = code < next ? table[code].first : p.first;
                table[next] = {static_cast<uint16_t>(prev), static_cast<uint16_t>(p.length + 1),
                               last, p.first};
                ++next;
            }
        }
        // The string of a code is its prefix chain read backwards.
        const S_code& c = table[code];
        size_t at = c.length;
        // The length stops the walk, not a mark in the chain: a single byte has prefix 0, which is
        // also a valid code.
        for (unsigned k = code; at > 0; k = table[k].prefix)
            scratch[--at] = static_cast<char>(table[k].last);
        if (!put(out, limit, scratch.data(), c.length)) return filterResult::decoded;
        prev = static_cast<int>(code);
        while (width < 12 && next + early >= (1u << width)) ++width;
    }
    return filterResult::decoded;
} catch (const std::exception&) {
    out.clear();
    return filterResult::noMemory;
}

// A length byte below 128 copies the length + 1 bytes after it; one above 128 repeats the next
// byte 257 - length times. So 2 copies 3 bytes, 254 gives 3 equal ones, and 128 ends the data. A
// run that the input cannot fill is corrupt, not cut short.
filterResult decodeRunLength(const std::string& in, size_t limit, std::string& out) try {
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        const unsigned length = byteAt(in, i++);
        if (length == 128) break;
        if (length < 128) {
            const size_t count = length + 1;
            if (count > in.size() - i) return filterResult::corrupt;
            if (!put(out, limit, in.data() + i, count)) return filterResult::decoded;
            i += count;
        } else {
            if (i >= in.size()) return filterResult::corrupt;
            const std::string run(257 - length, in[i++]);
            if (!put(out, limit, run.data(), run.size())) return filterResult::decoded;
        }
    }
    return filterResult::decoded;
} catch (const std::exception&) {
    out.clear();
    return filterResult::noMemory;
}

// `out` serves as a buffer larger than its contents: `produced` counts the real bytes and the
// final resize cuts off the rest. An exception between inflateInit and inflateEnd would leak
// zlib's memory, so the buffer grows through tryResize.
filterResult decodeFlate(const std::string& in, size_t limit, std::string& out) {
    out.clear();
    z_stream zs;
    // Null allocator fields make zlib use its own, and next_in and avail_in also have to be set
    // before inflateInit.
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return filterResult::noMemory;
    if (!tryResize(out, std::min(std::max<size_t>(4096, in.size() * 4), limit))) {
        inflateEnd(&zs);
        return filterResult::noMemory;
    }
    size_t produced = 0;
    size_t consumed = 0;
    int ret = Z_OK;
    for (;;) {
        // avail_in is an unsigned int, so input beyond UINT_MAX bytes goes in by pieces.
        // `consumed` counts what was handed to zlib; what zlib has not used yet shows in avail_in.
        if (zs.avail_in == 0 && consumed < in.size()) {
            size_t chunk = std::min<size_t>(in.size() - consumed, UINT_MAX);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        // Space is made before inflate is called, since with none it could write nothing. The
        // buffer doubles, 4096 to 8192 and so on, up to the limit.
        if (produced == out.size()) {
            if (out.size() >= limit) break;  // keep what was decoded
            // Without the memory for more, what was decoded is the result.
            if (!tryResize(out, std::min(out.size() * 2, limit))) break;
        }
        size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
        zs.next_out = reinterpret_cast<Bytef*>(&out[produced]);
        zs.avail_out = static_cast<uInt>(room);
        ret = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (ret != Z_OK) break;  // end of stream, or an error: keep what was decoded
        // All input is used and space is left over, so nothing more can come: the stream broke
        // off. With a full buffer zlib may still hold output back, and the loop has to go round
        // again.
        if (zs.avail_in == 0 && consumed == in.size() && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    out.resize(produced);
    // An empty but complete stream ends with Z_STREAM_END and is valid, so zero bytes alone do not
    // make it corrupt.
    if (produced == 0 && ret != Z_STREAM_END) return filterResult::corrupt;
    return filterResult::decoded;
}

namespace {

// Picks whichever of a, b and c is nearest to a + b - c. For 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and 20 is returned. Ties go to a, then to b; the encoder breaks them
// the same way, so the order of the tests must stay.
int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// False when the memory for the result is not to be had.
bool undoPng(const std::string& in, size_t rowBytes, size_t bpp, std::string& out) try {
    out.clear();
    out.reserve(in.size());
    // The row width comes from the parameters: a row never holds more than the data.
    rowBytes = std::min(rowBytes, in.size());
    // The first row has none above it and is predicted from zeros.
    std::string prior(rowBytes, '\0');
    std::string row(rowBytes, '\0');
    size_t pos = 0;
    while (pos < in.size()) {
        // Each row names its own filter in the byte before its data, so predictors 10 to 15 are
        // all undone by the same code.
        const unsigned type = byteAt(in, pos++);
        // The last row may be short; only the bytes it has are decoded and written.
        const size_t n = std::min(rowBytes, in.size() - pos);
        std::fill(row.begin(), row.end(), '\0');
        if (n > 0) std::memcpy(&row[0], in.data() + pos, n);
        pos += n;
        for (size_t i = 0; i < n; ++i) {
            // `row` is decoded in place, so the byte one pixel back already has its final value,
            // as the filters need. The first pixel sees 0 on its left.
            int left = i >= bpp ? byteAt(row, i - bpp) : 0;
            int up = byteAt(prior, i);
            int upLeft = i >= bpp ? byteAt(prior, i - bpp) : 0;
            int x = byteAt(row, i);
            switch (type) {
                case 1:
                    x += left;
                    break;
                case 2:
                    x += up;
                    break;
                case 3:
                    // The sum is formed in int and can reach 510; in 8 bits it would lose its
                    // carry before the halving.
                    x += (left + up) / 2;
                    break;
                case 4:
                    x += paeth(left, up, upLeft);
                    break;
                default:  // 0, or an unknown type taken as no filter
                    break;
            }
            row[i] = static_cast<char>(x & 0xFF);
        }
        out.append(row, 0, n);
        prior = row;
    }
    return true;
} catch (const std::exception&) {
    return false;
}

// Samples narrower than a byte are packed from the high bits down, and 16-bit ones have the high
// byte first. With bpc 2, index 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4.
unsigned getSample(const std::string& d, size_t rowStart, size_t index, int bpc) {
    if (bpc == 8) return byteAt(d, rowStart + index);
    if (bpc == 16)
        return (byteAt(d, rowStart + 2 * index) << 8) | byteAt(d, rowStart + 2 * index + 1);
    size_t bit = index * static_cast<size_t>(bpc);
    unsigned byte = byteAt(d, rowStart + bit / 8);
    int shift = 8 - bpc - static_cast<int>(bit % 8);
    return (byte >> shift) & ((1u << bpc) - 1);
}

void setSample(std::string& d, size_t rowStart, size_t index, int bpc, unsigned v) {
    if (bpc == 8) {
        d[rowStart + index] = static_cast<char>(v & 0xFF);
        return;
    }
    if (bpc == 16) {
        d[rowStart + 2 * index] = static_cast<char>((v >> 8) & 0xFF);
        d[rowStart + 2 * index + 1] = static_cast<char>(v & 0xFF);
        return;
    }
    size_t bit = index * static_cast<size_t>(bpc);
    int shift = 8 - bpc - static_cast<int>(bit % 8);
    // The mask keeps the neighbours in the same byte: with bpc 4, index 0 has shift 4 and mask
    // 0xF0, so the low sample stays as it was.
    unsigned mask = ((1u << bpc) - 1) << shift;
    unsigned char& b = reinterpret_cast<unsigned char&>(d[rowStart + bit / 8]);
    b = static_cast<unsigned char>((b & ~mask) | ((v << shift) & mask));
}

// A sample holds its difference from the same colour one pixel before; the first pixel of a row is
// stored as it is. Going left to right adds a value already restored: 8-bit 10, 5, 251 becomes 10,
// 15, 10, since 266 & 255 is 10. rowBytes must not be 0, or the loop would stand still.
void undoTiff(std::string& d, size_t rowBytes, size_t columns, size_t colors, int bpc) {
    const unsigned modulus = bpc == 16 ? 0xFFFFu : (1u << bpc) - 1;
    for (size_t rowStart = 0; rowStart < d.size(); rowStart += rowBytes) {
        const size_t have = std::min(rowBytes, d.size() - rowStart);
        // The first bound leaves the padding bits of a row alone, the second stops at what a cut
        // last row really holds.
        const size_t samples = std::min(columns * colors, have * 8 / static_cast<size_t>(bpc));
        for (size_t j = colors; j < samples; ++j) {
            unsigned v = getSample(d, rowStart, j, bpc) + getSample(d, rowStart, j - colors, bpc);
            setSample(d, rowStart, j, bpc, v & modulus);
        }
    }
}

}  // namespace

// The parameters are checked as signed values before the casts, since a negative one would turn
// into a huge size. Predictor 1 returns first, so its other parameters are not looked at.
filterResult undoPredictor(std::string& data, const S_predictorParms& parms) {
    const int64_t predictor = parms.predictor;
    if (predictor == 1) return filterResult::decoded;
    if (predictor != 2 && (predictor < 10 || predictor > 15)) return filterResult::unsupported;
    const int64_t columns = parms.columns;
    const int64_t colors = parms.colors;
    const int64_t bpc = parms.bitsPerComponent;
    if (columns < 1 || columns > maxColumns || colors < 1 || colors > maxColors)
        return filterResult::unsupported;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return filterResult::unsupported;
    const size_t bitsPerPixel = static_cast<size_t>(colors * bpc);
    // Rows are padded to whole bytes: 5 columns of 3 colours at 4 bits are 60 bits, and (60 + 7) /
    // 8 gives 8.
    const size_t rowBytes = (static_cast<size_t>(columns) * bitsPerPixel + 7) / 8;
    if (predictor == 2) {
        undoTiff(data, rowBytes, static_cast<size_t>(columns), static_cast<size_t>(colors),
                 static_cast<int>(bpc));
        return filterResult::decoded;
    }
    std::string undone;
    // PNG filters look back by whole bytes: 3 for three 8-bit colours, 1 for a pixel of fewer than
    // 8 bits. `data` is replaced only on success.
    if (!undoPng(data, rowBytes, std::max<size_t>(1, (bitsPerPixel + 7) / 8), undone))
        return filterResult::noMemory;
    data.swap(undone);
    return filterResult::decoded;
}

// ---------------------------------------------------------------------------
// The chain a stream dictionary names

namespace {

// `other` covers any name missing from filterTable and makes the whole chain unsupported; `crypt`
// is recognised only to be passed over.
enum class filterKind { asciiHex, ascii85, lzw, flate, runLength, crypt, other };

struct S_filterName {
    const char* name;
    filterKind kind;
};

// The abbreviations are those of inline images, which some writers use for streams too.
const S_filterName filterTable[] = {
    {"/ASCIIHexDecode", filterKind::asciiHex},
    {"/AHx", filterKind::asciiHex},
    {"/ASCII85Decode", filterKind::ascii85},
    {"/A85", filterKind::ascii85},
    {"/LZWDecode", filterKind::lzw},
    {"/LZW", filterKind::lzw},
    {"/FlateDecode", filterKind::flate},
    {"/Fl", filterKind::flate},
    {"/RunLengthDecode", filterKind::runLength},
    {"/RL", filterKind::runLength},
    {"/Crypt", filterKind::crypt},
};

// Indirect values are followed one step: a reference to a reference is not resolved.
struct S_valueReader {
    // Held by reference, so the resolver must outlive the reader.
    const referenceResolver& resolve;

    // The first value of a text: a value text as parsed may run on into the bytes that
    // close its dictionary.
    static std::string firstValue(const std::string& text) {
        // " 12 >>" gives "12". A text without a value gives an empty string, which isNull takes
        // for null.
        const size_t begin = skipWhiteAndComments(text.data(), 0, text.size());
        const size_t end = valueEnd(text.data(), begin, text.size());
        return end > begin ? text.substr(begin, end - begin) : std::string();
    }

    // The object number of a text that is exactly "N G R" (any white space between), or 0.
    static int32_t referenceNumber(const std::string& text) {
        // readUnsigned refuses numbers beyond INT32_MAX, so the cast at the end loses nothing.
        int64_t number = 0, generation = 0;
        const size_t n = text.size();
        size_t i = readUnsigned(text.data(), 0, n, number);
        if (i == 0 || i >= n || !isWhite(byteAt(text, i))) return 0;
        i = skipWhiteAndComments(text.data(), i, n);
        const size_t g = readUnsigned(text.data(), i, n, generation);
        if (g == 0 || g >= n || !isWhite(byteAt(text, g))) return 0;
        i = skipWhiteAndComments(text.data(), g, n);
        // The length test comes first: it keeps text[i] inside the text and makes "12 0 R 5" no
        // reference.
        if (i + 1 != n || text[i] != 'R' || number <= 0) return 0;
        return static_cast<int32_t>(number);
    }

    // The value text with a reference replaced by what it names; false when it names
    // nothing that can be read.
    bool direct(const std::string& text, std::string& value) const {
        value = firstValue(text);
        const int32_t number = referenceNumber(value);
        if (number == 0) return true;
        std::string target;
        // A std::function without a target has to be tested first, since calling it throws.
        if (!resolve || !resolve(number, target)) return false;
        value = firstValue(target);
        return referenceNumber(value) == 0;
    }

    // The elements of an array text, or the text itself as the one element of a value
    // that is no array; each is made direct.
    bool elements(const std::string& text, std::vector<std::string>& items) const {
        items.clear();
        std::string value;
        if (!direct(text, value)) return false;
        if (value.empty() || value[0] != '[') {
            items.push_back(value);
            return true;
        }
        const char* p = value.data();
        const size_t end = value.size();
        size_t i = 1;
        for (;;) {
            i = skipWhiteAndComments(p, i, end);
            if (i >= end || p[i] == ']') return true;
            const size_t e = valueEnd(p, i, end);
            // A scan that does not move on would repeat here for ever, so the array counts as
            // unreadable.
            if (e <= i) return false;
            std::string item;
            if (!direct(value.substr(i, e - i), item)) return false;
            items.push_back(item);
            i = e;
        }
    }

    // The integer under `key` in a dictionary text, or `fallback` without the key;
    // false when the value is no integer.
    bool integer(const std::string& dictionary, const char* key, int64_t fallback,
                 int64_t& out) const {
        // Set first, so that an empty text or a dictionary without the key succeeds with the
        // fallback.
        out = fallback;
        size_t begin = 0, end = 0;
        if (!findDictionaryBody(dictionary.data(), 0, dictionary.size(), begin, end)) return true;
        const int64_t at = findDictionaryKey(dictionary.data(), begin, end, key);
        if (at < 0) return true;
        const size_t from = static_cast<size_t>(at) + std::strlen(key);
        const size_t valueStop = valueEnd(dictionary.data(), from, end);
        std::string value;
        if (!direct(dictionary.substr(from, valueStop - from), value)) return false;
        // The whole value has to be one integer: "1.5" or "null" fails rather than falling back.
        return readIntegerToken(value.data(), 0, value.size(), out) == value.size();
    }
};

filterKind kindOf(const std::string& name) {
    for (const S_filterName& row : filterTable)
        if (name == row.name) return row.kind;
    return filterKind::other;
}

// Counting an empty text as null also lets decodeStreamData read name[0] after this test.
bool isNull(const std::string& value) { return value.empty() || value == "null"; }

}  // namespace

// Settles the filters first, then their parameters, and only then decodes. `out` stays empty
// unless the whole chain succeeds. Without a filter it becomes a plain copy of `data`, to which
// `limit` does not apply. A stage cut at the limit passes its cut output on to the next.
filterResult decodeStreamData(const std::string& data, const std::string* filter,
                              const std::string* parms, size_t limit, std::string& out,
                              const referenceResolver& resolve) try {
    out.clear();
    const S_valueReader reader{resolve};
    std::vector<std::string> names;
    if (filter != nullptr && !reader.elements(*filter, names)) return filterResult::unsupported;
    std::vector<filterKind> kinds;
    for (const std::string& name : names) {
        if (isNull(name)) continue;
        if (name[0] != '/') return filterResult::unsupported;
        kinds.push_back(kindOf(name));
    }
    std::vector<std::string> parameters(kinds.size());
    if (parms != nullptr && !kinds.empty()) {
        std::vector<std::string> given;
        if (!reader.elements(*parms, given)) return filterResult::unsupported;
        const bool single = given.size() == 1 && given[0].compare(0, 2, "<<") == 0;
        if (single && kinds.size() > 1) {
            // One dictionary for a chain: it belongs to the filter that takes parameters.
            for (size_t k = 0; k < kinds.size(); ++k) {
                // For [/ASCII85Decode /FlateDecode] with one << /Predictor 12 >> the dictionary
                // goes to slot 1. Only the first Flate or LZW filter gets it.
                if (kinds[k] == filterKind::flate || kinds[k] == filterKind::lzw) {
                    parameters[k] = given[0];
                    break;
                }
            }
        } else {
            for (size_t k = 0; k < kinds.size() && k < given.size(); ++k)
                if (!isNull(given[k])) parameters[k] = given[k];
        }
    }

    std::string current = data;
    std::string next;
    for (size_t k = 0; k < kinds.size(); ++k) {
        filterResult result = filterResult::decoded;
        const std::string& p = parameters[k];
        switch (kinds[k]) {
            case filterKind::asciiHex:
                result = decodeAsciiHex(current, limit, next);
                break;
            case filterKind::ascii85:
                result = decodeAscii85(current, limit, next);
                break;
            case filterKind::runLength:
                result = decodeRunLength(current, limit, next);
                break;
            case filterKind::flate:
            case filterKind::lzw: {
                int64_t early = 1;
                if (kinds[k] == filterKind::lzw && !reader.integer(p, "/EarlyChange", 1, early))
                    return filterResult::unsupported;
                result = kinds[k] == filterKind::flate
                             ? decodeFlate(current, limit, next)
                             : decodeLzw(current, early != 0, limit, next);
                // Leaves the switch, not the loop; the test after the switch returns the failure.
                if (result != filterResult::decoded) break;
                S_predictorParms predictor;
                if (!reader.integer(p, "/Predictor", 1, predictor.predictor) ||
                    !reader.integer(p, "/Columns", 1, predictor.columns) ||
                    !reader.integer(p, "/Colors", 1, predictor.colors) ||
                    !reader.integer(p, "/BitsPerComponent", 8, predictor.bitsPerComponent))
                    return filterResult::unsupported;
                // The predictor was applied before compression, so it is undone right after this
                // stage, before a later filter sees the data.
                result = undoPredictor(next, predictor);
                break;
            }
            case filterKind::crypt:
                // Goes on with the loop and so skips the swap: `next` holds nothing from this
                // stage, and `current` is passed on unchanged.
                continue;
            default:
                return filterResult::unsupported;
        }
        if (result != filterResult::decoded) return result;
        // The old input becomes the output buffer of the next stage, which clears it before use.
        current.swap(next);
    }
    out.swap(current);
    return filterResult::decoded;
} catch (const std::exception&) {
    out.clear();
    return filterResult::noMemory;
}

}  // namespace colvane
