// Rebuilding what a damaged file's cross-reference data gets wrong: checks of an
// offset against the object it should hold, small searches around a wrong offset, the
// true length of a stream, and one bounded pass over the whole file that finds every
// object and trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/pdfString.h"

namespace colvane {

// How far around a given offset a section or an object is looked for: enough for
// writers that miscount a few bytes, too little to find an unrelated object.
constexpr int64_t repairWindow = 64;

// True when text[0, length) holds "number G obj" after white space: an entry's offset
// that is right. With number 0, any object number is accepted.
bool holdsObjectHeader(const char* text, size_t length, int32_t number);
// Reads the bytes at offset and checks them as holdsObjectHeader does.
bool objectHeaderAt(FILE* file, int64_t fileSize, int64_t offset, int32_t number);
// The offset of "number G obj" nearest to `offset` within repairWindow bytes either
// way, or -1.
int64_t findObjectNear(FILE* file, int64_t fileSize, int64_t offset, int32_t number);
// The offset of a section ("xref" or an object header) nearest to `offset` within
// repairWindow bytes either way, or -1.
int64_t findSectionNear(FILE* file, int64_t fileSize, int64_t offset);

struct S_scannedObject {
    int32_t number = 0;
    int32_t generation = 0;
    int64_t offset = 0;
};

// What one pass over a file found.
struct S_fileScan {
    // Every "N G obj", in file order: a later one redefines an earlier one.
    std::vector<S_scannedObject> objects;
    // Objects whose dictionary says /Type /ObjStm, and /Type /Catalog.
    std::vector<int32_t> objectStreams;
    std::vector<int32_t> catalogs;
    // From the last trailer (or cross-reference stream) that names a /Root; the other
    // keys from that same dictionary.
    int32_t root = 0;
    int32_t info = 0;
    int32_t encrypt = 0;
    pdfString id;
    bool hasId = false;
};

// One pass over the file, in blocks: memory grows with the objects found only.
// Stream data is passed over by its /Length when "endstream" stands there, up to
// "endstream" otherwise. False when the file cannot be read.
bool scanFile(FILE* file, int64_t fileSize, S_fileScan& scan);

// The offset of the file's last "endobj", -1 without one, the file size when the file
// cannot be read: an object that starts after it was cut off by the end of the file.
int64_t lastEndobj(FILE* file, int64_t fileSize);

// The members listed by the object stream at `offset` (decoded whatever its /Length
// says); false when it cannot be read or decoded. At most memberLimit are listed.
bool objectStreamMembers(FILE* file, int64_t fileSize, int64_t offset, int64_t memberLimit,
                         std::vector<int32_t>& members);

}  // namespace colvane
