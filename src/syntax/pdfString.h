// A PDF string object (literal or hexadecimal) held as decoded bytes, and a plain
// byte buffer for raw values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace colvane {

class pdfString {
  public:
    enum Kind : int32_t { none = 0, hexadecimal = 1, literal = 2 };

    pdfString() = default;
    // Parses the string that starts at text (its opening delimiter), bounded by end.
    pdfString(const char* text, const char* end);

    // Decodes the string at text; returns the number of bytes produced, 0 on failure.
    size_t parse(const char* text, const char* end);
    size_t setBytes(const char* bytes, size_t n, Kind kind);
    size_t copyFrom(const pdfString& other);
    // Writes the text that goes between the delimiters (escaped or hex-encoded with
    // `escape`) followed by a NUL where the layout has one. Returns the bytes written,
    // or, when `size` is too small, writes a NUL at destination[0] and returns the size needed.
    size_t exportTo(char* destination, size_t size, bool escape) const;
    // The same text as exportTo, whatever its length.
    std::string exported(bool escape) const;
    static int compare(const pdfString& a, const pdfString& b);

    Kind kind() const { return kind_; }
    size_t length() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    const std::string& bytes() const { return data_; }

  private:
    Kind kind_ = none;
    std::string data_;
};

struct S_limitsPair {
    pdfString lowest;
    pdfString highest;
};

// The decoded bytes of a literal string body (between its parentheses), as the format
// reads them (an unknown escape keeps its byte, a backslash before a line end continues
// the line, a line end is one line feed), and of a hexadecimal string body (between
// < and >; an odd last digit is followed by 0).
std::string decodeLiteralBody(const char* body, size_t length);
std::string decodeHexBody(const char* body, size_t length);
// The written forms of those bodies: the escaped literal form (a backslash before
// "(", ")" and "\", the five short control escapes, every other byte itself) and
// two lowercase hexadecimal digits a byte. Appended to `out`.
void appendEscapedLiteral(std::string& out, const std::string& bytes);
void appendHexDigits(std::string& out, const std::string& bytes);

}  // namespace colvane
