#include "document/outputSecurity.h"

#include <cstring>
#include <string>

#include "document/outputDocument.h"
#include "platform/fileio.h"
#include "platform/platform.h"
#include "security/pdfEncrypt.h"

namespace colvane {

namespace {

// The two header lines are short; the window only has to hold them.
constexpr size_t headerWindow = 1024;

// The clear output's first two lines, to be written again at the start of the new file.
bool copyHeader(FILE* clear, FILE* destination) {
    if (platform::seekFile(clear, 0, SEEK_SET) != 0) return false;
    char window[headerWindow];
    const size_t got = std::fread(window, 1, sizeof window, clear);
    size_t end = 0;
    for (int line = 0; line < 2 && end < got; ++line) {
        const void* lf = std::memchr(window + end, '\n', got - end);
        if (lf == nullptr) break;
        end = static_cast<size_t>(static_cast<const char*>(lf) - window) + 1;
    }
    return end > 0 && std::fwrite(window, 1, end, destination) == end;
}

// The output's /ID, from random bytes, the time, its bare name and the clear file's size.
// The folder is left out: a build whose random bytes are fixed then writes the same bytes
// wherever it runs.
bool makeOutputId(C_outputDocument& output, FILE* clear) {
    if (platform::seekFile(clear, 0, SEEK_END) != 0) return false;
    const int64_t size = platform::tellFile(clear);
    const std::string& name = output.fileName();
    const size_t slash = name.find_last_of(platform::pathSeparators);
    return size >= 0 && output.writer().makeFileId(
                            slash == std::string::npos ? name : name.substr(slash + 1), size);
}

}  // namespace

bool encryptOutputFile(C_outputDocument& output) {
    pdfEncrypt* handler = output.security();
    FILE* clear = output.file().handle();
    if (handler == nullptr || clear == nullptr) return false;
    // Created exclusively and registered, so that a signal removes it too.
    int slot = -1;
    const std::string name = platform::reserveScratchName(output.fileName(), slot);
    FILE* destination = name.empty() ? nullptr : platform::openFile(name, "wb");
    const bool ok = destination != nullptr && makeOutputId(output, clear) &&
                    copyHeader(clear, destination) && handler->encryptOutput(clear, destination) &&
                    std::fflush(destination) == 0;
    if (!ok) {
        // Never left in the clear: the output is reported as not written.
        if (destination != nullptr) std::fclose(destination);
        if (!name.empty()) (void)platform::deleteScratch(name, slot);
        output.file().noteWriteResult(false);
        return false;
    }
    output.replaceFile(destination, name, slot);
    return true;
}

}  // namespace colvane
