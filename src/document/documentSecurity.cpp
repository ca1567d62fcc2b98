#include "document/documentSecurity.h"

#include <cstring>
#include <new>
#include <string>

#include "document/outputDocument.h"
#include "document/outputWriter.h"
#include "platform/diagnostics.h"
#include "platform/fileio.h"
#include "platform/platform.h"
#include "security/outputSecurity.h"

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

}  // namespace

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

bool encryptClearOutput(C_outputSecurity& handler, C_outputWriter& writer, FILE* clear,
                        FILE* destination) {
    std::vector<S_clearObject> objects;
    // An output's table bounds the list; memory that runs out fails the pass.
    try {
        clearObjectsOf(writer, objects);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t dictionary = writer.reserve();
    std::vector<int64_t> offsets;
    int64_t dictionaryOffset = -1;
    C_encryptionPass pass(handler, clear, destination);
    const bool ok = pass.run(objects, dictionary, offsets, dictionaryOffset);
    C_outputXrefTable& table = writer.table();
    for (size_t k = 0; k < objects.size() && k < offsets.size(); ++k)
        if (offsets[k] >= 0) table.setOffset(objects[k].number, offsets[k]);
    if (dictionaryOffset < 0) return false;
    table.setOffset(dictionary, dictionaryOffset);
    table.setEncryptObject(dictionary);
    return ok;
}

void clearObjectsOf(const C_outputWriter& writer, std::vector<S_clearObject>& objects) {
    objects.clear();
    const C_outputXrefTable& table = writer.table();
    for (int32_t n = 1; n < table.count(); ++n) {
        const S_outputEntry* e = table.entry(n);
        if (e == nullptr || e->type == 'f') continue;
        if (e->offset == 0) {
            diagnostics().warning(S_where{{}, n}, "offset null 6, objet %i !!\r\n",
                                  static_cast<int>(n));
            continue;
        }
        objects.push_back({n, e->generation, e->offset, e->end > 0 ? e->end : e->offset});
    }
}

bool encryptOutputFile(C_outputDocument& output) {
    C_outputSecurity* handler = output.security();
    FILE* clear = output.file().handle();
    if (handler == nullptr || clear == nullptr) return false;
    // Created exclusively and registered, so that a signal removes it too.
    int slot = -1;
    const std::string name = platform::reserveScratchName(output.fileName(), slot);
    FILE* destination = name.empty() ? nullptr : platform::openFile(name, "wb");
    const bool ok = destination != nullptr && makeOutputId(output, clear) &&
                    copyHeader(clear, destination) &&
                    encryptClearOutput(*handler, output.writer(), clear, destination) &&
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
