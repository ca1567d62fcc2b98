#include "syntax/pdfString.h"

#include <cstring>

#include "syntax/tokens.h"

namespace colvane {

namespace {
// A string body longer than this is taken for damaged text rather than a string.
constexpr size_t maxBodyLength = 10000;
}  // namespace

pdfString::pdfString(const char* text, const char* end) { parse(text, end); }

size_t pdfString::parse(const char* text, const char* end) {
    if (text == nullptr || text >= end) return 0;
    char open;
    char close;
    if (*text == '(') {
        kind_ = literal;
        open = '(';
        close = ')';
    } else if (*text == '<') {
        kind_ = hexadecimal;
        open = '<';
        close = '>';
    } else {
        return 0;
    }
    const char* body = text + 1;
    const size_t available = static_cast<size_t>(end - body);
    const size_t scanLimit = available < maxBodyLength ? available : maxBodyLength;
    size_t bodyLength = 0;
    bool closed = false;
    int64_t depth = 1;
    for (size_t i = 0; i < scanLimit; ++i) {
        char c = body[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == close) {
            if (--depth == 0) {
                bodyLength = i;
                closed = true;
                break;
            }
        } else if (c == open) {
            ++depth;
        }
    }
    if (!closed) return 0;

    std::string out;
    out.reserve(bodyLength);
    if (kind_ == literal) {
        for (size_t i = 0; i < bodyLength; ++i) {
            unsigned char c = static_cast<unsigned char>(body[i]);
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (i + 1 >= bodyLength) break;
            unsigned char next = static_cast<unsigned char>(body[i + 1]);
            int decoded = decodeEscape(next);
            if (decoded < 0) {
                ++i;
            } else if (decoded == 0) {
                unsigned value = 0;
                size_t j = i + 1;
                for (int count = 0; count < 3 && j < bodyLength && isDigit(body[j]); ++count, ++j)
                    value = value * 8 + static_cast<unsigned>(body[j] - '0');
                out.push_back(static_cast<char>(value & 0xFF));
                i = j - 1;
            } else {
                out.push_back(static_cast<char>(decoded));
                ++i;
            }
        }
    } else {
        out = decodeHexBody(body, bodyLength);
    }
    data_ = std::move(out);
    return data_.size();
}

size_t pdfString::setBytes(const char* bytes, size_t n, Kind kind) {
    kind_ = kind;
    if (bytes == nullptr) n = 0;
    data_.assign(bytes == nullptr ? "" : bytes, n);
    return n;
}

size_t pdfString::copyFrom(const pdfString& other) {
    if (&other != this) {
        kind_ = other.kind_;
        data_ = other.data_;
    }
    return data_.size();
}

size_t pdfString::exportTo(char* destination, size_t size, bool escape) const {
    if (destination == nullptr || size < 1) return 0;
    if (kind_ != literal && kind_ != hexadecimal) {
        destination[0] = 0;
        return 0;
    }
    // Hexadecimal bytes taken as they are come without a NUL; any other export is asked
    // room for every byte escaped and the NUL, whatever the bytes are.
    const bool raw = kind_ == hexadecimal && !escape;
    const size_t needed = raw ? data_.size() : 2 * data_.size() + 1;
    if (size < needed) {
        destination[0] = 0;
        return needed;
    }
    const std::string text = exported(escape);
    if (!text.empty()) std::memcpy(destination, text.data(), text.size());
    if (!raw) destination[text.size()] = 0;
    return text.size();
}

std::string pdfString::exported(bool escape) const {
    std::string out;
    if (kind_ == literal) {
        if (!escape) return data_;
        appendEscapedLiteral(out, data_);
    } else if (kind_ == hexadecimal) {
        if (!escape) return data_;
        appendHexDigits(out, data_);
    }
    return out;
}

int pdfString::compare(const pdfString& a, const pdfString& b) {
    if (a.data_.empty()) return b.data_.empty() ? 0 : -1;
    if (b.data_.empty()) return 1;
    const size_t n = a.data_.size() < b.data_.size() ? a.data_.size() : b.data_.size();
    for (size_t i = 0; i < n; ++i) {
        // Signed bytes: keys with high bytes sort before plain ASCII.
        signed char x = static_cast<signed char>(a.data_[i]);
        signed char y = static_cast<signed char>(b.data_[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.data_.size() == b.data_.size()) return 0;
    return a.data_.size() < b.data_.size() ? -1 : 1;
}

std::string decodeLiteralBody(const char* body, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(body[i]);
        if (c == '\r') {
            // A line end inside a string is one line feed, whichever it was.
            if (i + 1 < length && body[i + 1] == '\n') ++i;
            out.push_back('\n');
            continue;
        }
        if (c != '\\') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (++i >= length) break;
        const unsigned char next = static_cast<unsigned char>(body[i]);
        if (next >= '0' && next <= '7') {
            unsigned value = 0;
            size_t count = 0;
            while (count < 3 && i < length && static_cast<unsigned char>(body[i]) >= '0' &&
                   static_cast<unsigned char>(body[i]) <= '7') {
                value =
                    value * 8 + static_cast<unsigned>(static_cast<unsigned char>(body[i]) - '0');
                ++i;
                ++count;
            }
            --i;
            out.push_back(static_cast<char>(value & 0xFF));
        } else if (next == '\r' || next == '\n') {
            // A backslash before a line end continues the string on the next line.
            if (next == '\r' && i + 1 < length && body[i + 1] == '\n') ++i;
        } else {
            const int decoded = decodeEscape(next);
            // An unknown escape stands for the byte itself.
            out.push_back(static_cast<char>(decoded > 0 ? decoded : next));
        }
    }
    return out;
}

std::string decodeHexBody(const char* body, size_t length) {
    std::string out;
    out.reserve(length / 2 + 1);
    int high = -1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(body[i]);
        if (!isHexDigit(c)) continue;
        if (high < 0) {
            high = hexValue(c);
        } else {
            out.push_back(static_cast<char>(high * 16 + hexValue(c)));
            high = -1;
        }
    }
    if (high >= 0) out.push_back(static_cast<char>(high * 16));
    return out;
}

// No exact reserve here: called once per string of an object into one growing text, it
// would reallocate that text at every string.
void appendEscapedLiteral(std::string& out, const std::string& bytes) {
    // Runs of bytes that need no escape go in whole: most strings are all one run.
    const char* const data = bytes.data();
    size_t run = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // Every byte that is escaped is ')' or below, but for the backslash.
        if (c > ')' && c != '\\') continue;
        const char letter = encodeEscape(c);
        if (letter == 0) continue;
        out.append(data + run, i - run);
        out.push_back('\\');
        out.push_back(letter);
        run = i + 1;
    }
    out.append(data + run, bytes.size() - run);
}

void appendHexDigits(std::string& out, const std::string& bytes) {
    for (unsigned char c : bytes) {
        out.push_back(hexDigit(c >> 4));
        out.push_back(hexDigit(c & 0x0F));
    }
}

}  // namespace colvane
