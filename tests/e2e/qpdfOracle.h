// What qpdf says about a file, for the listing and update tests: its JSON report
// read by a small parser, and the Info dictionary's string values as bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/run.h"

namespace colvane::test {

// One node type serves for every kind of value: `text` is used by scalars, `items` by arrays and
// `members` by objects, and the rest stay empty. Members are a vector of pairs, so they keep the
// order of the report, and a repeated key stays as a second pair.
struct Json {
    enum Type { null, boolean, number, string, array, object } type = null;
    std::string text;  // a string's value (UTF-8), or a number's or boolean's text
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // A linear search that gives the first match. On anything but an object `members` is empty, so
    // the answer is nullptr just as for a missing key. The pointer reaches into this node and
    // holds only as long as the tree it belongs to.
    const Json* get(const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
    // The type is tested as well as the text, because the JSON string "true" has the same `text`.
    bool isTrue() const { return type == boolean && text == "true"; }
};

// Encodes one code point in one to four bytes: the lead byte carries the top bits, each following
// byte six more. U+20AC gives 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, which is E2 82 AC.
inline void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A recursive descent parser over one text. All methods advance the same cursor `p_`, which is
// never set back, so an instance serves for one parse.
class JsonParser {
  public:
    explicit JsonParser(const std::string& text) : s_(text) {}
    // Succeeds only when a single value and the white space around it use up the whole text. After
    // a failure `out` may hold the part read so far, so the caller has to discard it.
    bool parse(Json& out) {
        bool ok = value(out);
        skip();
        return ok && p_ == s_.size();
    }

  private:
    void skip() {
        while (p_ < s_.size() &&
               (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t'))
            ++p_;
    }
    unsigned hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4 && p_ < s_.size(); ++i, ++p_) {
            char c = s_[p_];
            // Setting bit 0x20 folds A-F onto a-f, so both cases give 10 to 15; "00e9" becomes
            // 0xE9.
            v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    }
    // Expects the cursor on the opening quote and leaves it after the closing one. Text that ends
    // inside the string is a failure.
    bool str(std::string& out) {
        if (p_ >= s_.size() || s_[p_] != '"') return false;
        ++p_;
        while (p_ < s_.size() && s_[p_] != '"') {
            char c = s_[p_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= s_.size()) return false;
            char e = s_[p_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(p_, 2, "\\u") == 0) {
                        p_ += 2;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
                    }
                    appendUtf8(out, cp);
                    break;
                }
                // The quote, the backslash and the slash stand for themselves after a backslash.
                default:
                    out += e;
            }
        }
        if (p_ >= s_.size()) return false;
        ++p_;
        return true;
    }
    // The first character after white space selects the kind of value. Objects and arrays call
    // back into this method for their contents, and a failure at any depth ends the whole parse.
    bool value(Json& out) {
        skip();
        if (p_ >= s_.size()) return false;
        char c = s_[p_];
        if (c == '{') {
            out.type = Json::object;
            ++p_;
            skip();
            // The empty object has to be caught here, since the loop below demands a key at each
            // turn; that also makes a comma before the closing brace a failure.
            if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
            for (;;) {
                skip();
                std::string key;
                if (!str(key)) return false;
                skip();
                if (p_ >= s_.size() || s_[p_++] != ':') return false;
                Json v;
                if (!value(v)) return false;
                out.members.emplace_back(std::move(key), std::move(v));
                skip();
                if (p_ < s_.size() && s_[p_] == ',') {
                    ++p_;
                    continue;
                }
                return p_ < s_.size() && s_[p_++] == '}';
            }
        }
        if (c == '[') {
            out.type = Json::array;
            ++p_;
            skip();
            if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
            for (;;) {
                Json v;
                if (!value(v)) return false;
                out.items.push_back(std::move(v));
                skip();
                if (p_ < s_.size() && s_[p_] == ',') {
                    ++p_;
                    continue;
                }
                return p_ < s_.size() && s_[p_++] == ']';
            }
        }
        if (c == '"') {
            out.type = Json::string;
            return str(out.text);
        }
        // What is left is a bare word, taken up to the next delimiter. Only null, true and false
        // are recognised; other words count as a number with their text kept unconverted. An empty
        // word, as after the comma in "[1,]", is a failure.
        size_t start = p_;
        while (p_ < s_.size() && s_[p_] != ',' && s_[p_] != '}' && s_[p_] != ']' && s_[p_] != ' ' &&
               s_[p_] != '\n')
            ++p_;
        out.text = s_.substr(start, p_ - start);
        out.type = out.text == "null"                            ? Json::null
                   : (out.text == "true" || out.text == "false") ? Json::boolean
                                                                 : Json::number;
        return !out.text.empty();
    }

    // A reference, not a copy: the text has to outlive the parser.
    const std::string& s_;
    size_t p_ = 0;
};

// Ends in a space so that it can be put straight before the file name; without a password it adds
// nothing to the command.
inline std::string passwordOption(const std::string& password) {
    return password.empty() ? std::string() : "--password=" + shellQuote(password) + " ";
}

// qpdf's JSON report (version 2) with its objects and its encryption facts.
inline Json qpdfJson(const std::string& pdf, const std::string& password = "") {
    RunResult r = runShell("qpdf --json=2 --json-key=qpdf --json-key=encrypt " +
                           passwordOption(password) + shellQuote(pdf));
    Json j;
    // A report that does not parse is replaced by a null value, so that lookups in it find nothing
    // instead of half a tree. The exit code is not consulted here.
    if (!JsonParser(r.out).parse(j)) j = Json();
    return j;
}

// The value of an indirect object of the report ("12 0 R"), or null.
inline const Json* qpdfObject(const Json& report, const std::string& reference) {
    // In version 2 the "qpdf" entry is an array: a header first, then the map of objects keyed
    // like "obj:12 0 R". A stream has "stream" in place of "value", so it gives nullptr here too.
    const Json* q = report.get("qpdf");
    if (q == nullptr || q->items.size() < 2) return nullptr;
    const Json* o = q->items[1].get("obj:" + reference);
    return o != nullptr ? o->get("value") : nullptr;
}

// The trailer sits in the same map as the objects, under its own key. The pointer belongs to
// `report`, which must outlive it.
inline const Json* qpdfTrailer(const Json& report) {
    const Json* q = report.get("qpdf");
    if (q == nullptr || q->items.size() < 2) return nullptr;
    const Json* t = q->items[1].get("trailer");
    return t != nullptr ? t->get("value") : nullptr;
}

// Decodes UTF-8, which it expects to be well formed; a sequence cut off by the end of the text
// yields the bits read so far.
inline std::vector<uint32_t> codePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The mask drops the length marker of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The text as a UTF-16BE PDF string, byte-order mark first.
inline std::string utf16Bytes(const std::string& utf8) {
    std::string out = "\xFE\xFF";
    auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    for (uint32_t cp : codePoints(utf8)) {
        if (cp >= 0x10000) {
            // Above U+FFFF a character takes a surrogate pair: 0x1F600 leaves 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// The text in PDFDocEncoding where it agrees with Latin-1 (ASCII and A1 to FF but
// AD); "?" marks a character outside that range, so that a comparison shows it.
inline std::string pdfDocBytes(const std::string& utf8) {
    std::string out;
    for (uint32_t cp : codePoints(utf8)) {
        bool same = (cp >= 0x20 && cp < 0x7F) || cp == '\t' || cp == '\n' || cp == '\r' ||
                    (cp >= 0xA1 && cp <= 0xFF && cp != 0xAD);
        // One byte for each character, so positions after a "?" still line up.
        out += same ? static_cast<char>(cp) : '?';
    }
    return out;
}

// Gives -1 for anything but a hexadecimal digit, which lets the caller skip white space inside a
// hex string.
inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The string values of a dictionary as qpdf --show-object prints it, by key, as bytes.
// Values that are not strings (references, names, numbers) are left out.
inline std::map<std::string, std::string> dictionaryStrings(const std::string& text) {
    std::map<std::string, std::string> out;
    // All the lambdas below move this one cursor. Whatever is printed before the first "<<" is
    // passed over.
    size_t p = text.find("<<");
    if (p == std::string::npos) return out;
    p += 2;
    auto isDelimiter = [](char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '/' || c == '(' || c == '<' || c == '[' ||
               c == '>' || c == ']';
    };
    auto skipWhite = [&] {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\n' || text[p] == '\r')) ++p;
    };
    // The leading slash is taken as part of the token, so keys come out as "/Title".
    auto token = [&] {
        size_t start = p;
        if (p < text.size() && text[p] == '/') ++p;
        while (p < text.size() && !isDelimiter(text[p])) ++p;
        return text.substr(start, p - start);
    };
    for (;;) {
        skipWhite();
        // The loop ends at the closing ">>" or at anything that is not a key.
        if (p >= text.size() || text.compare(p, 2, ">>") == 0 || text[p] != '/') break;
        std::string key = token();
        skipWhite();
        if (p >= text.size()) break;
        if (text[p] == '(') {
            std::string value;
            // Balanced parentheses may stand unescaped in a PDF string, so only the one that
            // brings the depth back to 0 ends it, and that one is not added to the value.
            int depth = 1;
            for (++p; p < text.size() && depth > 0; ++p) {
                char c = text[p];
                if (c == '\\' && p + 1 < text.size()) {
                    char e = text[++p];
                    if (e >= '0' && e <= '7') {
                        int v = 0;
                        for (int k = 0;
                             k < 3 && p < text.size() && text[p] >= '0' && text[p] <= '7'; ++k, ++p)
                            v = v * 8 + (text[p] - '0');
                        // The digit loop stops one past the last digit, and the outer loop will
                        // step once more. For "\101" this returns to the final 1, so the character
                        // after it is not lost.
                        --p;
                        value += static_cast<char>(v);
                        continue;
                    }
                    value += e == 'n'   ? '\n'
                             : e == 'r' ? '\r'
                             : e == 't' ? '\t'
                             : e == 'b' ? '\b'
                             : e == 'f' ? '\f'
                                        : e;
                    continue;
                }
                if (c == '(') ++depth;
                if (c == ')' && --depth == 0) break;
                value += c;
            }
            ++p;
            out[key] = value;
        } else if (text[p] == '<' && text.compare(p, 2, "<<") != 0) {
            std::string value;
            // The first digit of a pair waits here; -1 means that none is waiting.
            int high = -1;
            for (++p; p < text.size() && text[p] != '>'; ++p) {
                int v = hexValue(text[p]);
                if (v < 0) continue;
                if (high < 0) {
                    high = v;
                } else {
                    value += static_cast<char>(high * 16 + v);
                    high = -1;
                }
            }
            // PDF takes a missing last digit as 0: <414> is the bytes 41 40.
            if (high >= 0) value += static_cast<char>(high * 16);
            ++p;
            out[key] = value;
        } else if (text[p] == '[' || text.compare(p, 2, "<<") == 0) {
            // Nested arrays and dictionaries are skipped by one common depth. "[1 << /A 2 >>]"
            // goes 1, 2, 1, 0 and leaves the cursor after the last bracket.
            int depth = 0;
            do {
                if (text.compare(p, 2, "<<") == 0 || text.compare(p, 2, ">>") == 0) {
                    depth += text[p] == '<' ? 1 : -1;
                    p += 2;
                    continue;
                }
                if (text[p] == '[') ++depth;
                if (text[p] == ']') --depth;
                ++p;
            } while (p < text.size() && depth > 0);
        } else {
            // The first token is consumed in any case; the next two only if they complete a
            // reference. After "12 0 R" the cursor is past the R, while for a plain 42 it returns
            // to just behind the number, so that the following key is read as a key.
            std::string first = token();
            // A reference "N G R" is three tokens.
            size_t save = p;
            skipWhite();
            std::string second = token();
            skipWhite();
            std::string third = token();
            if (third != "R") p = save;
            (void)first;
            (void)second;
        }
    }
    return out;
}

// The string values of the file's Info dictionary, as bytes, by key ("/Title").
inline std::map<std::string, std::string> qpdfInfoStrings(const std::string& pdf,
                                                          const std::string& password = "") {
    RunResult trailer =
        runShell("qpdf --show-object=trailer " + passwordOption(password) + shellQuote(pdf));
    // The offset 6 below is the length of this search text, and atoi stops at the space after the
    // object number: "/Info 12 0 R" gives 12. A trailer without the entry yields an empty map, as
    // does an Info dictionary without strings.
    size_t at = trailer.out.find("/Info ");
    if (at == std::string::npos) return {};
    int number = std::atoi(trailer.out.c_str() + at + 6);
    RunResult info = runShell("qpdf --show-object=" + std::to_string(number) + " " +
                              passwordOption(password) + shellQuote(pdf));
    return dictionaryStrings(info.out);
}

}  // namespace colvane::test
