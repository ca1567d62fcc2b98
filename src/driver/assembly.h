// Assembly of one output PDF (optionally split into numbered files) from the inputs
// of the file list and of the script file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/settings.h"

namespace colvane {

class C_pdfFile;

// Run state of one assembly.
struct S_assemblyState {
    explicit S_assemblyState(const S_settings& s);
    ~S_assemblyState();
    S_assemblyState(const S_assemblyState&) = delete;
    S_assemblyState& operator=(const S_assemblyState&) = delete;

    const S_settings& settings;
    std::unique_ptr<C_pdfFile> output;  // the current output file; null when none remains
    std::string outputName;             // the name the current output file gets when it is complete
    std::string outputTarget;           // the file that name leads to (links followed)
    std::string outputScratch;          // the name it is written under until then ("" = its own)
    int scratchSlot = -1;               // the scratch file's registration for removal on a signal
    std::string baseName;
    const char* pageSelection = nullptr;  // for the file list: the -p text, "*" in a split
    int32_t totalPages = 0;
    int32_t partNumber = 1;
    int32_t pagesInPart = 0;    // since the current part was started (split counting)
    int32_t pagesInOutput = 0;  // inserted into the current output file
    int64_t firstOrdinal = 1;
    int32_t takenFromFile = 0;
};

// Returns the number of pages inserted (those of outputs that could not be written
// are not counted).
[[nodiscard]] int runAssembly(const S_settings& settings);

// The security options and the information values of the command line; an update
// applies these alone (no stamps, no rotation).
void applySecurityAndInformation(C_pdfFile& document, const S_settings& settings);
// Hands the output-related settings to a newly created output document.
void applyOutputSettings(C_pdfFile& document, const S_settings& settings);

// Opens an input for insertion, giving its security `userPassword` (null: none) first.
// An input that does not open, or that is encrypted and cannot be decrypted, is
// reported on the console, under `shownName` when it is not empty, and null is returned.
[[nodiscard]] std::unique_ptr<C_pdfFile> openInsertionInput(FILE* console,
                                                            const std::string& fileName,
                                                            const char* userPassword,
                                                            const std::string& shownName = "");

// Inserts the pages of the settings' page selection from one input of the file list.
void insertSelection(S_assemblyState& state, const std::string& fileName);

// Appends one input of the file list whole, when no page selection applies.
void insertWholeFile(S_assemblyState& state, const std::string& fileName);

// The insertion loop for one open input with its selection: inserts, and starts the
// next numbered output file each time the current one is full.
void insertionLoop(S_assemblyState& state, C_pdfFile& input, const char* selection);

// Inserts the inputs listed in a script file.
void runScript(S_assemblyState& state, const char* scriptFile);

// Finishes and releases the current output. An output whose writing failed is
// reported, removed and its pages taken off the total; `discard` removes the file
// anyway (an empty last part of a split). An output that received no page does not
// replace an existing file.
void closeOutput(S_assemblyState& state, bool discard);

}  // namespace colvane
