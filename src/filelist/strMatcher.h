// Regular expressions split into alternatives, compiled once and matched against
// file names or object texts.
#pragma once

#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace colvane {

// One compiled alternative.
struct S_compiledPattern {
    pcre2_code* code = nullptr;  // owned
    int errorCode = 0;           // compile error code (0 when it compiled)
    size_t errorOffset = 0;      // where compiling failed
    bool jitCompiled = false;    // the pattern was studied (JIT); matching works either way
};

class strMatcher {
  public:
    // Bit of `flags`: ignore case.
    static constexpr int ignoreCaseFlag = 0x01;

    // `expression` is NUL-terminated. Unless `single`, it is split at every ";" and ","
    // into alternatives; an alternative that does not compile, or that is empty, is
    // dropped. An empty expression matches nothing.
    strMatcher(const char* expression, bool single, int flags);
    ~strMatcher();
    strMatcher(const strMatcher&) = delete;
    strMatcher& operator=(const strMatcher&) = delete;

    // 1 when an alternative matches somewhere in the text, otherwise 0.
    [[nodiscard]] int matches(const char* text) const;
    // Same, looking at exactly `length` bytes of `text` (which need not be terminated).
    [[nodiscard]] int matches(const char* text, size_t length) const;
    [[nodiscard]] int matches(const std::string& text) const {
        return matches(text.data(), text.size());
    }

    [[nodiscard]] int patternCount() const { return static_cast<int>(patterns.size()); }
    [[nodiscard]] uint32_t getCompileOptions() const { return compileOptions; }

  private:
    std::vector<S_compiledPattern> patterns;
    uint32_t compileOptions = 0;
    pcre2_match_data* matchData = nullptr;  // shared by every alternative; sized for the largest
};

// Size of the buffer that holds a translated mask, terminator included.
constexpr size_t maskBufferSize = 5000;

// Translates a file mask ("*", "?", alternatives separated by ";" or ",") into an
// anchored regular expression of at most maskBufferSize - 1 characters: the
// translation stops before a mask character whose translation would leave no room
// for the closing "$".
[[nodiscard]] std::string convertMask(const char* mask);

}  // namespace colvane
