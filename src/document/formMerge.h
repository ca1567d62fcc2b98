// The fields of one input merged into one output: the top-level fields that reach it
// (all of them for a whole document, those with a widget on a copied page otherwise),
// renamed where an earlier input of the same output already has a field of that name,
// and the form dictionary's shared entries.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace colvane {

class C_inputDocument;
class C_outputDocument;

class C_formMerge {
  public:
    C_formMerge(C_outputDocument& output, C_inputDocument& input);

    // Whether the input has fields to give.
    bool applies() const;
    // Before the first page: a top-level field whose name clashes gets its output number
    // now and is written later under its new name, so that its widgets refer to it.
    void prepare();
    // After the pages: the fields that reached the output join its form. `pages` are the
    // input's page objects copied (unused for a whole document, whose fields all go).
    void complete(bool whole, const std::unordered_set<int32_t>& pages);

  private:
    struct S_renamed {
        int32_t field = 0;   // input number
        int32_t number = 0;  // output number, reserved free until it is written
        std::string syntax;  // the new /T as written
        std::string name;    // and its bytes
    };
    bool reached(const S_renamed& renamed, const std::unordered_set<int32_t>& pages);
    bool writeRenamed(const S_renamed& renamed);
    void mergeResources();

    C_outputDocument& output_;
    C_inputDocument& input_;
    std::vector<S_renamed> renamed_;
    // Annotations on the copied pages, read only when a renamed field needs them.
    std::unordered_set<int32_t> annotations_;
    bool annotationsRead_ = false;
};

}  // namespace colvane
