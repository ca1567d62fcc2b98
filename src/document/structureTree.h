// Keeping the structure trees of tagged inputs: the output gets one tree whose root
// holds each input's top-level elements in order, a parent tree rebuilt under keys
// that never collide, and the role, class and ID names of its inputs merged. An output
// of some pages of an input keeps the elements of those pages with their ancestors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/objectEdits.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;
class C_inputStructure;
struct pageEntry;

// What the output's tree has received, in output numbers.
struct S_outputStructure {
    int32_t root = 0;
    std::vector<int32_t> kids;
    // The parent tree's values, the key being the index.
    std::vector<std::string> parentValues;
    // Element IDs (decoded bytes) and the elements they name.
    std::vector<std::pair<std::string, int32_t>> ids;
    std::unordered_set<std::string> idSet;
    // Role and class maps: each name (decoded) with the value as written.
    std::vector<std::pair<std::string, std::string>> roles;
    std::unordered_map<std::string, size_t> roleIndex;
    std::vector<std::pair<std::string, std::string>> classes;
    // For comparing a class of a later input: the value's text in its input.
    std::vector<std::string> classSources;
    std::unordered_map<std::string, size_t> classIndex;
};

struct S_inputStructureRelease {
    void operator()(C_inputStructure* tree) const;
};
using inputStructurePtr = std::unique_ptr<C_inputStructure, S_inputStructureRelease>;

// The input's structure tree, read once for every output it gives pages to; null when
// the input is not tagged or its tree cannot be read.
inputStructurePtr readStructure(C_inputDocument& input);

// The tree, the parent tree and the ID tree of an output that received tagged pages,
// written before its catalog; the root's number, 0 when it has none.
int32_t writeStructureTree(C_outputDocument& output);

// One input's part of one output's tree. While the pages are copied it gives them and
// their annotations keys in the output's parent tree; `complete` then copies the
// elements that belong to the pages written.
class C_structureMerge final : public C_objectEdits {
  public:
    // `tree` (null: the input is not tagged) outlives it. `whole`: every element goes,
    // those that name no page included.
    C_structureMerge(C_outputDocument& output, C_inputDocument& input, C_inputStructure* tree,
                     bool whole);
    ~C_structureMerge() override;
    // The edits that the input's objects need, chained before `next`: `next` itself
    // when the input is not tagged.
    C_objectEdits* edits(C_objectEdits* next);
    // After the pages: their elements join the output's tree.
    void complete();

    void edit(const char* text, size_t begin, size_t end, std::vector<S_textEdit>& edits) override;
    void editObject(int32_t number, const char* text, size_t begin, size_t end,
                    std::vector<S_textEdit>& edits) override;
    void editPage(int32_t number, const char* text, size_t begin, size_t end,
                  std::vector<pageEntry>& entries) override;

  private:
    struct S_plan;
    void renumberKeys(const char* text, size_t begin, size_t end, std::vector<S_textEdit>& edits);
    void detachElement(const char* text, size_t begin, size_t end, std::vector<S_textEdit>& edits);
    void editElement(size_t index, const char* text, size_t begin, size_t end,
                     std::vector<S_textEdit>& edits);
    bool pageWritten(int32_t page) const;
    bool mapped(int32_t number) const;
    int32_t keyFor(int64_t inputKey);
    void mergeRoles();
    void mergeClasses();
    void planIds();
    void markKept();
    void buildParentTree();

    C_outputDocument& output_;
    C_inputDocument& input_;
    C_inputStructure* tree_;
    bool whole_;
    C_objectEdits* next_ = nullptr;
    std::unique_ptr<S_plan> plan_;
};

}  // namespace colvane
