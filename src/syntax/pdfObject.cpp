#include "syntax/pdfObject.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>

#include "syntax/objectReader.h"

namespace colvane {

namespace {

inline unsigned char byteAt(const std::string& s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// "n g R", the whole text.
bool isReferenceText(const char* p, size_t n) { return n != 0 && referenceEnd(p, 0, n) == n; }

// Id in filterNames of the single filter that the value names: a name, or an array
// holding exactly one name. The name ends at the first white or delimiter byte, so
// "/FlateDecode>>" is /FlateDecode. 0 for anything else.
int32_t singleFilterId(const std::string& value) {
    size_t i = 0;
    const size_t n = value.size();
    auto skipWhite = [&] {
        while (i < n && isWhite(byteAt(value, i))) ++i;
    };
    skipWhite();
    bool inArray = false;
    if (i < n && value[i] == '[') {
        inArray = true;
        ++i;
        skipWhite();
    }
    if (i >= n || value[i] != '/') return 0;
    size_t start = i++;
    while (i < n && !isWhite(byteAt(value, i)) && !isDelimiter(byteAt(value, i))) ++i;
    std::string name = value.substr(start, i - start);
    if (inArray) {
        skipWhite();
        if (i >= n || value[i] != ']') return 0;
    }
    for (const S_keyDef* row = filterNames; row->name != nullptr; ++row) {
        if (name == row->name) return row->id;
    }
    return 0;
}

// The integer after the key `name` in a parameter dictionary's text, or `fallback`.
int64_t parameter(const std::string& text, const char* name, int64_t fallback) {
    const size_t m = std::strlen(name);
    size_t from = 0;
    while (from < text.size()) {
        int64_t at = findBytes(name, text.data() + from, text.size() - from);
        if (at < 0) return fallback;
        size_t after = from + static_cast<size_t>(at) + m;
        if (after >= text.size() || isWhite(byteAt(text, after)) ||
            isDelimiter(byteAt(text, after))) {
            size_t q = after;
            while (q < text.size() && isWhite(byteAt(text, q))) ++q;
            if (q < text.size() && (isDigit(byteAt(text, q)) || text[q] == '-' || text[q] == '+'))
                return readNumber(text.data() + q, text.data() + text.size());
            return fallback;
        }
        from = after;
    }
    return fallback;
}

std::string inflateAll(const std::string& input) {
    std::string out;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return out;
    if (!tryResize(
            out, std::min(std::max<size_t>(4096, input.size() * 4), C_pdfObject::maxDecodedSize))) {
        inflateEnd(&zs);
        return std::string();
    }
    size_t produced = 0;
    size_t consumed = 0;
    for (;;) {
        if (zs.avail_in == 0 && consumed < input.size()) {
            size_t chunk = std::min<size_t>(input.size() - consumed, UINT_MAX);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + consumed));
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        if (produced == out.size()) {
            if (out.size() >= C_pdfObject::maxDecodedSize) break;  // keep what was decoded
            // Without the memory for more, what was decoded is the result.
            if (!tryResize(out, std::min(out.size() * 2, C_pdfObject::maxDecodedSize))) break;
        }
        size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
        zs.next_out = reinterpret_cast<Bytef*>(&out[produced]);
        zs.avail_out = static_cast<uInt>(room);
        int ret = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (ret != Z_OK) break;  // end of stream, or an error: keep what was decoded
        if (zs.avail_in == 0 && consumed == input.size() && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    out.resize(produced);
    return out;
}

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
    std::string prior(rowBytes, '\0');
    std::string row(rowBytes, '\0');
    size_t pos = 0;
    while (pos < in.size()) {
        const unsigned type = byteAt(in, pos++);
        const size_t n = std::min(rowBytes, in.size() - pos);
        std::fill(row.begin(), row.end(), '\0');
        std::memcpy(&row[0], in.data() + pos, n);
        pos += n;
        for (size_t i = 0; i < n; ++i) {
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
    unsigned mask = ((1u << bpc) - 1) << shift;
    unsigned char& b = reinterpret_cast<unsigned char&>(d[rowStart + bit / 8]);
    b = static_cast<unsigned char>((b & ~mask) | ((v << shift) & mask));
}

void undoTiff(std::string& d, size_t rowBytes, size_t columns, size_t colors, int bpc) {
    const unsigned modulus = bpc == 16 ? 0xFFFFu : (1u << bpc) - 1;
    for (size_t rowStart = 0; rowStart < d.size(); rowStart += rowBytes) {
        const size_t have = std::min(rowBytes, d.size() - rowStart);
        const size_t samples = std::min(columns * colors, have * 8 / static_cast<size_t>(bpc));
        for (size_t j = colors; j < samples; ++j) {
            unsigned v = getSample(d, rowStart, j, bpc) + getSample(d, rowStart, j - colors, bpc);
            setSample(d, rowStart, j, bpc, v & modulus);
        }
    }
}

// Undoes a TIFF or PNG predictor named in the decode parameters; other data is left as is.
void undoPredictor(std::string& data, const std::string& parms) {
    const int64_t predictor = parameter(parms, "/Predictor", 1);
    if (predictor != 2 && (predictor < 10 || predictor > 15)) return;
    const int64_t columns = parameter(parms, "/Columns", 1);
    const int64_t colors = parameter(parms, "/Colors", 1);
    const int64_t bpc = parameter(parms, "/BitsPerComponent", 8);
    if (columns < 1 || columns > (1 << 24) || colors < 1 || colors > 32) return;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return;
    const size_t bitsPerPixel = static_cast<size_t>(colors * bpc);
    const size_t rowBytes = (static_cast<size_t>(columns) * bitsPerPixel + 7) / 8;
    if (predictor == 2) {
        undoTiff(data, rowBytes, static_cast<size_t>(columns), static_cast<size_t>(colors),
                 static_cast<int>(bpc));
    } else {
        std::string undone;
        if (undoPng(data, rowBytes, std::max<size_t>(1, (bitsPerPixel + 7) / 8), undone))
            data.swap(undone);
    }
}

}  // namespace

C_pdfObject::C_pdfObject(const char* text, size_t length, const S_keyDef* table, bool readStream) {
    if (text == nullptr) {
        wellFormed_ = false;
        return;
    }
    const int64_t endobj = findBytes("endobj", text, length);
    if (endobj < 0) {
        wellFormed_ = false;
        return;
    }
    size_t dictEnd = static_cast<size_t>(endobj);
    int64_t number = readNumber(text, text + dictEnd);
    objectNumber_ = number < 0 || number > INT32_MAX ? 0 : static_cast<int32_t>(number);
    // A dictionary string such as (upstream) holds no keyword, nor does a name such as
    // /Mainstream: the keyword starts a token.
    int64_t s = -1;
    for (size_t from = 0; from < dictEnd;) {
        const int64_t hit = findOutsideStrings("stream", text + from, dictEnd - from);
        if (hit < 0) break;
        const size_t at = from + static_cast<size_t>(hit);
        const unsigned char before = at > 0 ? static_cast<unsigned char>(text[at - 1]) : ' ';
        if (!isRegular(before) && before != '/') {
            s = static_cast<int64_t>(at);
            break;
        }
        from = at + 6;
    }
    if (s >= 0) {
        dictEnd = static_cast<size_t>(s);
        streamStart_ = s + (text[s + 6] == '\r' ? 8 : 7);
    }
    const char* end = text + dictEnd;
    bool lengthSeen = false;
    size_t i = 0;
    while (i < dictEnd) {
        const char* key = nextKey(text + i, end);
        if (key >= end) break;
        i = static_cast<size_t>(key - text);
        const int32_t id = lookupKeyId(text + i, end, table);
        if (id != 0) {
            i += keyNameLength(id, table);
            i = skipWhiteAndComments(text, i, dictEnd);
            const size_t v = valueLength(text + i, end);
            addEntry(keyNameById(id, table), text + i, v, id);
            if (id == keyLength && !lengthSeen) {
                lengthSeen = true;
                declaredLength_ = readNumber(text + i, text + i + v);
                lengthIsReference_ = isReferenceText(text + i, v);
            }
            i += v;
        } else {
            // An unknown key: skip its name and its whole value, so that nested keys
            // are never taken for ours. A line break ends the name like a blank does.
            ++i;
            while (i < dictEnd) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (isWhite(c) || c == '/' || c == '[' || c == '<' || c == '(') break;
                ++i;
            }
            if (i < dictEnd) i += valueLength(text + i, end);
        }
    }
    if (readStream && streamStart_ >= 0 && declaredLength_ > 0)
        takeStream(text, length, static_cast<size_t>(declaredLength_));
}

void C_pdfObject::addEntry(const char* name, const char* value, size_t length, int32_t keyId) {
    S_dictEntry entry;
    entry.name = name;
    entry.keyId = keyId;
    if (value != nullptr) entry.value.assign(value, length);
    entries_.push_back(std::move(entry));
}

void C_pdfObject::appendStreamData(const char* bytes, size_t count) {
    hasStream_ = true;
    if (bytes != nullptr && count > 0) stream_.append(bytes, count);
}

const std::string* C_pdfObject::getValue(int32_t id) const {
    for (const auto& entry : entries_) {
        if (entry.keyId == id) return &entry.value;
    }
    return nullptr;
}

bool C_pdfObject::writeTo(FILE* out, int32_t objectNumber) const {
    if (out == nullptr) return false;
    auto put = [out](const std::string& s) {
        return s.empty() || std::fwrite(s.data(), 1, s.size(), out) == s.size();
    };
    if (std::fprintf(out, "%i 0 obj\r\n<<\r\n", objectNumber) < 0) return false;
    for (const auto& entry : entries_) {
        if (std::fprintf(out, "%s ", entry.name != nullptr ? entry.name : "") < 0) return false;
        if (!put(entry.value) || !put("\r\n")) return false;
    }
    if (hasStream_ &&
        std::fprintf(out, "/Length %llu\r\n", static_cast<unsigned long long>(stream_.size())) < 0)
        return false;
    if (!put(">>\r\n")) return false;
    if (hasStream_ && (!put("stream\r\n") || !put(stream_) || !put("\r\nendstream\r\n")))
        return false;
    if (!put("endobj\r\n")) return false;
    return std::ferror(out) == 0;
}

std::string C_pdfObject::getStreamData(bool decode) const {
    if (stream_.empty()) return std::string();
    try {
        const std::string* filter = getValue(keyFilter);
        if (!decode || filter == nullptr) return stream_;
        if (singleFilterId(*filter) != keyFlateDecode) return std::string();
        std::string data = inflateAll(stream_);
        const std::string* parms = getValue(keyDecodeParms);
        if (parms != nullptr) undoPredictor(data, *parms);
        return data;
    } catch (const std::exception&) {
        // Without the memory for a copy, there is no data.
        return std::string();
    }
}

bool C_pdfObject::extractFromObjectStream(int32_t number, std::string& out) const {
    out.clear();
    const std::string* first = getValue(keyFirst);
    if (first == nullptr) return false;
    const int64_t f = readNumber(first->data(), first->data() + first->size());
    const std::string data = getStreamData(true);
    std::vector<S_streamMember> members;
    if (!readObjectStreamHeader(data, f, std::numeric_limits<int64_t>::max(), members))
        return false;
    for (const S_streamMember& member : members)
        if (member.number == number) return memberValue(data, member, out);
    return false;
}

void C_pdfObject::takeStream(const char* text, size_t textLength, size_t length) {
    if (text == nullptr || streamStart_ < 0 || static_cast<uint64_t>(streamStart_) > textLength)
        return;
    const size_t start = static_cast<size_t>(streamStart_);
    try {
        stream_.assign(text + start, std::min(length, textLength - start));
    } catch (const std::exception&) {
        stream_.clear();  // without the memory for a copy, the stream is empty
    }
    hasStream_ = true;
}

}  // namespace colvane
