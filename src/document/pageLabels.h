// Page labels: what an input calls each of its pages (its catalog's /PageLabels number
// tree), carried with the page, so that the output's own tree, written from the pages
// it received, gives every page the label it had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "syntax/pdfString.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;

// Pages from `first` (0-based) on are called the prefix followed by the numbers `start`,
// start + 1 ... written in `style` (a style name such as "D" or "r"; empty for the prefix
// alone).
struct S_labelRange {
    int64_t first = 0;
    std::string style;
    pdfString prefix;  // kind none: no prefix
    int64_t start = 1;
};

// An input's ranges, ordered by their first page; none when it has no labels.
class C_inputPageLabels {
  public:
    explicit C_inputPageLabels(C_inputDocument& input);
    bool empty() const { return ranges_.empty(); }
    // The range that labels the page of index `index`, and its number there; null for a
    // page before the first range (a tree without page 0), which has no label.
    const S_labelRange* labelOf(int64_t index, int64_t& number) const;
    const std::vector<S_labelRange>& ranges() const { return ranges_; }

  private:
    std::vector<S_labelRange> ranges_;
};

// The labels of an output's pages, from its first labelled page on; pages that came
// without a label are called by their page number in the output.
class C_outputPageLabels {
  public:
    // The page of index `index` is labelled like that: it continues the last range, or
    // starts one.
    void add(int64_t index, const std::string& style, const pdfString& prefix, int64_t number);
    const std::vector<S_labelRange>& ranges() const { return ranges_; }

  private:
    std::vector<S_labelRange> ranges_;
};

// Notes the label of the input's page `page` (1-based in its page list) for the page
// the output has just received. Nothing is held while no labelled page came.
void notePageLabel(C_outputDocument& output, C_inputDocument& input, int32_t page);
// Writes the output's /PageLabels number tree when one of its pages came labelled: its
// object number, or 0 when there is none to write.
int32_t writePageLabels(C_outputDocument& output);

}  // namespace colvane
