// The resource side of the stamps: making /F255, /F256 and /Text known to a stamped
// page, whatever the layout of its resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/stampSettings.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;

// One entry of a dictionary text: the key with its "/", and the value as written right
// after the key (its leading blanks included). Offsets into the text parsed.
struct S_entrySlice {
    size_t keyStart = 0;
    size_t keyLength = 0;
    size_t valueStart = 0;
    size_t valueLength = 0;
};

// Every entry at the top level of a dictionary text, given with or without its "<<".
std::vector<S_entrySlice> parseEntries(std::string_view text);

// "<</ProcSet [/Text] /Font <<...>>>>" with the stamp fonts that are in use, under `names`.
std::string stampResourcesText(const S_stampSettings& stamps,
                               const S_stampFontNames& names = S_stampFontNames());

// The names the stamp fonts take on a page whose /Resources value (output form) is
// `resources`: the usual ones unless the page's font dictionary holds them already.
S_stampFontNames stampFontNames(C_outputDocument& output, std::string_view resources);

// The value text of object `number` of the document when it is a dictionary or an array
// (from its "<<" or "[" to its close, wherever the object's first line ends); false for
// anything else, a stream included, or an object that cannot be read.
bool readContainerObject(C_inputDocument& document, int32_t number, std::string& value);
bool readContainerObject(C_outputDocument& document, int32_t number, std::string& value);

// The page's resources text with the entries of the stamp's merged in, as a dictionary.
// A page text that is a reference is read from `document` (the output, whose numbers the
// text holds by then). A /Font or /ProcSet value that is a reference is read the same
// way and merged as the dictionary or array it names, except a font dictionary that
// was written with the stamp fonts already. Without a document, references stay.
std::string mergeResources(C_outputDocument* document, std::string_view page,
                           std::string_view stamp);

}  // namespace colvane
