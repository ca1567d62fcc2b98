#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "driver/assembly.h"
#include "driver/console.h"
#include "driver/pdfFile.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace colvane {

namespace {

// Bytes below the blank end a script line's name and its selection.
constexpr unsigned char firstPrintable = 32;

bool isControl(char c) { return static_cast<unsigned char>(c) < firstPrintable; }

constexpr std::string_view passwordMarker = "-cU";

// One line, whole, without its line feed; false at the end of the file.
bool readScriptLine(FILE* file, std::string& line) {
    line.clear();
    int c = std::getc(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(file)) line += static_cast<char>(c);
    return true;
}

// The name as the console shows it: a name that took in the password marker, for want of a
// closing quote or of a blank before it, shows "***" for what follows the marker.
std::string shownName(const std::string& name) {
    const size_t marker = name.find(passwordMarker);
    if (marker == std::string::npos) return name;
    return name.substr(0, marker + passwordMarker.size()) + "***";
}

}  // namespace

void runScript(S_assemblyState& state, const char* scriptFile) {
    FILE* console = state.settings.console;
    // Only a regular file is read as a script: opening a named pipe would wait for a
    // writer that may never come.
    FILE* file =
        platform::isRegularFile(scriptFile) ? platform::openFile(scriptFile, "rb") : nullptr;
    if (file == nullptr) {
        sayError(console, scriptFile, "can't open script file %s <--------------\r\n",
                 platform::consoleFileName(scriptFile).c_str());
        return;
    }
    std::string line;
    while (readScriptLine(file, line)) {
        if (line.empty() || isControl(line[0])) continue;

        // The name: quoted up to the same quote, or up to the first blank; a control
        // byte ends it in both cases.
        size_t start = 0;
        char terminator = ' ';
        if (line[0] == '"' || line[0] == '\'') {
            terminator = line[0];
            start = 1;
        }
        size_t end = start;
        while (end < line.size() && line[end] != terminator && !isControl(line[end])) ++end;
        const std::string name = line.substr(start, end - start);
        std::string rest = end < line.size() ? line.substr(end + 1) : std::string();

        for (size_t i = 0; i < rest.size(); ++i) {
            if (isControl(rest[i])) {
                rest.resize(i);
                break;
            }
        }
        // "-cU" and the user password end the line; the character just before
        // "-cU" (normally a blank) belongs to neither.
        std::string password;
        const size_t marker = rest.find(passwordMarker);
        if (marker != std::string::npos) {
            password = rest.substr(marker + passwordMarker.size());
            rest.resize(marker > 0 ? marker - 1 : 0);
        }

        // The line's bytes are shown as they are; the name they give is opened.
        std::unique_ptr<C_pdfFile> input = openInsertionInput(
            console, platform::fileNameFromCommandLine(name),
            marker != std::string::npos ? password.c_str() : nullptr, shownName(name));
        if (!input) continue;
        state.takenFromFile = 0;
        insertionLoop(state, *input, rest.c_str());
        // An input's finish only closes its file: nothing of it is left to report.
        (void)input->finish();
    }
    std::fclose(file);
}

}  // namespace colvane
