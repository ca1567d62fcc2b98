// One pass over content by the token rules: operands are gathered until the operator
// that takes them, and the name operands of the operators that look up resources are
// kept under the category the operator looks in.
#include "syntax/contentNames.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "syntax/tokens.h"

namespace colvane {

namespace {

const char* const categoryKeys[resourceCategoryCount] = {
    "/Font", "/XObject", "/ExtGState", "/ColorSpace", "/Pattern", "/Shading", "/Properties",
};

// Bytes after an inline image's "EI" that must look like content text: binary image
// data can hold " EI " by chance, but seldom a run of text after it.
constexpr size_t textAfterImage = 64;

constexpr int noCategory = -1;

constexpr size_t minOperandsBound = 1024;

bool is(const char* op, char a, char b) { return op[0] == a && op[1] == b; }

// The category in which the operator op[0, length) looks up its name operands, or
// noCategory. Told by length and bytes: every operator of the content is asked.
int namingCategory(const char* op, size_t length) {
    if (length == 2) {
        if (is(op, 'T', 'f')) return categoryFont;
        if (is(op, 'D', 'o')) return categoryXObject;
        if (is(op, 'g', 's')) return categoryExtGState;
        if (is(op, 'c', 's') || is(op, 'C', 'S')) return categoryColorSpace;
        if (is(op, 's', 'h')) return categoryShading;
        if (is(op, 'D', 'P')) return categoryProperties;
    } else if (length == 3) {
        if (op[2] == 'n' && is(op, 's', 'c')) return categoryPattern;
        if (op[2] == 'N' && is(op, 'S', 'C')) return categoryPattern;
        if (op[2] == 'C' && is(op, 'B', 'D')) return categoryProperties;
    }
    return noCategory;
}

// true, false and null are operands, not operators.
bool isKeywordValue(const char* word, size_t length) {
    return (length == 4 &&
            (std::memcmp(word, "true", 4) == 0 || std::memcmp(word, "null", 4) == 0)) ||
           (length == 5 && std::memcmp(word, "false", 5) == 0);
}

// The name token text[begin, end) with its "/" dropped and #xx escapes decoded, into
// `name`, whose bytes are reused from one name to the next.
void decodeName(const char* text, size_t begin, size_t end, std::string& name) {
    name.clear();
    for (size_t i = begin + 1; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '#' && i + 2 < end && isHexDigit(static_cast<unsigned char>(text[i + 1])) &&
            isHexDigit(static_cast<unsigned char>(text[i + 2]))) {
            name += static_cast<char>(hexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                                      hexValue(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        } else {
            name += static_cast<char>(c);
        }
    }
}

std::string decodedName(const char* text, size_t begin, size_t end) {
    std::string name;
    decodeName(text, begin, end, name);
    return name;
}

// The names of one category, each kept once as it is met: a stream that sets its font on
// every line costs a lookup per use, not a string per use and a sort of them all.
class C_nameSet {
  public:
    void add(const char* text, size_t begin, size_t end) {
        // Most names hold no escape: their bytes after the "/" are the name itself.
        const char* bytes = text + begin + 1;
        size_t length = end - begin - 1;
        if (std::memchr(bytes, '#', length) != nullptr) {
            decodeName(text, begin, end, scratch_);
            bytes = scratch_.data();
            length = scratch_.size();
        }
        const std::string_view name(bytes, length);
        if (seen_.count(name) != 0) return;
        // The set's views point into the strings of a deque, which never move.
        kept_.emplace_back(name);
        seen_.insert(std::string_view(kept_.back()));
    }

    // The names, sorted.
    void take(std::vector<std::string>& out) {
        out.assign(std::make_move_iterator(kept_.begin()), std::make_move_iterator(kept_.end()));
        std::sort(out.begin(), out.end());
        seen_.clear();
        kept_.clear();
    }

  private:
    std::unordered_set<std::string_view> seen_;
    std::deque<std::string> kept_;
    std::string scratch_;
};

bool isTextByte(unsigned char c) {
    return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool looksLikeText(const char* text, size_t from, size_t end) {
    const size_t stop = std::min(end, from + textAfterImage);
    for (size_t i = from; i < stop; ++i)
        if (!isTextByte(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Whether text[from, to) may hold content rather than image data: a string opened or
// another inline image begun there.
bool mayHoldContent(const char* text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (text[i] == '(') return true;
        if (text[i] == 'B' && i + 1 < to && text[i + 1] == 'I' &&
            (i == from || isWhite(static_cast<unsigned char>(text[i - 1]))) &&
            (i + 2 >= to || !isRegular(static_cast<unsigned char>(text[i + 2]))))
            return true;
    }
    return false;
}

// From the first byte of an inline image's data: just past its "EI", or 0 when no
// "EI" ends it that can be trusted. An "EI" set off as a keyword but followed by other
// than text may still be the true end (binary strings or another image's data may
// follow it): a later "EI" is then not trusted when what lies between may be content,
// which would go unseen.
size_t inlineImageEnd(const char* text, size_t from, size_t end) {
    size_t doubted = 0;  // just past the first such "EI", or 0
    for (size_t i = from; i + 1 < end; ++i) {
        if (text[i] != 'E' || text[i + 1] != 'I') continue;
        if (i > from && !isWhite(static_cast<unsigned char>(text[i - 1]))) continue;
        const size_t after = i + 2;
        if (after < end && isRegular(static_cast<unsigned char>(text[after]))) continue;
        if (looksLikeText(text, after, end))
            return doubted != 0 && mayHoldContent(text, doubted, i) ? 0 : after;
        if (doubted == 0) doubted = after;
    }
    return 0;
}

bool isNumberStart(unsigned char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }

// Byte classes for the scan: inside an array or dictionary every white or regular byte is
// passed over alike (operators there are operands), and a string's bytes matter only
// where they nest, close or escape.
struct S_scanTables {
    bool passedInside[256];
    bool stringPlain[256];
    constexpr S_scanTables() : passedInside(), stringPlain() {
        for (int c = 0; c < 256; ++c) {
            const unsigned char b = static_cast<unsigned char>(c);
            passedInside[c] = isWhite(b) || !isDelimiter(b);
            stringPlain[c] = b != '(' && b != ')' && b != '\\';
        }
    }
};
constexpr S_scanTables scanTables{};

// From the "(" at text[i]: just past the ")" that closes it, nesting and escapes
// honoured as literalStringEnd does; 0 when the text ends first.
size_t literalEnd(const unsigned char* text, size_t i, size_t end) {
    size_t depth = 0;
    while (i < end) {
        const unsigned char c = text[i];
        if (c == '\\') {
            i = end - i > 1 ? i + 2 : end;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
        ++i;
        while (i < end && scanTables.stringPlain[text[i]]) ++i;
    }
    return 0;
}

class C_contentScan {
  public:
    C_contentScan(const char* text, size_t length, S_contentNames& names)
        : text_(text), end_(length), names_(names) {}

    bool run();

  private:
    void takeOperator(size_t begin, size_t end);
    void addOperand(size_t begin, size_t end);
    // The operands with each name once, in the order first met.
    void dropRepeatedOperands();
    // From just past "BI": past the image's "EI"; 0 when its end cannot be found.
    size_t passInlineImage(size_t from);

    const char* text_;
    size_t end_;
    S_contentNames& names_;
    C_nameSet found_[resourceCategoryCount];
    // The name operands since the last operator.
    std::vector<std::pair<size_t, size_t>> operands_;
    // Past this many, repeated names are dropped from the operands: content that names
    // one resource over and over before an operator, or at its end, keeps it once.
    size_t operandsBound_ = minOperandsBound;
};

void C_contentScan::addOperand(size_t begin, size_t end) {
    operands_.emplace_back(begin, end);
    if (operands_.size() <= operandsBound_) return;
    dropRepeatedOperands();
    operandsBound_ = std::max(minOperandsBound, 2 * operands_.size());
}

void C_contentScan::dropRepeatedOperands() {
    std::unordered_set<std::string> seen;
    std::string name;
    size_t kept = 0;
    for (const auto& span : operands_) {
        decodeName(text_, span.first, span.second, name);
        if (seen.insert(name).second) operands_[kept++] = span;
    }
    operands_.resize(kept);
}

void C_contentScan::takeOperator(size_t begin, size_t end) {
    const int category =
        operands_.empty() ? noCategory : namingCategory(text_ + begin, end - begin);
    // Every name operand counts: a tag before a property list's name, a colour space name
    // among components, cost a kept entry at most.
    if (category != noCategory)
        for (const auto& span : operands_) found_[category].add(text_, span.first, span.second);
    operands_.clear();
}

size_t C_contentScan::passInlineImage(size_t from) {
    // The image dictionary up to "ID": its name values may be colour space resources.
    size_t i = from;
    for (;;) {
        const S_token t = nextToken(text_, i, end_);
        if (t.kind == tokenKind::end || !t.closed) return 0;
        if (t.kind == tokenKind::name) {
            found_[categoryColorSpace].add(text_, t.begin, t.end);
        } else if (t.kind == tokenKind::regular && tokenIs(text_, t.begin, t.end, "ID")) {
            // One white byte ends the keyword; the data follow it.
            size_t data = t.end;
            if (data < end_ && isWhite(static_cast<unsigned char>(text_[data]))) ++data;
            return inlineImageEnd(text_, data, end_);
        } else if (t.kind == tokenKind::delimiter) {
            return 0;
        }
        i = t.end;
    }
}

// The token rules of nextToken, stepped here byte by byte: content is mostly short
// tokens, and a call and a token record for each cost more than the bytes themselves.
bool C_contentScan::run() {
    const unsigned char* const t = reinterpret_cast<const unsigned char*>(text_);
    size_t i = 0;
    int depth = 0;  // of the arrays and dictionaries an operand opened
    for (;;) {
        if (depth > 0)
            while (i < end_ && scanTables.passedInside[t[i]]) ++i;
        else
            while (i < end_ && isWhite(t[i])) ++i;
        if (i >= end_) {
            dropRepeatedOperands();
            for (const auto& span : operands_)
                names_.trailing.push_back(decodedName(text_, span.first, span.second));
            for (size_t c = 0; c < resourceCategoryCount; ++c) found_[c].take(names_.names[c]);
            return true;
        }
        const unsigned char c = t[i];
        if (isRegular(c)) {
            size_t stop = i + 1;
            while (stop < end_ && isRegular(t[stop])) ++stop;
            if (depth > 0 || isNumberStart(c) || isKeywordValue(text_ + i, stop - i)) {
                i = stop;
                continue;
            }
            if (stop - i == 2 && is(text_ + i, 'B', 'I')) {
                operands_.clear();
                i = passInlineImage(stop);
                if (i == 0) return false;
                continue;
            }
            takeOperator(i, stop);
            depth = 0;
            i = stop;
            continue;
        }
        switch (c) {
            case '%':  // a comment, up to the end of its line
                while (i < end_ && t[i] != '\r' && t[i] != '\n') ++i;
                break;
            case '/': {
                size_t stop = i + 1;
                while (stop < end_ && isRegular(t[stop])) ++stop;
                addOperand(i, stop);
                i = stop;
                break;
            }
            case '(':
                i = literalEnd(t, i, end_);
                if (i == 0) return false;
                break;
            case '<':
                if (i + 1 < end_ && t[i + 1] == '<') {
                    ++depth;
                    i += 2;
                } else {
                    const size_t close = hexClose(text_, i, end_);
                    if (close >= end_) return false;
                    i = close + 1;
                }
                break;
            case '>':
                // A lone ">" closes nothing: not content that the scan knows.
                if (i + 1 >= end_ || t[i + 1] != '>') return false;
                if (depth > 0) --depth;
                i += 2;
                break;
            case '[':
                ++depth;
                ++i;
                break;
            case ']':
                if (depth > 0) --depth;
                ++i;
                break;
            default:  // a stray ")", "{" or "}"
                return false;
        }
    }
}

}  // namespace

const char* resourceCategoryKey(size_t category) {
    return category < resourceCategoryCount ? categoryKeys[category] : nullptr;
}

bool scanContentNames(const char* text, size_t length, S_contentNames& names) try {
    if (length == 0) return true;
    C_contentScan scan(text, length, names);
    return scan.run();
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace colvane
