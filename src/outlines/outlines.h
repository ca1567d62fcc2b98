// Outlines of inputs and of the output, bookmark import and listing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/outlineState.h"
#include "syntax/pdfString.h"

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
// The item that stands for one input at the top of the output's outline: its title and
// the output page it leads to (0: none). The input's items are nested under it, shown.
struct S_inputHeading {
    pdfString title;
    int32_t page = 0;
};

// Appends the input's items to the output's, under `heading` when it is given; false
// when memory ran out.
bool mergeOutlines(C_outputDocument& output, C_inputDocument& input,
                   const S_inputHeading* heading = nullptr);
// Appends the item of `heading` alone, for an input whose own items are left out.
bool appendHeading(C_outputDocument& output, C_inputDocument& input, const S_inputHeading& heading);
// The outline items of one input, indexed by the page each leads to, so that each output
// that takes some of its pages (a selection, each part of a split) costs only the items
// it keeps. `in` outlives it.
class C_outlinePages {
  public:
    explicit C_outlinePages(const S_outlineState& in);
    // The items that lead into `pages` (input page objects), with the items above them,
    // in the input's order and linked anew among themselves. An item above them whose own
    // page is not there keeps only its title; the items that lead to no page (actions
    // other than GoTo) come along when `keepPageless` is set.
    std::vector<S_outlineItem> itemsLeadingInto(const std::unordered_set<int32_t>& pages,
                                                bool keepPageless);

  private:
    const S_outlineState& in_;
    std::vector<int32_t> parentIndex_;  // -1 at the top
    std::unordered_map<int32_t, std::vector<int32_t>> itemsOfPage_;
    std::vector<int32_t> pageless_;
    // Per item, the last round that took it, and that took it for its own page.
    std::vector<uint32_t> taken_;
    std::vector<uint32_t> own_;
    std::vector<int32_t> newIndex_;  // in the round's list, valid for the items it took
    uint32_t round_ = 0;
};

// Appends to the output the input's items that lead into `pages` (input page objects
// copied into it), as `outline` chooses them, under `heading` when it is given; false
// when memory ran out.
bool mergeOutlinesOfPages(C_outputDocument& output, C_inputDocument& input, C_outlinePages& outline,
                          const std::unordered_set<int32_t>& pages, bool keepPageless,
                          const S_inputHeading* heading = nullptr);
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
