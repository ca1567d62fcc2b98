// Where an input's destinations lead: explicit arrays, names and strings looked up in
// the input's own Dests tree and catalog /Dests, GoTo actions.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "document/inputDocument.h"

namespace colvane {

class C_destinationResolver {
  public:
    explicit C_destinationResolver(C_inputDocument& input) : input_(input) {}
    // The page object that the destination value at text[p, end) names, or 0.
    int32_t pageOf(const char* text, size_t p, size_t end) { return pageOf(text, p, end, 0); }
    // The page of a GoTo action dictionary whose body is text[begin, end); false when
    // the action is not a GoTo.
    bool gotoPage(const char* text, size_t begin, size_t end, int32_t& page) {
        return gotoPage(text, begin, end, page, 0);
    }
    // The page of the action object `number` when it is a GoTo; false otherwise.
    bool gotoObjectPage(int32_t number, int32_t& page);
    // The entry that a name (`asName`) or a string key names, as pageOf looks it up: the
    // first of its key in the catalog's /Dests (`inCatalog`) or in the Dests tree, at
    // `index` there; false when neither holds the key.
    bool findName(const std::string& key, bool asName, bool& inCatalog, size_t& index);
    // The page an entry of the Dests tree or of the catalog's /Dests leads to, or 0.
    int32_t pageOfEntry(bool inCatalog, size_t index);

  private:
    int32_t pageOf(const char* text, size_t p, size_t end, int depth);
    bool gotoPage(const char* text, size_t begin, size_t end, int32_t& page, int depth);
    int32_t pageOfObject(int32_t number, int depth);
    int32_t pageOfName(const std::string& key, bool asName, int depth);
    void indexNames();

    C_inputDocument& input_;
    bool indexed_ = false;
    // Keys to an entry's index: the Dests tree, then the catalog's /Dests.
    std::unordered_map<std::string, size_t> tree_;
    std::unordered_map<std::string, size_t> catalog_;
};

}  // namespace colvane
