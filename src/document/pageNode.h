// The page tree of an input as read once: intermediate /Pages nodes with their
// inheritable attributes, and the leaves, which are the pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace colvane {

// One kept dictionary entry: the key's name (from pageKeys, not owned) and the
// value text as the object holds it (leading white space included), or, for the
// entries of a page being written, the value already in output form.
struct pageEntry {
    const char* keyName = nullptr;
    int32_t keyId = 0;
    std::string value;
};

struct pageNode {
    enum Kind : int32_t { pagesNode = 1, pageLeaf = 2 };

    // 0 for a node written inside its parent's /Kids, and for the stand-in parent of
    // pages whose own parents are lost.
    int32_t objectNumber = 0;
    Kind kind = pageLeaf;
    pageNode* parent = nullptr;
    // In /Kids order; a slot stays null for a kid that gave no node. The document owns
    // every node in one list, so that releasing a deep tree takes no call per level.
    std::vector<pageNode*> kidNodes;
    // Inheritable attributes of a /Pages node, in the order they stand in it.
    std::vector<pageEntry> attributes;
    // For a /Pages node: what a page under it inherits, in the order a walk up from it
    // meets them, the first of each key only (so at most one per inheritable key).
    // Points into the attributes of this node and its ancestors; a page reads its
    // parent's list instead of walking the whole way up the tree.
    std::vector<const pageEntry*> inheritable;
    // For a page: the number of inheritable attributes on all its ancestors.
    int32_t inheritedCount = 0;
    // For a page written inside its parent's /Kids: its dictionary, as read (decrypted).
    std::string directText;
};

}  // namespace colvane
