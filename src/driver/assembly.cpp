#include "driver/assembly.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/catalogParts.h"
#include "document/formMerge.h"
#include "document/structureTree.h"
#include "driver/console.h"
#include "driver/pageSelection.h"
#include "driver/pdfFile.h"
#include "filelist/listeFichiers.h"
#include "outlines/embeddedFiles.h"
#include "outlines/linkDestinations.h"
#include "outlines/nameTrees.h"
#include "outlines/outlines.h"
#include "outlines/titleText.h"
#include "platform/numbers.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "security/inputSecurity.h"
#include "security/outputSecurity.h"
#include "stamps/stamps.h"

namespace colvane {

namespace {

// The parts of a split are numbered with at least three digits: "<base>_001.pdf".
constexpr size_t partDigits = 3;
constexpr std::string_view pdfSuffix = ".pdf";

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters in either case, as the "C" locale compares them.
bool endsWithIgnoringCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const size_t start = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i)
        if (asciiLower(text[start + i]) != asciiLower(suffix[i])) return false;
    return true;
}

std::string partName(const std::string& baseName, int32_t part) {
    char number[sizeof "_-2147483648.pdf"];
    std::snprintf(number, sizeof number, "_%03i.pdf", static_cast<int>(part));
    return baseName + number;
}

bool sameFile(const std::string& a, const std::string& b) {
    uint64_t deviceA = 0, inodeA = 0, deviceB = 0, inodeB = 0;
    // The identity of any path: device and inode, following links.
    return platform::directoryIdentity(a, deviceA, inodeA) &&
           platform::directoryIdentity(b, deviceB, inodeB) && deviceA == deviceB &&
           inodeA == inodeB;
}

// Creates the next output file and gives it the settings. What the name leads to is
// checked first, so that a name that cannot be written fails before any input is read.
// An existing file of that name is replaced only when the output is complete, so that
// it can still be read as an input meanwhile, and a failed output leaves it as it was.
void openOutput(S_assemblyState& state, const std::string& name) {
    const S_settings& s = state.settings;
    state.outputName = name;
    state.outputTarget.clear();
    state.outputScratch.clear();
    state.pagesInOutput = 0;
    auto refuse = [&state] {
        state.output = std::make_unique<C_pdfFile>(std::string(), openMode::createOutput);
    };
    // Never write over the script or the bookmark file that the run reads.
    if (name.empty() || (s.scriptFile != nullptr && sameFile(name, s.scriptFile)) ||
        (s.bookmarkFile != nullptr && sameFile(name, s.bookmarkFile)))
        return refuse();
    const std::string target = platform::resolvePath(name);
    platform::S_fileFacts existing;
    const bool exists = !target.empty() && platform::fileFacts(target, existing);
    if (exists && !existing.regular) {
        // Devices and other special files are written in place, as before.
        state.output = std::make_unique<C_pdfFile>(name, openMode::createOutput);
    } else {
        if (target.empty() || (exists && !platform::mayReplace(target))) return refuse();
        // Next to the file the name leads to, so that a link stays a link.
        state.outputScratch = platform::reserveScratchName(target, state.scratchSlot);
        if (state.outputScratch.empty()) return refuse();
        state.outputTarget = target;
        // Readable by its owner only until it takes the file's place: it may hold the clear
        // text of protected inputs.
        state.output = std::make_unique<C_pdfFile>(state.outputScratch, openMode::createOutput);
    }
    if (state.output->isOpen()) {
        // The items nested under each input's own item are those -oO keeps.
        if (s.keepOutlines || s.outlinePerInput) state.output->setKeepOutlines(true);
        if (s.outlinePerInput) state.output->setOutlinePerInput(true);
        applyOutputSettings(*state.output, s);
    } else if (!state.outputScratch.empty()) {
        // A scratch file that cannot be removed stays behind; the run goes on without it.
        (void)platform::deleteScratch(state.outputScratch, state.scratchSlot);
        state.outputScratch.clear();
    }
}

// Puts the complete scratch file in the place of `target`. A rename keeps only what the
// scratch file carries, so an existing file with other links, or with an owner that the
// runner cannot give, has its contents replaced in place instead.
bool installOutput(S_assemblyState& state, const std::string& scratch, const std::string& target) {
    platform::S_fileFacts existing;
    if (!platform::fileFacts(target, existing)) {
        platform::takeNewFileMode(scratch);
        return platform::renameScratch(scratch, target, state.scratchSlot);
    }
    if (existing.links <= 1 && platform::takeAttributes(scratch, existing))
        return platform::renameScratch(scratch, target, state.scratchSlot);
    return platform::copyScratchOver(scratch, target, state.scratchSlot);
}

// A bare part name "<prefix>_NNN.pdf" as partName formats it, for any part number.
bool isPartName(const std::string& name, const std::string& prefix) {
    constexpr std::string_view suffix = pdfSuffix;
    constexpr size_t maxDigits = 10;  // part numbers are 32-bit
    if (name.size() < prefix.size() + 1 + partDigits + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '_') return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::string digits =
        name.substr(prefix.size() + 1, name.size() - prefix.size() - 1 - suffix.size());
    if (digits.size() > maxDigits) return false;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Beyond three digits partName writes no leading zero.
    if (digits.size() > partDigits && digits[0] == '0') return false;
    return value >= 1 && value <= INT32_MAX;
}

// The files a run writes, which are never among its inputs: the output, or in a split
// every numbered part of its base name, and the scratch file being written. A listed
// file is one of them when it leads to the same path, or, for those that exist, when
// it is the same device and inode (another link to it). Names alone decide nothing:
// a file of another folder that has the output's name is an input like any other.
class S_writtenFiles {
  public:
    explicit S_writtenFiles(const S_assemblyState& state) : split(state.settings.splitPages != 0) {
        const std::string& base = split ? state.baseName : state.outputName;
        const size_t slash = base.find_last_of(platform::pathSeparators);
        name = slash == std::string::npos ? base : base.substr(slash + 1);
        std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string(1, platform::pathSeparator)
                                                        : base.substr(0, slash);
        if (split) {
            directory = platform::resolvePath(folder + platform::pathSeparator + ".");
            std::vector<platform::DirectoryEntry> entries;
            if (!directory.empty() && platform::listDirectory(directory, entries))
                for (const platform::DirectoryEntry& e : entries)
                    if (isPartName(e.name, name))
                        note(directory + platform::pathSeparator + e.name);
        } else {
            const std::string resolved = platform::resolvePath(base);
            const size_t last = resolved.find_last_of(platform::pathSeparators);
            if (last != std::string::npos) {
                directory = resolved.substr(0, last);
                name = resolved.substr(last + 1);
            }
            note(base);
        }
        if (directory.size() > 1 && directory.back() == platform::pathSeparator)
            directory.pop_back();
        if (!state.outputScratch.empty()) note(state.outputScratch);
    }

    [[nodiscard]] bool contains(const std::string& path) const {
        platform::S_fileFacts facts;
        if (platform::fileFacts(path, facts) && identities.count({facts.device, facts.inode}) != 0)
            return true;
        if (directory.empty()) return false;
        const std::string resolved = platform::resolvePath(path);
        const size_t last = resolved.find_last_of(platform::pathSeparators);
        if (last == std::string::npos) return false;
        const std::string folder = last == 0 ? resolved.substr(0, 1) : resolved.substr(0, last);
        const std::string bare = resolved.substr(last + 1);
        return folder == directory && (split ? isPartName(bare, name) : bare == name);
    }

  private:
    void note(const std::string& path) {
        platform::S_fileFacts facts;
        if (platform::fileFacts(path, facts)) identities.insert({facts.device, facts.inode});
    }

    bool split;
    std::string directory;  // resolved, without a final separator (but "/" itself)
    std::string name;       // the output's bare name; in a split, the parts' prefix
    std::set<std::pair<uint64_t, uint64_t>> identities;
};

// The setters of one stamp style, so that both styles are handed over alike.
struct S_styleSetters {
    double (*angle)(C_outputDocument&, double);
    int32_t (*x)(C_outputDocument&, int32_t);
    int32_t (*y)(C_outputDocument&, int32_t);
    int32_t (*size)(C_outputDocument&, int32_t);
    void (*color)(C_outputDocument&, const char*);
    int32_t (*font)(C_outputDocument&, int32_t);
};
constexpr S_styleSetters textSetters{setTextAngle, setTextX,     setTextY,
                                     setTextSize,  setTextColor, setTextFont};
constexpr S_styleSetters numberSetters{setNumberAngle, setNumberX,     setNumberY,
                                       setNumberSize,  setNumberColor, setNumberFont};

// Only what the command line gives is handed over, so the document's defaults stay for
// the rest. The caller enables the stamp after its style: its font object is made with
// the font in force then.
void applyStampStyle(C_outputDocument& document, const S_stampOptions& style,
                     const S_styleSetters& set) {
    if (style.angleText != nullptr) set.angle(document, platform::readDecimal(style.angleText));
    if (style.x != 0) set.x(document, style.x);
    if (style.y != 0) set.y(document, style.y);
    if (style.size != 0) set.size(document, style.size);
    if (style.colorText != nullptr) set.color(document, style.colorText);
    if (style.fontIndex != notGivenFont) set.font(document, style.fontIndex);
}

}  // namespace

S_assemblyState::S_assemblyState(const S_settings& s) : settings(s) {}
S_assemblyState::~S_assemblyState() = default;

void applySecurityAndInformation(C_pdfFile& document, const S_settings& s) {
    setSecurity(document, s.userPassword, s.ownerPassword, s.noEncryption, s.restrictions,
                s.keyLength);
    if (s.compactOutput && document.outputDocument() != nullptr)
        document.outputDocument()->setCompact(true);
    if (s.aes256 && document.hasTable())
        if (C_outputSecurity* security = document.ensureOutputSecurity())
            security->setAes256Output(true);
    // The information values follow here rather than through setSecurity, because a
    // value typed outside ASCII becomes a UTF-16 string, which is written in hexadecimal.
    // They are set in the order given, so that a key given twice keeps its later value.
    for (int i = 0; i + 1 < s.infoPairCount && s.infoPairs[i] != nullptr; i += 2) {
        const char* value = s.infoPairs[i + 1] != nullptr ? s.infoPairs[i + 1] : "";
        std::string unicode;
        if (platform::pdfTextFromCommandLine(value, unicode))
            document.setInfo(s.infoPairs[i], unicode.data(), unicode.size(),
                             pdfString::hexadecimal);
        else
            document.setInfo(s.infoPairs[i], value, std::strlen(value));
    }
}

void applyOutputSettings(C_pdfFile& document, const S_settings& s) {
    applySecurityAndInformation(document, s);
    C_outputDocument* output = document.outputDocument();
    if (output == nullptr) return;
    applyStampStyle(*output, s.textStamp, textSetters);
    if (s.stampText != nullptr) setStampText(*output, s.stampText);
    applyStampStyle(*output, s.numberStamp, numberSetters);
    if (s.numberingOn) enableNumbering(*output, 1);
    if (s.firstNumber != 0) setFirstNumber(*output, s.firstNumber);
    if (s.rotation != 0) setRotation(*output, s.rotation);
    if (s.compactOutput) output->setTrimResources(true);
}

void closeOutput(S_assemblyState& state, bool discard) {
    if (!state.output) return;
    const bool wasOpen = state.output->isOpen();
    const bool written = state.output->finish();
    state.output.reset();
    const std::string scratch = state.outputScratch;
    const std::string name = state.outputName;
    const std::string target = state.outputTarget;
    state.outputScratch.clear();
    state.outputTarget.clear();
    // A file that was never created is not ours to remove.
    if (!wasOpen) return;
    // Only the scratch file is ours to remove: a special file written in place is not.
    auto remove = [&state, &scratch] {
        // What cannot be removed stays behind: the failure is reported for the output.
        if (!scratch.empty()) (void)platform::deleteScratch(scratch, state.scratchSlot);
    };
    // An empty document is worth less than the file it would replace.
    if (!discard && written && !scratch.empty() && state.pagesInOutput == 0 &&
        platform::isRegularFile(target))
        discard = true;
    if (discard) return remove();
    const bool complete = written && (scratch.empty() || installOutput(state, scratch, target));
    if (!complete) {
        // A truncated output must not stay under its name, nor count as assembled.
        sayError(state.settings.console, name, "error writing file %s <--------------\r\n",
                 platform::consoleFileName(name).c_str());
        remove();
        state.totalPages -= state.pagesInOutput;
    }
    state.pagesInOutput = 0;
}

namespace {

// Page counters stop at the largest int instead of wrapping.
void addPages(int32_t& counter, int32_t n) {
    if (__builtin_add_overflow(counter, n, &counter)) counter = INT32_MAX;
}

// An output that receives pages of an encrypted input keeps its restrictions, and a
// key at least as long as the input's unless -cL chose one.
void carryEncryption(C_pdfFile& output, C_pdfFile& input) {
    const C_inputSecurity* theirs = input.inputSecurity();
    if (!input.isEncrypted() || theirs == nullptr) return;
    if (C_outputSecurity* mine = output.ensureOutputSecurity()) mine->takeInputEncryption(*theirs);
}

// A compact output's header takes the highest version of the inputs that gave pages.
void noteInputVersion(S_assemblyState& state, C_pdfFile& input) {
    C_outputDocument* target = state.output ? state.output->outputDocument() : nullptr;
    if (state.settings.compactOutput && target != nullptr && input.xref() != nullptr)
        target->noteInputVersion(input.xref()->version());
}

}  // namespace

namespace {

// The page objects that a selection gives one output, found before they are copied;
// false when memory ran out.
bool pagesToTake(C_pdfFile& input, const char* selection, int64_t firstOrdinal, int32_t limit,
                 std::unordered_set<int32_t>& pages) {
    try {
        evaluateSelection(selection, input.pageCount(), input.fileName(), firstOrdinal, limit,
                          nullptr, [&](int32_t page) {
                              if (const int32_t number = input.pageObjectNumber(page))
                                  pages.insert(number);
                              return true;
                          });
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

void insertionLoop(S_assemblyState& state, C_pdfFile& input, const char* selection) {
    const S_settings& s = state.settings;
    // With -oO each output keeps the input's outline items that lead into the pages it
    // received; those that lead to no page go with the first pages taken.
    bool pagelessGiven = false;
    std::unique_ptr<C_outlinePages> outline;
    std::unique_ptr<C_inputDestinations> destinations;
    // Read once for every output the input gives pages to.
    inputStructurePtr tree;
    if (input.inputDocument() != nullptr) tree = readStructure(*input.inputDocument());
    for (;;) {
        S_selectionProgress progress;
        std::unordered_set<int32_t> taken;
        const bool outlines = state.output->keepOutlines() && input.inputDocument() != nullptr;
        C_outputDocument* target = state.output->outputDocument();
        const size_t pagesBefore = target->kids().size();
        // Each output gets the fields that have a widget on the pages it received.
        std::optional<C_formMerge> form;
        if (input.inputDocument() != nullptr && state.output->outputDocument() != nullptr) {
            form.emplace(*state.output->outputDocument(), *input.inputDocument());
            if (form->applies())
                form->prepare();
            else
                form.reset();
        }
        // A split size of 0 or less sets no limit: a part never fills, so every page
        // goes into the first one.
        const int32_t limit = s.splitPages > 0 ? s.splitPages - state.pagesInPart : 0;
        // Links lead only into the pages this output takes: those are known first.
        std::unordered_set<int32_t> pages;
        std::unique_ptr<C_destinationEdits> links;
        if (C_inputDocument* source = input.inputDocument(); source != nullptr) {
            if (!destinations) destinations = readDestinations(*source);
            if (destinations && pagesToTake(input, selection, state.firstOrdinal, limit, pages))
                links = planDestinations(*state.output->outputDocument(), *destinations, &pages);
            // Without the plan the links are copied as they are: said, not hidden.
            if (!links) sayError(s.console, state.outputName, "outlines error <--------------\r\n");
        }
        std::optional<C_structureMerge> structure;
        C_objectEdits* edits = form ? form->edits(links.get()) : links.get();
        if (tree) {
            structure.emplace(*target, *input.inputDocument(), tree.get(), false);
            edits = structure->edits(edits);
        }
        C_objectEditsScope editing(input.inputDocument(), edits);
        int32_t n = selectPages(selection, *state.output, input, state.firstOrdinal, limit,
                                s.console, &progress, outlines || form || links ? &taken : nullptr);
        addPages(state.totalPages, n);
        addPages(state.pagesInPart, n);
        addPages(state.pagesInOutput, n);
        addPages(state.takenFromFile, n);
        if (n > 0) carryEncryption(*state.output, input);
        if (n > 0) noteInputVersion(state, input);
        // With -i the input's item leads to the first page this output took of it.
        S_inputHeading heading;
        const bool headed =
            outlines && state.output->outlinePerInput() && target->kids().size() > pagesBefore;
        if (headed) {
            heading.title = inputHeadingTitle(input.inputDocument()->info()[infoTitleIndex],
                                              input.fullFileName());
            heading.page = target->kids()[pagesBefore];
        }
        if (structure && n > 0 && !input.inputDocument()->readFailed()) structure->complete();
        if (form && n > 0 && !input.inputDocument()->readFailed()) form->complete(false, taken);
        if (n > 0 && input.inputDocument() != nullptr && !input.inputDocument()->readFailed())
            takeCatalogParts(*target, *input.inputDocument());
        // After a read failure what the items refer to would be copied as if missing.
        if (outlines && n > 0 && !input.inputDocument()->readFailed() &&
            !input.inputDocument()->outlines().items.empty()) {
            if (!outline) {
                try {
                    outline = std::make_unique<C_outlinePages>(input.inputDocument()->outlines());
                } catch (const std::bad_alloc&) {
                    // Without the index the outputs go without the input's outline.
                }
            }
            // Memory that runs out leaves the output without the items: said, not hidden.
            if (!outline || !mergeOutlinesOfPages(*target, *input.inputDocument(), *outline, taken,
                                                  !pagelessGiven, headed ? &heading : nullptr)) {
                if (headed) (void)appendHeading(*target, *input.inputDocument(), heading);
                sayError(s.console, state.outputName, "outlines error <--------------\r\n");
            }
            pagelessGiven = true;
        } else if (headed && !appendHeading(*target, *input.inputDocument(), heading)) {
            sayError(s.console, state.outputName, "outlines error <--------------\r\n");
        }
        if (links && n > 0 && !input.inputDocument()->readFailed())
            mergeDestinations(*state.output->outputDocument(), *input.inputDocument(), *links,
                              taken);
        if (C_inputDocument* source = input.inputDocument(); source != nullptr && n > 0 &&
                                                             !source->readFailed() &&
                                                             !mergeEmbeddedFiles(*target, *source))
            sayError(s.console, state.outputName, "outlines error <--------------\r\n");
        if (s.splitPages == 0 || state.pagesInPart != s.splitPages) break;
        // The current part is full: the rest goes into the next numbered file.
        state.pagesInPart = 0;
        closeOutput(state, false);
        ++state.partNumber;
        openOutput(state, partName(state.baseName, state.partNumber));
        // Resume after the last page reached, so that a page that failed before the
        // split is neither retried nor followed by a page inserted twice.
        state.firstOrdinal = progress.lastOrdinal + 1;
        // Go on while the selection names further pages (it may name a page twice, so
        // the input's page count is no measure of what is left).
        if (!progress.pagesRemain) break;
    }
    state.firstOrdinal = 1;
}

std::unique_ptr<C_pdfFile> openInsertionInput(FILE* console, const std::string& fileName,
                                              const char* userPassword,
                                              const std::string& shownName) {
    const std::string shownText =
        shownName.empty() ? platform::consoleFileName(fileName) : shownName;
    const char* shown = shownText.c_str();
    // A password for an input that is not encrypted is kept and does nothing.
    auto input = std::make_unique<C_pdfFile>(fileName, openMode::readInput, userPassword);
    if (!input->isOpen()) {
        sayError(console, shown, "error with file %s <--------------\r\n", shown);
        return nullptr;
    }
    if (input->cannotDecrypt()) {
        sayError(console, shown, "impossible de d\351chiffrer le fichier %s\r\n", shown);
        return nullptr;
    }
    return input;
}

void insertSelection(S_assemblyState& state, const std::string& fileName) {
    state.takenFromFile = 0;
    say(state.settings.console, "begining of insertion of %s...\r\n",
        platform::consoleFileName(fileName).c_str());
    // From the file list no password can be given: only the empty one opens an input.
    std::unique_ptr<C_pdfFile> input =
        openInsertionInput(state.settings.console, fileName, nullptr);
    if (!input) return;
    insertionLoop(state, *input, state.pageSelection);
    // An input's finish only closes its file: nothing of it is left to report.
    (void)input->finish();
}

void insertWholeFile(S_assemblyState& state, const std::string& fileName) {
    FILE* console = state.settings.console;
    const std::string shown = platform::consoleFileName(fileName);
    // Opened here so that the pages inserted can be held against those listed.
    C_pdfFile input(fileName, openMode::readInput);
    const int32_t n = appendDocument(*state.output, input);
    if (n == -1) {
        switch (state.output->lastError()) {
            case errorNotAnOutput:
                sayError(console, fileName, "impossible de merger un fichier non vide\r\n");
                break;
            case errorCannotDecrypt:
                sayError(console, fileName, "can't handle encryption specifications <-----\r\n");
                break;
            default:
                sayError(console, fileName, "error with file %s <--------------\r\n",
                         shown.c_str());
                break;
        }
        return;
    }
    addPages(state.totalPages, n);
    addPages(state.pagesInOutput, n);
    if (n > 0) noteInputVersion(state, input);
    say(console, "%s inserted (%u page(s)).\r\n", shown.c_str(), static_cast<unsigned>(n));
    if (n < input.pageCount())
        sayError(console, fileName, "error with file %s <--------------\r\n", shown.c_str());
}

int runAssembly(const S_settings& s) {
    FILE* console = s.console;
    if (s.outputName == nullptr || (s.fileExpression == nullptr && s.scriptFile == nullptr)) {
        printBanner(console);
        // After -e, said on standard error; the console shows the banner as it always has.
        if (s.scriptStatus)
            diagnostics().reportOn(nullptr, diagnosticSeverity::error, S_where{},
                                   s.outputName == nullptr
                                       ? "no output given (-d) <--------------\r\n"
                                       : "no input given (-M, -m or -s) <--------------\r\n");
        return 0;
    }
    say(console, "Colvane version %s\r\n", COLVANE_VERSION);

    S_assemblyState state(s);
    state.pageSelection = s.pageSelection;
    state.baseName = s.outputName;
    std::string firstOutput = state.baseName;
    if (s.splitPages != 0) {
        const size_t suffixSize = pdfSuffix.size();
        if (state.baseName.size() > suffixSize && endsWithIgnoringCase(state.baseName, pdfSuffix))
            state.baseName.resize(state.baseName.size() - suffixSize);
        firstOutput = partName(state.baseName, 1);
        if (state.pageSelection == nullptr) state.pageSelection = "*";
    }

    openOutput(state, firstOutput);
    const bool outputOpen = state.output->isOpen();
    if (!outputOpen)
        sayError(console, firstOutput, "can't initialize <--------------%s\r\n",
                 platform::consoleFileName(state.baseName).c_str());

    // Lives until the end of the run; its destruction removes the list file.
    std::unique_ptr<C_listeFichiers> list;
    if (outputOpen && s.fileExpression != nullptr) {
        const S_writtenFiles written(state);
        list = std::make_unique<C_listeFichiers>(
            s.searchDirectory, s.fileExpression, nullptr, s.listFlags, s.listDirectory,
            [&written](const std::string& path) { return written.contains(path); });
        if (list->nameCount() < 1) {
            sayError(console, std::string_view(), "no matching file <--------------\r\n");
        } else {
            std::string name;
            for (bool more = list->firstName(name); more; more = list->nextName(name)) {
                if (state.pageSelection != nullptr)
                    insertSelection(state, name);
                else
                    insertWholeFile(state, name);
            }
        }
        list->closeList();
    }

    if (outputOpen && s.scriptFile != nullptr) runScript(state, s.scriptFile);

    // A split whose current part received nothing: that part is removed.
    if (s.splitPages != 0 && state.pagesInPart == 0) closeOutput(state, true);

    if (outputOpen && state.output && s.bookmarkFile != nullptr && s.runMode == RunMode::assemble) {
        if (!importBookmarks(*state.output->outputDocument(), s.bookmarkFile, console))
            sayError(console, s.bookmarkFile, "impossible de charger %s\r\n",
                     platform::consoleFileName(s.bookmarkFile).c_str());
        else if (writeOutlines(*state.output->outputDocument()))
            say(console, "signets integres\r\n");
        else
            sayError(console, state.outputName, "outlines error <--------------\r\n");
    }

    closeOutput(state, false);
    say(console, "\nend of process, %u page(s) assembled\n",
        static_cast<unsigned>(state.totalPages));
    if (console != nullptr) std::fflush(console);
    return state.totalPages;
}

}  // namespace colvane
