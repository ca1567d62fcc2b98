// What the folders above the document read and write along with it: outlines and
// name trees (src/outlines), page stamps (src/stamps). The documents call these at
// fixed points, so that objects are read and numbered in the same order whoever
// provides them; a document given none has no outline, no name tree and no stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/pageNode.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;

class C_documentSteps {
  public:
    virtual ~C_documentSteps() = default;
    // Input, at opening: each name tree the catalog's /Names roots (the object `root`, or
    // when 0 the dictionary written in place at text[begin, end)), then the outline.
    virtual void readNameTree(C_inputDocument& input, int32_t category, int32_t root,
                              const char* text, size_t begin, size_t end) const = 0;
    virtual void readOutlines(C_inputDocument& input) const = 0;
    // Output, before its catalog: the name trees (false on a write error), then the outline.
    [[nodiscard]] virtual bool writeNames(C_outputDocument& output) const = 0;
    virtual void writeOutlines(C_outputDocument& output) const = 0;
    // Page copy while the output stamps pages: the page's own /Resources value (input
    // form) before its transfer, then the collected entries (output form).
    virtual std::string prepareStampResources(C_outputDocument& output, C_inputDocument& input,
                                              int32_t pageObject,
                                              const std::string& value) const = 0;
    virtual void stampPage(C_outputDocument& output, std::vector<pageEntry>& entries) const = 0;
};

}  // namespace colvane
