// Everything the command line says about one run, read before any file is touched.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "filelist/listeFichiers.h"

namespace colvane {

enum class RunMode { usage, assemble, assembleSplit, listInfo, update, showVersion };

// Bits of S_settings::listFlags, handed to the file list.
enum ListFlag : int {
    recurse = 0x01,
    sortAscending = 0x02,
    sortDescending = 0x04,
    splitAlternatives = 0x08,
    ignoreCase = 0x10,
    listPerAlternative = 0x20,
};

// Bits of S_settings::infoColumns (-g letters N F C H A K S T O, and J for JSON lines).
enum InfoColumn : int {
    colPageCount = 0x01,
    colFileName = 0x02,
    colSecurity = 0x04,
    colHeader = 0x08,
    colAuthor = 0x10,
    colKeywords = 0x20,
    colSubject = 0x40,
    colTitle = 0x80,
    colOutlines = 0x100,
    colJson = 0x200,  // a format, not a column: the other bits choose the facts
};

// The font index of a stamp style whose font the command line does not give.
constexpr int notGivenFont = -1;

// Seven information keys, two slots each, and a terminating null pair.
constexpr int infoPairSlots = 16;

// What the command line says about one stamp style (-Tx -Ty -Ts -Tc -Tf -To, or the
// same letters after -N): 0 and null mean not given, and so does a font index of -1.
struct S_stampOptions {
    const char* angleText = nullptr;  // converted when it is applied
    int x = 0;
    int y = 0;
    int size = 0;
    const char* colorText = nullptr;
    int fontIndex = notGivenFont;
};

// Text fields point into the record's own copies of the arguments (null: not given),
// so the record can be neither copied nor moved.
struct S_settings {
    S_settings() = default;
    S_settings(const S_settings&) = delete;
    S_settings& operator=(const S_settings&) = delete;

    // Console and mode
    FILE* console = stdout;  // null after -S
    RunMode runMode = RunMode::assemble;
    // -e: the exit status tells a script how the run went, and failure lines also go
    // to standard error.
    bool scriptStatus = false;
    // The argument that stopped the reading because it is no option (null: none did).
    const char* badArgument = nullptr;

    // Inputs and output
    const char* searchDirectory = nullptr;
    const char* fileExpression = nullptr;
    bool haveMask = false;  // the first -M was converted into maskBuffer
    std::string maskBuffer;
    int listFlags = sortAscending | splitAlternatives | ignoreCase;
    const char* outputName = nullptr;
    const char* pageSelection = nullptr;
    const char* scriptFile = nullptr;
    const char* bookmarkFile = nullptr;
    bool keepOutlines = false;
    // -i: one top-level outline item per input, its own outline nested under it.
    bool outlinePerInput = false;
    int splitPages = 0;
    // -k: identical objects written once, object streams and a cross-reference stream.
    bool compactOutput = false;
    // Where the run's list files are made: the current directory.
    C_listDirectory listDirectory;

    // Document information: key, value, key, value, ..., then a null key.
    const char* infoPairs[infoPairSlots] = {};
    int infoPairCount = 0;

    // Security
    const char* userPassword = nullptr;
    const char* ownerPassword = nullptr;
    const char* restrictions = nullptr;
    int keyLength = 0;
    bool aes256 = false;  // -cA: AES-256 instead of RC4
    bool noEncryption = false;

    // Stamps and rotation
    const char* stampText = nullptr;
    S_stampOptions textStamp;  // -T...
    bool numberingOn = false;
    S_stampOptions numberStamp;  // -N...
    int firstNumber = 0;
    int rotation = 0;

    // Information listing and update
    int infoColumns = 0;
    bool keepBackup = true;
    bool copyInfo = true;

    // Number of arguments after the program name.
    int argumentCount = 0;

    // Owned copies of the arguments; a deque keeps their addresses stable.
    std::deque<std::string> arguments;
};

// Reads the arguments (argv[0] is the program name) into `settings`, which must be
// freshly constructed.
void parseCommandLine(int argc, const char* const* argv, S_settings& settings);

// Whether the command line holds -e anywhere, even after an argument that stops the
// reading: a script must learn that its command line was wrong.
[[nodiscard]] bool asksScriptStatus(int argc, const char* const* argv);

// The three banner lines; the last one has no line end. Nothing when `stream` is null.
void printBanner(FILE* stream);

// The decimal conversion used for option numbers: leading blanks, optional sign,
// digits; no digits gives 0. Values beyond the range of int are clamped.
[[nodiscard]] int readOptionNumber(const char* text);

}  // namespace colvane
