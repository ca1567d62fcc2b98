// What an input's catalog gives the output besides its pages, form, outline and name
// trees: optional content, and the document-wide values (language, viewer preferences,
// page layout, output intents, XMP metadata).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace colvane {

class C_inputDocument;
class C_outputDocument;

// Called once per output after pages of `input` were copied into it, while the input
// is open: what the copied pages use is then in the output's map of the pair.
void takeCatalogParts(C_outputDocument& output, C_inputDocument& input);
// The in-place rewrite, before the catalog is copied: the metadata packet is held back
// so that it can be written agreeing with the new information values.
void prepareUpdateMetadata(C_outputDocument& output, C_inputDocument& input);

namespace catalogText {

// The value text of the catalog's `key` (with its "/"), a reference followed; false
// when the catalog has none.
bool catalogValue(C_inputDocument& input, const char* key, std::string& value);
// Follows `value` while it is a reference: the value text of the object named (a
// stream's dictionary). False when a reference leads nowhere.
bool resolve(C_inputDocument& input, std::string& value);
// The bytes inside the brackets of the array, or inside "<<" ">>" of the dictionary,
// that `text` holds; false when it holds no such value.
bool arrayBody(const std::string& text, size_t& begin, size_t& stop);
bool dictionaryBody(const std::string& text, size_t& begin, size_t& stop);

}  // namespace catalogText

}  // namespace colvane
