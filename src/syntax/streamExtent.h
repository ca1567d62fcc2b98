// Where a stream's data end when its /Length cannot be trusted: one rule for every reader
// that must decide it (the repair, the transfer, object streams, the crypt, the
// cross-reference reader).
#pragma once

#include <cstddef>
#include <cstdint>

namespace colvane {

// What becomes of the end of line in front of "endstream" when the data are measured.
// `keptAsData`: it may be the data's own last byte (compressed data often end in 0x0A),
// and one byte too many harms no filter where one too few breaks the stream; what is
// copied keeps it. `dropped`: the data are deciphered or decoded byte for byte, and a
// cipher would turn the line end into a byte of garbage.
enum class endOfLine { keptAsData, dropped };

// True when "endstream" stands at text[at] after white space only; bounded by length.
bool endstreamFollows(const char* text, size_t length, size_t at);

// The number of data bytes of a stream whose data start at text[dataStart] in
// text[0, length): `declared` when "endstream" follows where it ends; otherwise the bytes
// up to the first "endstream" after the data start, the end of line before it counted as
// `line` says (a negative `declared`, a /Length that could not be resolved, is measured
// the same way). `declared` again when the text holds no "endstream" at all: the caller
// bounds it by what it holds. Data that come in whole blocks of `block` bytes (AES) keep
// the line-end bytes that make whole blocks: cipher text may end in 0x0D or 0x0A, and a
// writer may then put no line end of its own before "endstream".
int64_t measureStreamData(const char* text, size_t length, size_t dataStart, int64_t declared,
                          endOfLine line, size_t block = 1);

}  // namespace colvane
