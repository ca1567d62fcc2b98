// Encoders of the standard stream filters and predictors, for fixtures. The end-to-end
// tests have qpdf and poppler read what these make, so a fault here shows there too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace colvane::test {

inline std::string asciiHexEncoded(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        out += digits[c >> 4];
        out += digits[c & 15];
        if (i % 32 == 31) out += '\n';
    }
    return out + ">";
}

inline std::string ascii85Encoded(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        const size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t value = 0;
        for (size_t k = 0; k < 4; ++k)
            value = value << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        if (n == 4 && value == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k, value /= 85) group[k] = static_cast<char>('!' + value % 85);
        out.append(group, n + 1);
        if (i % 64 == 60) out += '\n';
    }
    return out + "~>";
}

// Repeats of three bytes or more as runs, the rest as literal runs.
inline std::string runLengthEncoded(const std::string& data) {
    std::string out;
    size_t i = 0;
    std::string literal;
    auto flush = [&] {
        for (size_t at = 0; at < literal.size(); at += 128) {
            const size_t n = std::min<size_t>(128, literal.size() - at);
            out += static_cast<char>(n - 1);
            out += literal.substr(at, n);
        }
        literal.clear();
    };
    while (i < data.size()) {
        size_t run = 1;
        while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
        if (run >= 3) {
            flush();
            out += static_cast<char>(257 - run);
            out += data[i];
        } else {
            literal.append(data, i, run);
        }
        i += run;
    }
    flush();
    return out + static_cast<char>(128);
}

// LZW codes of 9 to 12 bits, a clear code first and whenever the table fills up. With
// earlyChange the width grows one code early, as readers assume by default.
inline std::string lzwEncoded(const std::string& data, bool earlyChange = true) {
    const unsigned early = earlyChange ? 1 : 0;
    std::string out;
    uint32_t bits = 0;
    unsigned held = 0;
    unsigned width = 9;
    auto emit = [&](unsigned code) {
        bits = bits << width | code;
        held += width;
        while (held >= 8) {
            out += static_cast<char>((bits >> (held - 8)) & 0xFF);
            held -= 8;
        }
        bits &= (1u << held) - 1;
    };
    std::map<std::string, unsigned> table;
    unsigned next = 258;
    auto reset = [&] {
        table.clear();
        for (unsigned c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
        next = 258;
        width = 9;
    };
    reset();
    emit(256);
    std::string w;
    for (char c : data) {
        std::string wc = w + c;
        if (table.count(wc) != 0) {
            w = wc;
            continue;
        }
        emit(table[w]);
        table[wc] = next++;
        // The reader adds each entry one code later than the writer does.
        while (width < 12 && (next - 1) + early >= (1u << width)) ++width;
        if (next == 4096) {
            emit(256);
            reset();
        }
        w = std::string(1, c);
    }
    if (!w.empty()) {
        emit(table[w]);
        while (width < 12 && next + early >= (1u << width)) ++width;
    }
    emit(257);
    if (held > 0) out += static_cast<char>((bits << (8 - held)) & 0xFF);
    return out;
}

// The PNG predictors over rows of `columns` one-byte samples, the row type taken in turn
// from `types` (0 none, 1 Sub, 2 Up, 3 Average, 4 Paeth).
inline std::string pngPredicted(const std::string& raw, size_t columns,
                                const std::string& types = "\2") {
    auto byte = [](const std::string& s, size_t i) {
        return static_cast<int>(static_cast<unsigned char>(s[i]));
    };
    std::string out, previous(columns, '\0');
    size_t row = 0;
    for (size_t at = 0; at < raw.size(); at += columns, ++row) {
        const std::string line = raw.substr(at, columns);
        const int type = types[row % types.size()];
        out += static_cast<char>(type);
        for (size_t i = 0; i < line.size(); ++i) {
            const int left = i > 0 ? byte(line, i - 1) : 0;
            const int up = byte(previous, i);
            const int upLeft = i > 0 ? byte(previous, i - 1) : 0;
            int guess = 0;
            if (type == 1) guess = left;
            if (type == 2) guess = up;
            if (type == 3) guess = (left + up) / 2;
            if (type == 4) {
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                guess = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            out += static_cast<char>((byte(line, i) - guess) & 0xFF);
        }
        previous = line;
    }
    return out;
}

// TIFF predictor 2 with one colour of 8 bits: each byte less its left neighbour.
inline std::string tiffPredicted(const std::string& raw, size_t columns) {
    std::string out = raw;
    for (size_t at = 0; at < raw.size(); at += columns)
        for (size_t i = std::min(columns, raw.size() - at) - 1; i > 0; --i)
            out[at + i] = static_cast<char>(raw[at + i] - raw[at + i - 1]);
    return out;
}

}  // namespace colvane::test
