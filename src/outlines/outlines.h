// Outlines of inputs and of the output, bookmark import and listing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "document/outlineState.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;

// Makes room for `count` more items (100 for 0); the new capacity.
int32_t growOutlines(S_outlineState& state, int32_t count);
// Reads the outline items of an input whose outlineRoot is set (at opening).
void readOutlines(C_inputDocument& input);
// Reads the item `number` of an input, its descendants and its following siblings, depth
// first, each object once: a cycle through /First or /Next ends where it comes back.
// Returns outlineItemCount.
int32_t readOutlineItem(C_inputDocument& input, int32_t number);
// Appends the input's items to the output's; true.
bool mergeOutlines(C_outputDocument& output, C_inputDocument& input);
// Appends the input's items that lead into `pages` (input page objects copied into the
// output), with the items above them, which keep only their titles when their own page is
// not there. Items without a page come along when `keepPageless` is set; true.
bool mergeOutlinesOfPages(C_outputDocument& output, C_inputDocument& input,
                          const std::unordered_set<int32_t>& pages, bool keepPageless);
// Writes the output's outline; false without items, or when finished.
bool writeOutlines(C_outputDocument& output);
// Imports the bookmark file into the output; false when it cannot be read or gives no
// bookmark. Lines left out for want of a parent are reported on `console`.
bool importBookmarks(C_outputDocument& output, const std::string& fileName,
                     FILE* console = nullptr);
// Links bookmark lines (in the bookmark file's syntax) into the output's outline, after
// what it holds; the number of bookmarks imported.
int32_t importBookmarkText(C_outputDocument& output, const std::string& text,
                           FILE* console = nullptr);
// One line per item, in the bookmark file's syntax.
void listOutlines(C_inputDocument& document, FILE* out);

}  // namespace colvane
