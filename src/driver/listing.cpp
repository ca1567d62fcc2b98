#include "driver/listing.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "driver/assembly.h"
#include "driver/console.h"
#include "driver/jsonListing.h"
#include "driver/pdfFile.h"
#include "filelist/listeFichiers.h"
#include "outlines/outlines.h"
#include "platform/pdfText.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "security/inputSecurity.h"

namespace colvane {

namespace {

// A listing line is built in a buffer of this size, so it keeps one byte less.
constexpr size_t listingLineSize = 5000;
// The buffer the listing reads each information value into; a longer value lists empty.
constexpr size_t listingValueSize = 1049;
constexpr size_t filterNameSize = C_inputSecurity::maxFilterNameLength + 1;

void writeAll(FILE* stream, const std::string& bytes) {
    if (!bytes.empty()) (void)std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

void appendNumber(std::string& line, long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%li;", value);
    line += text;
}

// The value as getInfo gives it into the listing's buffer, zero bytes included, in the
// console's text; empty when absent or when it does not fit.
std::string listedValue(const C_pdfFile& document, const char* key) {
    char buffer[listingValueSize];
    const int32_t length = document.getInfo(buffer, sizeof buffer, key);
    if (length <= 0 || static_cast<size_t>(length) > sizeof buffer) return std::string();
    return platform::consoleTextFromPdf(std::string_view(buffer, static_cast<size_t>(length)));
}

// Columns in the order they are listed, with their header titles.
struct S_valueColumn {
    int bit;
    const char* key;
    const char* title;
};
constexpr S_valueColumn valueColumns[] = {
    {colAuthor, "/Author", "Author"},
    {colKeywords, "/Keywords", "keywords"},
    {colSubject, "/Subject", "Subject"},
    {colTitle, "/Title", "Title"},
};

std::string headerLine(int columns) {
    std::string line;
    if (columns & colFileName) line += "file name;";
    if (columns & colPageCount) line += "number of pages;";
    for (const S_valueColumn& c : valueColumns)
        if (columns & c.bit) line += std::string(c.title) + ";";
    if (columns & colSecurity) line += "security handler;key length;user password;";
    return line;
}

// One file's line up to its outline column. A file that is not a readable PDF still
// gets every column: no pages, no values, no handler.
std::string fileLine(int columns, const std::string& name, C_pdfFile& input) {
    std::string line;
    if (columns & colFileName) line += platform::consoleFileName(name) + ";";
    if (columns & colPageCount) appendNumber(line, input.pageCount());
    for (const S_valueColumn& c : valueColumns)
        if (columns & c.bit) line += listedValue(input, c.key) + ";";
    if (columns & colSecurity) {
        char filter[filterNameSize] = {0};
        long bits = 0;
        long needed = 0;
        if (const C_inputSecurity* security = input.inputSecurity()) {
            (void)security->getFilterName(filter, sizeof filter);
            bits = security->lengthBits();
            needed = security->userPasswordNeeded() ? 1 : 0;
        }
        line += std::string(filter) + ";";
        appendNumber(line, bits);
        appendNumber(line, needed);
    }
    if (line.size() > listingLineSize - 1) line.resize(listingLineSize - 1);
    return line;
}

// Every information entry of the old version that the command line leaves unset,
// whatever its length.
void carryInfo(C_pdfFile& document, const std::string& oldName) {
    const C_pdfFile old(oldName, openMode::readInput);
    std::string value;
    std::string current;
    for (int32_t i = 0; i < C_pdfFile::infoKeyCount(); ++i) {
        const char* key = C_pdfFile::infoKeyName(i);
        if (!old.getInfo(key, value) || value.empty()) continue;
        if (document.getInfo(key, current) && current.empty())
            document.setInfo(key, value.data(), value.size());
    }
}

// Writes the new version of `name` under a scratch name; the scratch name once it
// is complete, "" (and nothing left behind) otherwise.
std::string writeNewVersion(const S_settings& s, const std::string& name, int& slot) {
    const std::string scratch = platform::reserveScratchName(name, slot);
    if (scratch.empty()) return scratch;
    bool written = false;
    {
        C_pdfFile document(scratch, openMode::createOutput);
        if (document.isOpen()) {
            applySecurityAndInformation(document, s);
            if (s.copyInfo) carryInfo(document, name);
            written = saveUpdate(document, name) == 0;
        }
    }
    if (written) {
        // The new version keeps the old one's permission bits once it is complete (and,
        // for an encrypted file, encrypted): until then it is its owner's only.
        platform::S_fileFacts facts;
        if (platform::fileFacts(name, facts)) platform::takeMode(scratch, facts);
        return scratch;
    }
    (void)platform::deleteScratch(scratch, slot);
    return std::string();
}

// Moves the old version to the backup name and the new one in its place. False, with
// the old version back under its name, when either move fails. A rename replaces an
// earlier backup; when it fails, whatever holds the backup name (another run's backup
// of this very file, saved a moment ago) is not this run's to delete.
bool installNewVersion(const std::string& name, const std::string& backup,
                       const std::string& scratch, int& slot) {
    if (!platform::renameFile(name, backup)) return false;
    if (platform::renameScratch(scratch, name, slot)) return true;
    (void)platform::renameFile(backup, name);
    return false;
}

// The files an update has taken: the paths their names led to and their device and
// inode before the update, so that a file the list reaches under a second name (a
// symbolic or a hard link) is rewritten once, not once more over its first rewrite.
struct S_updatedFiles {
    std::set<std::string> paths;
    std::set<std::pair<uint64_t, uint64_t>> identities;
};

// The new version is complete before the old one moves, so that whatever fails (or a
// signal that ends the run) leaves the old version under its name.
bool updateFile(const S_settings& s, const std::string& listed, S_updatedFiles& done,
                bool& repeated) {
    repeated = false;
    // A symbolic link is updated through: the file it names gets the new version and the
    // link stays. A file the runner may not write is not replaced.
    const std::string resolved = platform::resolvePath(listed);
    const std::string& name = resolved.empty() ? listed : resolved;
    platform::S_fileFacts facts;
    const bool known = platform::fileFacts(name, facts) && facts.regular;
    repeated = done.paths.count(name) != 0 ||
               (known && done.identities.count({facts.device, facts.inode}) != 0);
    if (repeated) return true;
    done.paths.insert(name);
    if (known) done.identities.insert({facts.device, facts.inode});
    if (!platform::mayReplace(name)) return false;
    const std::string backup = name + ".pdfbak";
    int slot = -1;
    const std::string scratch = writeNewVersion(s, name, slot);
    if (scratch.empty()) return false;
    // Without a backup the new version simply takes the old one's place: no backup of an
    // earlier update is touched, and no moment leaves the name without a file.
    const bool installed = s.keepBackup ? installNewVersion(name, backup, scratch, slot)
                                        : platform::renameScratch(scratch, name, slot);
    if (!installed) {
        (void)platform::deleteScratch(scratch, slot);
        return false;
    }
    return true;
}

// After -e a run without its inputs says so on standard error; the console shows the
// banner as it always has.
void reportMissingInput(const S_settings& s) {
    if (s.scriptStatus)
        diagnostics().reportOn(nullptr, diagnosticSeverity::error, S_where{},
                               "no input given (-M or -m) <--------------\r\n");
}

}  // namespace

bool runListing(const S_settings& settings) {
    if (settings.fileExpression == nullptr) {
        printBanner(settings.console);
        reportMissingInput(settings);
        return false;
    }
    // -S silences the console, not the listing.
    FILE* listStream = settings.console != nullptr ? settings.console : stdout;
    const int columns = settings.infoColumns;
    // JSON lines have no header, and a list without a file is no line at all.
    const bool json = (columns & colJson) != 0;
    if (!json && (columns & colHeader)) {
        std::string header = headerLine(columns);
        if (header.size() > listingLineSize - 1) header.resize(listingLineSize - 1);
        writeAll(listStream, header + "\r\n");
    }
    C_listeFichiers list(settings.searchDirectory, settings.fileExpression, nullptr,
                         settings.listFlags, settings.listDirectory);
    const bool any = list.nameCount() > 0;
    if (!any && !json) std::fputs("0", listStream);
    if (!any) {
        // Kept, and shown on standard error after -e: the listing itself stays as it is.
        diagnostics().reportOn(nullptr, diagnosticSeverity::error, S_where{},
                               "no matching file <--------------\r\n");
        if (!json) return false;
    }
    std::string name;
    for (bool more = list.firstName(name); more; more = list.nextName(name)) {
        C_pdfFile input(name, openMode::readInput);
        if (!input.isOpen())
            diagnostics().reportOn(nullptr, diagnosticSeverity::error, S_where{name},
                                   "error with file %s <--------------\r\n",
                                   platform::consoleFileName(name).c_str());
        if (json) {
            writeAll(listStream, jsonListingLine(columns, name, input) + "\n");
            continue;
        }
        writeAll(listStream, fileLine(columns, name, input));
        if (columns & colOutlines) {
            // Without the key the titles are ciphertext: none is listed, as no value is.
            if (input.isOpen() && !input.cannotDecrypt())
                listOutlines(*input.inputDocument(), listStream);
            std::fputs(";", listStream);
        }
        std::fputs("\r\n", listStream);
    }
    list.closeList();
    if (std::fflush(listStream) != 0 || std::ferror(listStream)) {
        diagnostics().reportOn(nullptr, diagnosticSeverity::error, S_where{},
                               "error writing the listing <--------------\r\n");
        return false;
    }
    return any;
}

bool runUpdate(const S_settings& settings) {
    if (settings.fileExpression == nullptr) {
        printBanner(settings.console);
        reportMissingInput(settings);
        return false;
    }
    // Backups of earlier updates are never updated themselves.
    C_listeFichiers list(settings.searchDirectory, settings.fileExpression, "pdfbak",
                         settings.listFlags, settings.listDirectory);
    if (list.nameCount() < 1) {
        sayError(settings.console, std::string_view(), "no matching file <--------------\r\n");
        return false;
    }
    std::string name;
    S_updatedFiles done;
    bool anyUpdated = false;
    for (bool more = list.firstName(name); more; more = list.nextName(name)) {
        bool repeated = false;
        const bool ok = updateFile(settings, name, done, repeated);
        if (repeated) continue;
        if (ok) {
            say(settings.console, "file %s updated\r\n", platform::consoleFileName(name).c_str());
            anyUpdated = true;
        } else {
            sayError(settings.console, name, "update of %s impossible <---------\r\n",
                     platform::consoleFileName(name).c_str());
        }
    }
    list.closeList();
    return anyUpdated;
}

}  // namespace colvane
