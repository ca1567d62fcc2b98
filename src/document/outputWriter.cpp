/*
 * Writes the objects of an output one after another and keeps the cross-reference table in step
 * with the file. A number is reserved first and gets its place only when its object is begun, so
 * references to it can be written earlier. Beginning and ending an object must pair up around its
 * body, since each reads the file position to record one limit of its bytes. The file identifier
 * and the table come last.
 */
#include "document/outputWriter.h"


#include "platform/platform.h"
#include "security/cryptoLibrary.h"
#include "security/md5.h"

namespace colvane {

namespace {
constexpr size_t idRandomLength = 16;
constexpr size_t md5DigestLength = 16;

uint64_t nextSerial() {
    // Counting starts at 1, so 0 is no output's serial.
    static uint64_t last = 0;
    return ++last;
}
}  // namespace

C_outputWriter::C_outputWriter() : serial_(nextSerial()) {}

bool C_outputWriter::open(const std::string& name) { return file_.open(name); }

int32_t C_outputWriter::reserve(char type) { return table_.add(0, 0, type); }

void C_outputWriter::claim(int32_t number) { table_.setType(number, 'n'); }

void C_outputWriter::release(int32_t number) { table_.freeObject(number); }

int32_t C_outputWriter::unreserveLast() { return table_.removeLast(); }

void C_outputWriter::beginObject(int32_t number) {
    // Taken before the header is written, so that the offset is that of the number's first digit.
    const int64_t at = file_.position();
    table_.setOffset(number, at);
    table_.setType(number, 'n');
    // An end recorded by an earlier writing of the same number must not stay beside the new
    // offset.
    if (number > 0) table_.setEnd(number, 0);
    file_.writeUnsigned(static_cast<unsigned>(number));
    file_.writeLiteral(" 0 obj");
}

int32_t C_outputWriter::beginNewObject() {
    const int32_t number = reserve();
    beginObject(number);
    return number;
}

void C_outputWriter::endObject(int32_t number) {
    // One write: the end is where "endobj" stops, before its line end.
    const int64_t at = file_.position();
    file_.writeLiteral("endobj\r\n");
    // A file that cannot tell its position (0) leaves the end unknown.
    if (number > 0)
        table_.setEnd(number, at > 0 ? at + static_cast<int64_t>(sizeof "endobj" - 1) : 0);
}

bool C_outputWriter::extent(int32_t number, S_objectExtent& out) const {
    const S_outputEntry* e = table_.entry(number);
    // A number only reserved still has offset 0, and is refused here although its type is 'n'.
    if (number <= 0 || e == nullptr || e->type != 'n' || e->offset <= 0) return false;
    out.begin = e->offset;
    out.end = e->end;
    return true;
}

bool C_outputWriter::makeFileId(const std::string& name, int64_t size) {
    pdfString* fileId = table_.fileId;
    // An identifier already there is kept, so a second call changes nothing.
    if (fileId[0].length() != 0) return true;
    unsigned char seed[idRandomLength + 16];
    if (!strongRandomBytes(seed, idRandomLength)) return false;
    const uint64_t seconds = static_cast<uint64_t>(platform::currentTime());
    const uint64_t bytes = static_cast<uint64_t>(size);
    for (size_t i = 0; i < 8; ++i) {
        // Lowest byte first: a size of 1000 (0x3E8) gives E8, 03 and six zeros.
        seed[idRandomLength + i] = static_cast<unsigned char>(seconds >> (8 * i));
        seed[idRandomLength + 8 + i] = static_cast<unsigned char>(bytes >> (8 * i));
    }
    md5Context context;
    md5Init(context);
    md5Update(context, seed, sizeof seed);
    md5Update(context, reinterpret_cast<const unsigned char*>(name.data()),
              static_cast<int64_t>(name.size()));
    unsigned char digest[md5DigestLength];
    md5Final(context, digest);
    for (size_t i = 0; i < 2; ++i)
        fileId[i].setBytes(reinterpret_cast<const char*>(digest), sizeof digest,
                           pdfString::hexadecimal);
    return true;
}

bool C_outputWriter::writeTable() {
    file_.position();  // back at the end after any read-back
    return table_.writeTable(file_.handle());
}

}  // namespace colvane
