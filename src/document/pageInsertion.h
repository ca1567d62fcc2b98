// Copying one page of an input into the output.
#pragma once

#include <cstdint>

namespace colvane {

class C_inputDocument;
class C_outputDocument;

// Results of insertPage.
enum insertResult : int32_t {
    insertDone = 0,
    insertOutputInvalid = 4,
    insertNotAPage = 5,
    insertOutputFinished = 7,
    insertNoSuchPage = 8,
    insertNoOffset = 9,
    // An object of the page, or one copied earlier from its input, could not be read
    // (memory or the file failed): the page would be written with parts missing.
    insertReadFailed = 10,
};

// Copies page `page` (1-based) of the input into the output under /Parent `parent`,
// stamped when the output stamps pages.
[[nodiscard]] insertResult insertPage(C_outputDocument& output, C_inputDocument& input,
                                      int32_t page, int32_t parent);

}  // namespace colvane
