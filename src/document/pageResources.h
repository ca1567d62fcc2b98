// Trimming a page's resources to the entries that its content, its annotations'
// appearances and the forms they draw name, for outputs that carry only what their
// pages use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "syntax/contentNames.h"

namespace colvane {

class C_inputDocument;
class C_transferMap;
struct S_objectText;

// What an input's streams, fonts and graphics states name, read once each for all the
// pages that use them, and the resource dictionaries read so far.
class C_pageResources {
  public:
    explicit C_pageResources(C_inputDocument& input);
    ~C_pageResources();
    C_pageResources(const C_pageResources&) = delete;
    C_pageResources& operator=(const C_pageResources&) = delete;

    // `resources` is the /Resources value text (input numbers) of the page whose dictionary
    // body is page[bodyBegin, bodyEnd), `inherited` when it comes from the page tree.
    // True with `reduced` holding the value without the entries that nothing on the page
    // names; false when nothing is left out or what the page names cannot be decided
    // (content that cannot be decoded or read, a category that is no dictionary): the
    // value is then to be kept as it is. A page's own dictionary is taken as its producer
    // wrote it for that page, unless other pages name the same one. An entry whose object
    // `written` (the map into the output; null: none) holds already is kept: leaving it
    // out would save nothing.
    [[nodiscard]] bool reduce(const char* page, size_t bodyBegin, size_t bodyEnd,
                              const std::string& resources, bool inherited,
                              const C_transferMap* written, std::string& reduced);

    struct S_dictionary;
    struct S_stream;
    struct S_font;

  private:
    class C_pageWalk;
    friend class C_pageWalk;

    const S_stream& stream(int32_t number);
    const S_font& font(int32_t number);
    // The soft mask group form of a graphics state object: 0 without one, -1 unreadable.
    int32_t softMaskGroup(int32_t number);
    const S_dictionary& formResources(int32_t number);
    const S_dictionary& pageDictionary(const std::string& resources);
    // Counts `steps` against the input's bound; false once it is spent.
    bool takeWalkSteps(size_t steps);
    // Whether the /Resources of more than one page is a reference to object `number`.
    bool sharedByPages(int32_t number);

    C_inputDocument& input_;
    std::unordered_map<int32_t, std::unique_ptr<S_stream>> streams_;
    std::unordered_map<int32_t, std::unique_ptr<S_font>> fonts_;
    std::unordered_map<int32_t, int32_t> softMasks_;
    std::unordered_map<int32_t, std::unique_ptr<S_dictionary>> formDictionaries_;
    // Pages in a row mostly share one inherited dictionary: the last one is kept. One
    // that is an object of its own is kept by its number, however pages take turns.
    std::string lastResources_;
    std::unique_ptr<S_dictionary> lastDictionary_;
    std::unordered_map<int32_t, std::unique_ptr<S_dictionary>> pageDictionaries_;
    // Streams visited and entries weighed for all the pages of the input so far, against
    // a bound of its objects: pages that each draw the same large graph of forms cannot
    // make the work grow with the product of the two.
    size_t walkSteps_ = 0;
    size_t walkBound_ = 0;
    // How many pages name each resource dictionary object as their own; read on first use.
    std::unordered_map<int32_t, int32_t> pageUses_;
    bool pageUsesRead_ = false;
};

}  // namespace colvane
