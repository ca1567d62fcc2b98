// Finding and rewriting the strings and the stream of one object text, for the
// crypt of the Standard security handler. The cipher itself is the caller's: the
// rewriting hands each string's and the stream's bytes to a function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "syntax/objectScan.h"

namespace colvane {

// The value of integer object `number` (an indirect /Length); false when unknown.
using lengthResolver = std::function<bool(int32_t number, int64_t& value)>;
// Encrypts or decrypts the bytes in place; the length may change (a block cipher
// pads), so the bytes are a string.
using bytesCrypt = std::function<void(std::string& bytes)>;

// The stream data's length: the /Length found by the scan (resolved through
// `resolve` when it is a reference) when "endstream" follows it; otherwise the
// bytes up to "endstream"; never beyond the text. 0 without a stream. `block`: the
// size of the cipher's blocks when the data are ciphered in whole blocks, else 1.
size_t streamDataLength(const char* text, size_t length, const S_objectScan& scan,
                        const lengthResolver& resolve, size_t block = 1);

// Rewrites text[0, length) of a scanned object: every non-empty string and the
// stream data go through `crypt`, strings keep their kind; bytes from `length` on
// are kept as they are. When the crypt changes the stream data's length (a block
// cipher), /Length becomes the new length, written directly.
void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& crypt, const lengthResolver& resolve);
// The same with one function for the strings and another for the stream data; an
// empty function leaves its part as it is; `streamBlock` as for streamDataLength.
void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& stringCrypt, const bytesCrypt& streamCrypt,
                       const lengthResolver& resolve, size_t streamBlock = 1);

}  // namespace colvane
