#include "filelist/listeFichiers.h"

#include <algorithm>
#include <cstring>

#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace colvane {

namespace {

constexpr size_t pathLimit = 5000;

// How many later numbers are tried when the list file name is taken already.
constexpr int nameAttempts = 1000;

// Bytes below the blank end a name read back from the list file.
constexpr unsigned char firstPrintable = 32;

bool hasControlByte(const std::string& name) {
    for (unsigned char c : name)
        if (c < firstPrintable) return true;
    return false;
}

// The alternatives of `expression` that get a list each (-as), or the whole expression
// as the only one.
std::vector<std::string> alternativesOf(const std::string& expression, bool perAlternative) {
    std::vector<std::string> alternatives;
    if (!perAlternative) {
        alternatives.push_back(expression);
        return alternatives;
    }
    // A separator that ends the expression adds no alternative.
    size_t wanted = 1;
    for (size_t i = 0; i < expression.size(); ++i)
        if ((expression[i] == ';' || expression[i] == ',') && i + 1 < expression.size()) ++wanted;
    std::string current;
    for (char c : expression) {
        if (c == ';' || c == ',') {
            alternatives.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    alternatives.push_back(current);
    alternatives.resize(wanted);
    return alternatives;
}

}  // namespace

int C_listDirectory::set(const char* path) {
    if (path == nullptr) path = "";
    size_t length = std::strlen(path);
    if (length >= pathLimit) return -1;
    if (length > 0 && path[length - 1] == platform::pathSeparator) --length;
    path_.assign(path, length);
    return static_cast<int>(length);
}

C_listeFichiers::C_listeFichiers(const char* dir, const char* expression, const char* excl,
                                 int flags, const C_listDirectory& listDirectory,
                                 leaveOutTest leaveOutFiles)
    : listFlags(flags),
      matchFlags((flags & ignoreCaseFlag) ? strMatcher::ignoreCaseFlag : 0),
      leaveOut(std::move(leaveOutFiles)) {
    const bool single = (flags & splitAlternativesFlag) == 0;

    const std::vector<std::string> alternatives =
        alternativesOf((expression == nullptr || *expression == '\0') ? ".*" : expression,
                       (flags & listPerAlternativeFlag) != 0);
    for (const std::string& alternative : alternatives)
        matchers.push_back(std::make_unique<strMatcher>(alternative.c_str(), single, matchFlags));
    pendingLists.resize(alternatives.size());

    if (excl != nullptr && *excl != '\0')
        exclusion = std::make_unique<strMatcher>(excl, single, matchFlags);

    directory = (dir == nullptr || *dir == '\0') ? std::string(".") + platform::pathSeparator : dir;
    if (directory.back() != platform::pathSeparator) directory += platform::pathSeparator;

    const std::string base = listDirectory.path().empty() ? std::string(".") : listDirectory.path();
    if (!createListFile(base)) {
        diagnostics().reportOn(stdout, diagnosticSeverity::error, S_where{tempFileName},
                               "impossible d'ouvire le fichier temporaire %s\n",
                               tempFileName.c_str());
        std::fflush(stdout);
        count = 0;
        return;
    }
    ownsTempFile = true;
    tempDirectoryKnown = platform::directoryIdentity(base, tempDirectoryIdentity.first,
                                                     tempDirectoryIdentity.second);

    count = walk(directory);
    for (size_t i = 1; i < pendingLists.size(); ++i)
        std::fwrite(pendingLists[i].data(), 1, pendingLists[i].size(), listFile);
    pendingLists.clear();
    bool written = std::fflush(listFile) == 0 && !std::ferror(listFile);

    if (written && (listFlags & (sortAscendingFlag | sortDescendingFlag)) && count > 1)
        written = sortList();

    if (!written) {
        // A list cut short (full disk, file-size limit) would drop names silently and
        // read one back cut: report it and offer no name at all.
        diagnostics().reportOn(stdout, diagnosticSeverity::error, S_where{tempFileName},
                               "error writing file %s <--------------\r\n", tempFileName.c_str());
        std::fflush(stdout);
        count = 0;
        closeList();
        // The write failure is what gets reported; a list file that stays is harmless.
        (void)platform::deleteScratch(tempFileName, tempFileSlot);
        ownsTempFile = false;
    }
}

bool C_listeFichiers::createListFile(const std::string& base) {
    // The list file is created exclusively: another run in the same directory in the
    // same second takes the next free number instead of sharing this one.
    int64_t stamp = platform::currentTime();
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        char name[sizeof "listeFichier_-9223372036854775808.tmp"];
        std::snprintf(name, sizeof name, "listeFichier_%lld.tmp",
                      static_cast<long long>(stamp + attempt));
        tempBareName = name;
        tempFileName = base + platform::pathSeparator + tempBareName;
        bool taken = false;
        listFile = platform::createScratch(tempFileName, tempFileSlot, &taken);
        // A name taken even for a moment (another run's list, gone since) means another
        // number; any other refusal would meet every number alike.
        if (listFile != nullptr || !taken) break;
    }
    return listFile != nullptr;
}

C_listeFichiers::~C_listeFichiers() {
    closeList();
    // A destructor has no one to tell that the list file could not be removed.
    if (ownsTempFile) (void)platform::deleteScratch(tempFileName, tempFileSlot);
}

int C_listeFichiers::walk(const std::string& dir) {
    // A directory reached a second time (through a link) is not walked again, so a
    // link that points back up cannot make the walk endless.
    uint64_t device = 0;
    uint64_t inode = 0;
    if (platform::directoryIdentity(dir, device, inode) && !visited.insert({device, inode}).second)
        return 0;

    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(dir, entries)) return 0;
    // The list file being written is not one of the names asked for.
    const bool holdsListFile = tempDirectoryKnown && device == tempDirectoryIdentity.first &&
                               inode == tempDirectoryIdentity.second;
    int added = 0;
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.isDirectory) {
            if ((listFlags & recurseFlag) && !entry.name.empty() && entry.name[0] != '.')
                added += walk(dir + entry.name + platform::pathSeparator);
            continue;
        }
        // One name per line: a name holding a line end or other control byte could
        // not be read back as itself.
        if (hasControlByte(entry.name)) continue;
        if (holdsListFile && entry.name == tempBareName) continue;
        // Expressions are typed, so they meet the name as a typed one would be.
        const std::string matched = platform::consoleFileName(entry.name);
        const bool kept = exclusion == nullptr || exclusion->matches(matched) == 0;
        if (!kept) continue;
        std::vector<size_t> matching;
        for (size_t i = 0; i < matchers.size(); ++i)
            if (matchers[i]->matches(matched)) matching.push_back(i);
        // Asked only of names that matched: it may have to look at the file.
        if (matching.empty() || (leaveOut && leaveOut(dir + entry.name))) continue;
        std::string line = dir + entry.name + "\r\n";
        for (size_t i : matching) {
            if (i == 0)
                std::fwrite(line.data(), 1, line.size(), listFile);
            else
                pendingLists[i] += line;
            ++added;
        }
    }
    return added;
}

bool C_listeFichiers::sortList() {
    std::rewind(listFile);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    std::string name;
    while (readLine(name)) names.push_back(name);
    // Byte order on unsigned values of the names as the console shows them, which keeps
    // the order of names typed in the code page; equal names keep their order.
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const std::string& n : names) keys.push_back(platform::consoleFileName(n));
    auto less = [&keys](size_t a, size_t b) {
        return std::lexicographical_compare(
            keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    };
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (listFlags & sortAscendingFlag)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return less(b, a); });
    // Same names, same total length: writing over the old contents replaces them all.
    if (names.size() != static_cast<size_t>(count)) return false;
    std::rewind(listFile);
    for (size_t i : order) {
        const std::string& n = names[i];
        std::fwrite(n.data(), 1, n.size(), listFile);
        std::fwrite("\r\n", 1, 2, listFile);
    }
    return std::fflush(listFile) == 0 && !std::ferror(listFile);
}

bool C_listeFichiers::readLine(std::string& name) {
    name.clear();
    int c = std::getc(listFile);
    if (c == EOF) return false;
    bool ended = false;
    for (; c != EOF && c != '\n'; c = std::getc(listFile)) {
        if (static_cast<unsigned char>(c) < firstPrintable) ended = true;
        if (!ended) name += static_cast<char>(c);
    }
    return true;
}

bool C_listeFichiers::firstName(std::string& name) {
    name.clear();
    if (listFile != nullptr) {
        std::fflush(listFile);
        std::rewind(listFile);
    } else {
        if (!ownsTempFile) return false;
        listFile = platform::openFile(tempFileName, "rb");
        if (listFile == nullptr) return false;
    }
    return readLine(name);
}

bool C_listeFichiers::nextName(std::string& name) {
    name.clear();
    if (listFile == nullptr) return false;
    return readLine(name);
}

void C_listeFichiers::closeList() {
    if (listFile != nullptr) {
        std::fclose(listFile);
        listFile = nullptr;
    }
}

}  // namespace colvane
