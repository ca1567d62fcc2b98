// Changes made to an input's objects while they are copied into one output, beyond
// renumbering: the copy of each object is offered to the editor before it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace colvane {

struct pageEntry;

// Bytes text[start, end) written as `text` instead.
struct S_textEdit {
    size_t start = 0;
    size_t end = 0;
    std::string text;
};

class C_objectEdits {
  public:
    virtual ~C_objectEdits() = default;
    // Appends the edits of the object whose value is text[begin, end), none inside
    // another. References in replaced bytes are not copied.
    virtual void edit(const char* text, size_t begin, size_t end,
                      std::vector<S_textEdit>& edits) = 0;
    // The same for input object `number`, written as an object of its own.
    virtual void editObject(int32_t number, const char* text, size_t begin, size_t end,
                            std::vector<S_textEdit>& edits) {
        (void)number;
        edit(text, begin, end, edits);
    }
    // The entries of input page `number` (0: written inside /Kids) being copied, in
    // output form, beside its dictionary body text[begin, end) as read: entries it adds
    // are written with the page.
    virtual void editPage(int32_t number, const char* text, size_t begin, size_t end,
                          std::vector<pageEntry>& entries) {
        (void)number;
        (void)text;
        (void)begin;
        (void)end;
        (void)entries;
    }
};

}  // namespace colvane
