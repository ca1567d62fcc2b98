// Name trees (/Dests, /AP, /JavaScript ...) of inputs and of the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "document/outlineState.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;
class C_destinationEdits;

// Appends the entries of a tree to category `category` of the input, in tree order; each
// node is read once, however the tree refers to it. The root is the object `root`, or
// when that is 0 the dictionary written in place at text[begin, end).
void readNameTree(C_inputDocument& input, int32_t category, int32_t root, const char* text,
                  size_t begin, size_t end);
// Carries the input's entries (and its catalog's /Dests, into the Dests tree) into the
// output, with the objects they refer to; its destinations under the keys `dests`
// gives them, when given.
void mergeNames(C_outputDocument& output, C_inputDocument& input,
                const C_destinationEdits* dests = nullptr);
// Carries only the named destinations that `dests` keeps (those of the pages an output
// takes) and that lead into `copied`, the pages it received.
void mergeDestinations(C_outputDocument& output, C_inputDocument& input,
                       const C_destinationEdits& dests, const std::unordered_set<int32_t>& copied);
// Writes the trees, keys in byte order, and the /Names dictionary; sets namesObject.
// False on a write error.
bool writeNames(C_outputDocument& output);
// A key as a tree writes it: a literal or hexadecimal string.
std::string nameKeySyntax(const pdfString& key);
// Name-tree key order: unsigned bytes, a key before its extensions.
int compareNameKeys(const pdfString& a, const pdfString& b);

}  // namespace colvane
