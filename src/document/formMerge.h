// The fields of one input merged into one output: the top-level fields that reach it
// (all of them for a whole document, those with a widget on a copied page otherwise),
// renamed where an earlier input of the same output already has a field of that name,
// and the form dictionary's shared entries.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/objectEdits.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;

class C_formMerge {
  public:
    C_formMerge(C_outputDocument& output, C_inputDocument& input);
    // Its edits refer to it.
    C_formMerge(const C_formMerge&) = delete;
    C_formMerge& operator=(const C_formMerge&) = delete;

    // Whether the input has fields to give.
    bool applies() const;
    // Before the first page: a top-level field whose name clashes gets its output number
    // now and is written later under its new name, so that its widgets refer to it.
    void prepare();
    // After the pages: the fields that reached the output join its form. `pages` are the
    // input's page objects copied (unused for a whole document, whose fields all go).
    void complete(bool whole, const std::unordered_set<int32_t>& pages);
    // The edits the input's objects need while they are copied, chained before `next`:
    // `next` itself when fonts keep their names.
    C_objectEdits* edits(C_objectEdits* next);

  private:
    // Rewrites the font names of /DA strings to those the output's /DR gives the fonts.
    class C_appearanceEdits : public C_objectEdits {
      public:
        explicit C_appearanceEdits(C_formMerge& form) : form_(form) {}
        void edit(const char* text, size_t begin, size_t end,
                  std::vector<S_textEdit>& edits) override;
        void editObject(int32_t number, const char* text, size_t begin, size_t end,
                        std::vector<S_textEdit>& edits) override;
        C_objectEdits* next = nullptr;

      private:
        void rename(const char* text, size_t begin, size_t end,
                    std::vector<S_textEdit>& edits) const;
        C_formMerge& form_;
    };
    void planResources();
    // The /DA or form /DA string bytes with renamed fonts; false when none is renamed.
    bool renameFonts(const std::string& appearance, std::string& renamed) const;
    // For a dictionary at text[begin] without /DA that inherits a renamed font, the
    // entry to add and where; false otherwise.
    bool inheritedAppearance(const char* text, size_t begin, size_t end, size_t& at) const;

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
    // The new keys (as written) of the input's /DR entries whose names the output gives
    // other resources, by "category key".
    std::unordered_map<std::string, std::string> resourceRenames_;
    // Font names (decoded) of the input's /DR and the names they take, as written.
    std::unordered_map<std::string, std::string> fontRenames_;
    // The input's top-level fields and, when its form /DA names a renamed font, the
    // /DA entry that those without one of their own are given.
    std::unordered_set<int32_t> topLevel_;
    std::string inheritedEntry_;
    C_appearanceEdits appearanceEdits_{*this};
};

}  // namespace colvane
