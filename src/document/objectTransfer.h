// Copying input objects into an output with renumbering, through the transfer map of
// the pair: each object is written once per output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace colvane {

class C_inputDocument;
class C_pdfObject;
class C_outputDocument;

// The object's output number, or 0 when it cannot be transferred.
int32_t transferObject(C_outputDocument& output, C_inputDocument& input, int32_t objectNumber);
// The value text with every reference transferred and rewritten (leading low bytes
// dropped) into `result`; returns its length.
size_t transferValue(C_outputDocument& output, C_inputDocument& input, const char* text,
                     size_t length, std::string& result);
// The same where either may be missing: every reference then becomes null.
size_t transferValue(C_outputDocument* output, C_inputDocument* input, const char* text,
                     size_t length, std::string& result);
// Like transferObject, always writing the object, with `extra` added inside its dictionary.
int32_t transferObjectAppending(C_outputDocument& output, C_inputDocument& input,
                                int32_t objectNumber, const char* extra, size_t extraLength);
// Writes a new object; its output number, or 0 when the output is not valid.
int32_t writeObject(C_outputDocument& output, const C_pdfObject& object);

}  // namespace colvane
