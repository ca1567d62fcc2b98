/*
 * Compiles an expression of alternatives separated by ';' or ',' into PCRE2 patterns and tells
 * whether a text matches at least one of them. The constructor does all the compiling and sizes
 * one match block that the patterns share; each test then tries them in order and stops at the
 * first hit. A shell-style mask has to go through convertMask first, whose result is an expression
 * the constructor can split.
 */
#include "filelist/strMatcher.h"

#include <cstring>

namespace colvane {

strMatcher::strMatcher(const char* expression, bool single, int flags_)
    : compileOptions((flags_ & ignoreCaseFlag) ? PCRE2_CASELESS : 0) {
    // With no pattern, matchData stays null, and matches answers 0 for every text.
    if (expression == nullptr || *expression == '\0') return;

    // Every alternative is cut from its own place in the expression; a trailing
    // separator adds none, and empty alternatives (two separators in a row, or one at
    // the start) are skipped, since an empty pattern would select every name.
    std::vector<std::string> alternatives;
    // A single expression keeps its separators, so "a{1,3}" stays one pattern; split, it would
    // become "a{1" and "3}".
    if (single) {
        alternatives.emplace_back(expression);
    } else {
        std::string current;
        for (const char* p = expression; *p != '\0'; ++p) {
            if (*p == ';' || *p == ',') {
                alternatives.push_back(current);
                current.clear();
            } else {
                current += *p;
            }
        }
        alternatives.push_back(current);
    }

    uint32_t largestCaptureCount = 0;
    for (const std::string& text : alternatives) {
        if (text.empty()) continue;
        S_compiledPattern pattern;
        PCRE2_SIZE offset = 0;
        pattern.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                     compileOptions, &pattern.errorCode, &offset, nullptr);
        pattern.errorOffset = offset;
        if (pattern.code == nullptr) continue;  // dropped silently
        // A failed JIT compile is no error: pcre2_match then interprets the pattern.
        pattern.jitCompiled = pcre2_jit_compile(pattern.code, PCRE2_JIT_COMPLETE) == 0;
        uint32_t captures = 0;
        if (pcre2_pattern_info(pattern.code, PCRE2_INFO_CAPTURECOUNT, &captures) == 0 &&
            captures > largestCaptureCount)
            largestCaptureCount = captures;
        patterns.push_back(pattern);
    }
    // One pair for the whole match plus one per group: "(a)(b);c" needs 3. With enough pairs, a
    // match never returns 0, which the rc > 0 test would take for a miss.
    if (!patterns.empty()) matchData = pcre2_match_data_create(largestCaptureCount + 1, nullptr);
}

strMatcher::~strMatcher() {
    for (S_compiledPattern& pattern : patterns) pcre2_code_free(pattern.code);
    if (matchData != nullptr) pcre2_match_data_free(matchData);
}

int strMatcher::matches(const char* text) const {
    if (text == nullptr) return 0;
    return matches(text, std::strlen(text));
}

// The search is unanchored, so "b" matches "abc". It writes to the shared matchData although
// const, so one matcher must not serve two threads at once.
int strMatcher::matches(const char* text, size_t length) const {
    if (matchData == nullptr || (text == nullptr && length != 0)) return 0;
    static const char empty[1] = {0};
    PCRE2_SPTR subject = reinterpret_cast<PCRE2_SPTR>(text != nullptr ? text : empty);
    for (const S_compiledPattern& pattern : patterns) {
        int rc = pcre2_match(pattern.code, subject, length, 0, 0, matchData, nullptr);
        if (rc > 0) return 1;
    }
    return 0;
}

// Anchors each alternative at both ends: "*.pdf;a?" becomes "^.*\.pdf$;^a.$". A null or empty mask
// gives "^$".
std::string convertMask(const char* mask) {
    std::string out = "^";
    // Room for the expression and the closing "$"; the terminator takes the last byte.
    const size_t limit = maskBufferSize - 1;
    for (const char* p = mask; p != nullptr && *p != '\0'; ++p) {
        const char* translation;
        char plain[2] = {*p, 0};
        switch (*p) {
            case '*':
                translation = ".*";
                break;
            case '?':
                translation = ".";
                break;
            case '.':
                translation = "\\.";
                break;
            case ';':
            case ',':
                translation = "$;^";
                break;
            default:
                translation = plain;
                break;
        }
        // A translation goes in whole or not at all, with one byte kept for the closing "$".
        if (out.size() + std::strlen(translation) + 1 > limit) break;
        out += translation;
        if (out.size() > maskBufferSize - 3) break;
    }
    out += "$";
    return out;
}

}  // namespace colvane
