#include "document/compactOutput.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "document/documentSecurity.h"
#include "document/outputDocument.h"
#include "document/outputWriter.h"
#include "platform/fileio.h"
#include "platform/numbers.h"
#include "platform/platform.h"
#include "platform/workerThreads.h"
#include "security/cryptoLibrary.h"
#include "security/documentCrypt.h"
#include "security/outputSecurity.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/objectScan.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// Objects per object stream: small enough that a reader inflates little for one of them.
constexpr size_t objectsPerStream = 200;
// Object streams gathered before they are compressed together by the workers.
constexpr size_t streamsPerBatch = 32;
constexpr unsigned maxWorkers = 8;
// Written objects gather up to this much before they reach the file.
constexpr size_t pendingCapacity = 1 << 20;
// Larger pieces (stream data) go to the file without being gathered first.
constexpr size_t directWrite = 64u << 10;
// Objects read for the workers go in batches of this many objects or bytes at most,
// whichever comes first; a buffer that held a larger object than keptCapacity is given
// back after its batch, so that the memory held stays near one batch.
constexpr size_t batchObjects = 4096;
constexpr size_t batchBytes = 2u << 20;
constexpr size_t keptCapacity = 16u << 10;
// The workers take a batch's objects in chunks of neighbours, read with one read when
// they lie close together in the file.
constexpr size_t chunkObjects = 64;
constexpr size_t chunkBytes = 256u << 10;
constexpr size_t spanLimit = 512u << 10;
// A batch smaller than this is not worth waking threads for.
constexpr size_t parallelBytes = 512u << 10;

// Gives back the large buffers of a batch's slots once they hold more than two batches'
// worth: freeing them after every batch would have them mapped afresh for the next.
template <typename T, typename F>
void releaseLarge(std::vector<T>& slots, F buffersOf) {
    size_t held = 0;
    for (T& t : slots) buffersOf(t, [&held](std::string& s) { held += s.capacity(); });
    if (held <= 2 * batchBytes) return;
    for (T& t : slots)
        buffersOf(t, [](std::string& s) {
            if (s.capacity() > keptCapacity) std::string().swap(s);
        });
}
constexpr size_t digestLength = 32;
// Object streams are text that compresses well at a fast level.
constexpr int compressionLevel = 3;
// The version a cross-reference stream needs, as 10 * major + minor.
constexpr int compactVersion = 15;

// Held for every object: a fixed array, not a string of its own on the heap.
using digest = std::array<unsigned char, digestLength>;

struct S_digestHash {
    size_t operator()(const digest& d) const {
        size_t h = 0;
        std::memcpy(&h, d.data(), sizeof h);
        return h;
    }
};

bool sha256(const std::string& bytes, digest& out) {
    return sha2Digest(256, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      out.data());
}

// Dictionary keys of objects whose identity is their number: pages and the page tree,
// annotations, form fields, outline items, structure elements and signatures. Two of
// them with the same bytes are still two.
struct S_word {
    const char* text;
    size_t length;
};
constexpr S_word identityKeys[] = {{"/Parent", 7},    {"/Kids", 5},
                                   {"/P", 2},         {"/Rect", 5},
                                   {"/FT", 3},        {"/T", 2},
                                   {"/First", 6},     {"/Last", 5},
                                   {"/Next", 5},      {"/Prev", 5},
                                   {"/Annots", 7},    {"/Pg", 3},
                                   {"/Fields", 7},    {"/StructParent", 13},
                                   {"/Count", 6},     {"/StructParents", 14},
                                   {"/ByteRange", 10}};
constexpr S_word identityTypes[] = {
    {"/Page", 5},        {"/Pages", 6}, {"/Catalog", 8}, {"/Outlines", 9},        {"/Annot", 6},
    {"/StructElem", 11}, {"/Sig", 4},   {"/XRef", 5},    {"/StructTreeRoot", 15}, {"/ObjStm", 7}};

template <size_t n>
bool isOneOf(const char* text, size_t begin, size_t end, const S_word (&words)[n]) {
    const size_t length = end - begin;
    for (const S_word& w : words)
        if (w.length == length && std::memcmp(text + begin, w.text, length) == 0) return true;
    return false;
}

bool identityKey(const char* text, size_t begin, size_t end) {
    return isOneOf(text, begin, end, identityKeys);
}

bool identityType(const char* text, size_t begin, size_t end) {
    return isOneOf(text, begin, end, identityTypes);
}

// Whether an object whose text (its dictionary part) is text[0, length) may share its
// number with another one of the same bytes.
bool mayBeShared(const char* text, size_t length) {
    S_token t = nextToken(text, 0, length);
    if (t.kind != tokenKind::dictionaryOpen) return true;
    size_t i = t.end;
    while (i < length) {
        t = nextToken(text, i, length);
        if (t.kind == tokenKind::end || t.kind == tokenKind::dictionaryClose) break;
        if (t.kind != tokenKind::name) {
            i = t.end;
            continue;
        }
        if (identityKey(text, t.begin, t.end)) return false;
        if (t.end - t.begin == 5 && std::memcmp(text + t.begin, "/Type", 5) == 0) {
            const S_token v = nextToken(text, t.end, length);
            if (v.kind == tokenKind::name && identityType(text, v.begin, v.end)) return false;
        }
        const size_t next = valueEnd(text, t.end, length);
        i = next > t.end ? next : t.end;
    }
    return true;
}

struct S_reference {
    size_t start = 0;
    size_t end = 0;
    int32_t number = 0;
};

// One object of the clear file as the compact output takes it: `head` is what is
// written with its references renumbered (a value, or a stream's dictionary with a
// direct /Length), the tail what follows it (a stream's data): `data` points into the
// object's text read, which outlives it, and `framed` adds the keywords around it.
struct S_shaped {
    std::string head;
    const char* data = nullptr;
    size_t dataLength = 0;
    bool framed = false;
    std::vector<S_reference> references;
    bool stream = false;
    bool shareable = false;
};

constexpr char streamKeyword[] = "stream\r\n";
constexpr char endstreamKeyword[] = "\r\nendstream\r\n";

void appendTail(std::string& out, const S_shaped& s) {
    if (s.framed) out.append(streamKeyword, sizeof streamKeyword - 1);
    out.append(s.data, s.dataLength);
    if (s.framed) out.append(endstreamKeyword, sizeof endstreamKeyword - 1);
}

// One set of threads for every compact pass of a run: a split makes one per part.
C_workerPool& sharedPool() {
    static C_workerPool pool(maxWorkers - 1);
    return pool;
}

// Where the parts of an object's text lie, as its shaping found them, so that writing it
// need not scan it again: a value is [a, b); a stream of known length has its
// dictionary in [a, d) with the /Length value in [b, c) and `length` bytes of data at
// dataStart; another stream has [a, d) and its `length` bytes from d. `size` is the
// length of the text they were found in.
struct S_frame {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
    uint32_t dataStart = 0;
    uint32_t size = 0;
    int64_t length = 0;
    enum : uint8_t { none, value, knownStream, otherStream } kind = none;
};

class C_compactPass {
  public:
    C_compactPass(C_outputDocument& output, FILE* clear, FILE* destination,
                  C_outputSecurity* handler)
        : output_(output),
          table_(output.writer().table()),
          clear_(clear),
          destination_(destination),
          handler_(handler),
          pool_(sharedPool()),
          shapes_(pool_.slots()) {}
    C_compactPass(const C_compactPass&) = delete;
    C_compactPass& operator=(const C_compactPass&) = delete;

    bool run();

  private:
    struct S_object {
        int64_t begin = 0;
        int64_t end = 0;
        size_t firstReference = 0;  // into targets_
        size_t referenceCount = 0;
        int32_t shareClass = 0;  // the number of the object written in its place
        int32_t newNumber = 0;
        bool present = false;
        bool stream = false;
        bool shareable = false;
        S_frame frame;
    };
    struct S_batch {
        std::string offsets;  // "number offset " pairs
        std::string bodies;
        std::string compressedBytes;
        std::vector<int32_t> members;  // new numbers
        bool ok = true;
        bool compressed = false;
    };
    struct S_xrefRow {
        uint8_t type = 0;
        int64_t field2 = 0;
        int32_t field3 = 0;
    };

    // Reads an object's text; on any thread.
    bool readAt(int64_t begin, int64_t end, std::string& text) const;
    // Reads the text of every object of `numbers` into textOf(k) and runs each(k, slot) on
    // it,
    // on the pool's threads, then also() on each of them (more work of the same run);
    // false when an object could not be read.
    bool inParallel(const std::vector<int32_t>& numbers,
                    const std::function<std::string&(size_t)>& textOf,
                    const std::function<void(size_t, size_t)>& each);
    class C_readRun;
    bool shape(int32_t number, S_objectText& text, S_shaped& out);
    bool shapeText(S_objectText& text, bool resolve, S_shaped& out, bool& lengthWanted,
                   S_frame* frame = nullptr) const;
    // The shaping again from where the first one found the parts.
    bool shapeFromFrame(const S_objectText& text, const S_frame& f, S_shaped& out) const;
    static void clearShape(S_shaped& out);
    static void findReferences(S_shaped& out);
    // What the scan keeps of one object, found by a worker.
    struct S_scanned {
        S_objectText text;
        std::vector<int32_t> references;
        digest masked;
        std::vector<S_bytePiece> pieces;
        S_frame frame;
        bool stream = false;
        bool shareable = false;
        bool lengthWanted = false;
        bool ok = false;
    };
    void scanOne(S_scanned& s, S_shaped& shaped) const;
    bool scanBatch(std::vector<int32_t>& numbers, std::vector<S_scanned>& scanned);
    std::string masked(const S_shaped& s) const;
    // The digest of masked(s), without joining its pieces.
    bool maskedDigest(const S_shaped& s, std::vector<S_bytePiece>& pieces, digest& out) const;
    bool scanObjects();
    bool findClasses();
    bool sameBytes(int32_t a, int32_t b);
    // Whether every merge the classes made on their digests holds byte for byte.
    bool confirmTentative(bool& confirmed);
    void number();
    bool writeObjects();
    struct S_written {
        S_objectText text;
        std::string bytes;
        // A clear stream's data is written from `text` as it was read, after `bytes`
        // (its dictionary): copying it once more cost more than the rest of its writing.
        const char* data = nullptr;
        size_t dataLength = 0;
        bool framed = false;
        int32_t number = 0;  // in the clear file
        int32_t newNumber = 0;
        bool stream = false;
        bool serial = false;  // an indirect length: written by the reading thread
        bool ok = false;
    };
    bool writtenText(S_written& w, S_shaped& shaped) const;
    void composeText(const S_shaped& shaped, S_written& w, bool dataApart) const;
    bool writeApart(const S_written& w);
    std::string renumbered(const S_shaped& s) const;
    bool writeBytes(const std::string& bytes) { return writeBytes(bytes.data(), bytes.size()); }
    bool writeBytes(const char* bytes, size_t count);
    bool flushPending();
    bool writeStreamObject(int32_t newNumber, std::string text);
    bool sealBatch();
    bool writeBatches();
    // The object streams waiting to be compressed become the jobs of the next run.
    void takeJobs();
    static void compressBatch(S_batch& b);
    void compressJobs();
    bool finishCompression();
    bool writeShaped(std::vector<int32_t>& numbers, std::vector<S_written>& written);
    bool writeTrailer();

    C_outputDocument& output_;
    C_outputXrefTable& table_;
    FILE* clear_;
    FILE* destination_;
    C_outputSecurity* handler_;
    int64_t clearSize_ = 0;
    std::vector<S_object> objects_;  // by clear number
    std::vector<int32_t> targets_;
    std::vector<digest> digests_;  // of each object's masked bytes, by clear number
    std::vector<S_xrefRow> rows_;  // by new number
    // The classes are first found trusting the digests, the pairs they merged confirmed
    // together afterwards; should one differ, they are found again confirming each.
    bool optimistic_ = true;
    std::vector<std::pair<int32_t, int32_t>> tentative_;
    std::vector<S_batch> batches_;
    std::vector<S_batch> inFlight_;  // being compressed
    // The compression jobs of the current run: pointers into inFlight_, taken by an
    // atomic counter, each marked done by the thread that did it.
    std::vector<S_batch*> jobs_;
    std::unique_ptr<std::atomic<bool>[]> jobDone_;
    std::atomic<size_t> nextJob_{0};
    // A run of the pool goes on while this thread writes.
    bool running_ = false;
    C_workerPool& pool_;
    // Each thread's shaping buffers, kept from object to object.
    mutable std::vector<S_shaped> shapes_;
    S_batch current_;
    int32_t nextStreamNumber_ = 0;
    int32_t encryptNumber_ = 0;
    int32_t xrefNumber_ = 0;
    std::string pending_;
    int64_t at_ = 0;
};

bool C_compactPass::readAt(int64_t begin, int64_t end, std::string& text) const {
    if (begin <= 0 || end <= begin || end > clearSize_) {
        text.clear();
        return false;
    }
    const size_t length = static_cast<size_t>(end - begin);
    // Resizing a buffer that is reused fills only what it grows by.
    return tryResize(text, length) &&
           platform::readFileAt(clear_, begin, &text[0], length) == length;
}

// The reading and shaping of one batch's objects on the pool's threads: they take the
// objects in chunks of neighbours, each chunk read with one read when its objects lie
// close together, and then the compression jobs of the run.
class C_compactPass::C_readRun {
  public:
    C_readRun(C_compactPass& pass, const std::vector<int32_t>& numbers,
              std::function<std::string&(size_t)> textOf, std::function<void(size_t, size_t)> each,
              bool compress)
        : pass_(pass),
          numbers_(numbers),
          textOf_(std::move(textOf)),
          each_(std::move(each)),
          compress_(compress),
          spans_(pass.pool_.slots()) {
        size_t bytes = 0;
        for (size_t k = 0; k < numbers.size(); ++k) {
            const S_object& o = pass.objects_[static_cast<size_t>(numbers[k])];
            if (chunks_.empty() || k - chunks_.back() == chunkObjects || bytes >= chunkBytes) {
                chunks_.push_back(k);
                bytes = 0;
            }
            const size_t length = static_cast<size_t>(o.end - o.begin);
            bytes += length;
            total_ += length;
        }
        chunks_.push_back(numbers.size());
        work_ = [this](size_t slot) { work(slot); };
    }

    // The threads worth waking besides this one.
    size_t helpers() const {
        const size_t chunkCount = chunks_.size() - 1;
        const size_t pieces =
            (total_ >= parallelBytes ? chunkCount : std::min<size_t>(chunkCount, 1)) +
            (compress_ ? pass_.jobs_.size() : 0);
        return pieces > 1 ? pieces - 1 : 0;
    }
    const std::function<void(size_t)>& job() const { return work_; }
    bool failed() const { return failed_; }

  private:
    void work(size_t slot) {
        for (size_t c; (c = next_.fetch_add(1)) + 1 < chunks_.size();) {
            const size_t from = chunks_[c];
            const size_t to = chunks_[c + 1];
            int64_t low = INT64_MAX;
            int64_t high = 0;
            int64_t sum = 0;
            for (size_t k = from; k < to; ++k) {
                const S_object& o = pass_.objects_[static_cast<size_t>(numbers_[k])];
                low = std::min(low, o.begin);
                high = std::max(high, o.end);
                sum += o.end - o.begin;
            }
            // Neighbours come from one read; scattered ones are read each alone.
            std::string& span = spans_[slot];
            const bool together = high - low <= static_cast<int64_t>(spanLimit) &&
                                  high - low <= 2 * sum + 65536 && pass_.readAt(low, high, span);
            for (size_t k = from; k < to; ++k) {
                const S_object& o = pass_.objects_[static_cast<size_t>(numbers_[k])];
                std::string& text = textOf_(k);
                text.clear();
                const bool read = together ? tryAppend(text, span.data() + (o.begin - low),
                                                       static_cast<size_t>(o.end - o.begin))
                                           : pass_.readAt(o.begin, o.end, text);
                if (!read) {
                    failed_ = true;
                    continue;
                }
                // Memory that runs out on a thread fails the pass, as it does on this one.
                try {
                    each_(k, slot);
                } catch (...) {
                    failed_ = true;
                }
            }
        }
        if (compress_) pass_.compressJobs();
    }

    C_compactPass& pass_;
    const std::vector<int32_t>& numbers_;
    std::function<std::string&(size_t)> textOf_;
    std::function<void(size_t, size_t)> each_;
    bool compress_;
    std::vector<size_t> chunks_;  // where each chunk starts in numbers_
    size_t total_ = 0;
    std::atomic<size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::vector<std::string> spans_;  // by slot
    std::function<void(size_t)> work_;
};

bool C_compactPass::inParallel(const std::vector<int32_t>& numbers,
                               const std::function<std::string&(size_t)>& textOf,
                               const std::function<void(size_t, size_t)>& each) {
    C_readRun run(*this, numbers, textOf, each, false);
    pool_.run(run.helpers(), run.job());
    return !run.failed();
}

bool C_compactPass::shape(int32_t number, S_objectText& text, S_shaped& out) {
    const S_object& o = objects_[static_cast<size_t>(number)];
    if (!readAt(o.begin, o.end, text.bytes)) return false;
    bool lengthWanted = false;
    return shapeText(text, true, out, lengthWanted);
}

// `resolve`: an indirect /Length is read from the clear file; without it such an
// object only reports `lengthWanted` (the workers do not read the file).
// Cleared, not made anew: the buffers serve the next object.
void C_compactPass::clearShape(S_shaped& out) {
    out.head.clear();
    out.data = nullptr;
    out.dataLength = 0;
    out.framed = false;
    out.references.clear();
    out.stream = false;
    out.shareable = false;
}

void C_compactPass::findReferences(S_shaped& out) {
    size_t from = 0;
    size_t refStart = 0;
    size_t refEnd = 0;
    int32_t referenced = 0;
    bool plain = false;
    while (nextReference(out.head.data(), 0, from, out.head.size(), refStart, refEnd, referenced,
                         false, plain))
        out.references.push_back({refStart, refEnd, referenced});
}

bool C_compactPass::shapeText(S_objectText& text, bool resolve, S_shaped& out, bool& lengthWanted,
                              S_frame* frame) const {
    clearShape(out);
    lengthWanted = false;
    if (frame != nullptr) frame->kind = S_frame::none;
    if (!locateObjectParts(text)) return false;
    const std::string& raw = text.bytes;
    const S_objectScan scan = scanObjectText(raw.data(), raw.size());
    int64_t length = -1;
    if (scan.hasStream) {
        if (scan.directLength) {
            length = scan.length;
        } else if (!resolve) {
            lengthWanted = true;
            return true;
        } else if (scan.lengthReference > 0 &&
                   scan.lengthReference < static_cast<int32_t>(objects_.size())) {
            const S_object& l = objects_[static_cast<size_t>(scan.lengthReference)];
            int64_t value = 0;
            if (l.present && readLengthObject(clear_, l.begin, value)) length = value;
        }
    }
    const bool known = scan.hasStream && length >= 0 &&
                       scan.lengthValueEnd > scan.lengthValueStart &&
                       scan.lengthValueStart >= text.bodyStart &&
                       scan.lengthValueEnd <= text.dictEnd && scan.dataStart <= text.bodyEnd &&
                       static_cast<uint64_t>(length) <= text.bodyEnd - scan.dataStart;
    if (known) {
        // The length stands in the dictionary: an indirect one would be an object more,
        // and two equal streams must not differ by the numbers of their lengths.
        out.stream = true;
        out.head.assign(raw, text.bodyStart, scan.lengthValueStart - text.bodyStart);
        out.head += std::to_string(length);
        out.head.append(raw, scan.lengthValueEnd, text.dictEnd - scan.lengthValueEnd);
        out.framed = true;
        out.data = raw.data() + scan.dataStart;
        out.dataLength = static_cast<size_t>(length);
    } else if (text.dictEnd < text.bodyEnd) {
        // A stream whose length is not known is copied as it stands, and never shared.
        out.stream = true;
        out.head.assign(raw, text.bodyStart, text.dictEnd - text.bodyStart);
        out.data = raw.data() + text.dictEnd;
        out.dataLength = text.bodyEnd - text.dictEnd;
    } else {
        size_t b = skipWhite(raw.data(), text.bodyStart, text.bodyEnd);
        size_t e = text.bodyEnd;
        while (e > b && isWhite(static_cast<unsigned char>(raw[e - 1]))) --e;
        out.head.assign(raw, b, e - b);
    }
    out.shareable = (!out.stream || known) && mayBeShared(out.head.data(), out.head.size());
    findReferences(out);
    if (frame != nullptr && raw.size() <= UINT32_MAX) {
        S_frame& f = *frame;
        f.size = static_cast<uint32_t>(raw.size());
        f.a = static_cast<uint32_t>(text.bodyStart);
        f.d = static_cast<uint32_t>(text.dictEnd);
        if (known) {
            f.kind = S_frame::knownStream;
            f.b = static_cast<uint32_t>(scan.lengthValueStart);
            f.c = static_cast<uint32_t>(scan.lengthValueEnd);
            f.dataStart = static_cast<uint32_t>(scan.dataStart);
            f.length = length;
        } else if (out.stream) {
            f.kind = S_frame::otherStream;
            f.length = static_cast<int64_t>(text.bodyEnd - text.dictEnd);
        } else {
            f.kind = S_frame::value;
            f.a = static_cast<uint32_t>(skipWhite(raw.data(), text.bodyStart, text.bodyEnd));
            f.b = static_cast<uint32_t>(f.a + out.head.size());
        }
    }
    return true;
}

bool C_compactPass::shapeFromFrame(const S_objectText& text, const S_frame& f,
                                   S_shaped& out) const {
    clearShape(out);
    const std::string& raw = text.bytes;
    if (f.kind == S_frame::none || raw.size() != f.size) return false;
    switch (f.kind) {
        case S_frame::value:
            out.head.assign(raw, f.a, f.b - f.a);
            break;
        case S_frame::knownStream:
            out.stream = true;
            out.head.assign(raw, f.a, f.b - f.a);
            out.head += std::to_string(f.length);
            out.head.append(raw, f.c, f.d - f.c);
            out.framed = true;
            out.data = raw.data() + f.dataStart;
            out.dataLength = static_cast<size_t>(f.length);
            break;
        default:
            out.stream = true;
            out.head.assign(raw, f.a, f.d - f.a);
            out.data = raw.data() + f.d;
            out.dataLength = static_cast<size_t>(f.length);
    }
    findReferences(out);
    return true;
}

std::string C_compactPass::masked(const S_shaped& s) const {
    std::string m;
    m.reserve(s.head.size() + s.dataLength + 32);
    m += s.stream ? 'S' : 'V';
    size_t pos = 0;
    for (const S_reference& r : s.references) {
        m.append(s.head, pos, r.start - pos);
        m += '\0';
        pos = r.end;
    }
    m.append(s.head, pos, std::string::npos);
    m += '\1';
    appendTail(m, s);
    return m;
}

bool C_compactPass::maskedDigest(const S_shaped& s, std::vector<S_bytePiece>& pieces,
                                 digest& out) const {
    static const char marks[] = "SV\0\1";
    pieces.clear();
    const auto add = [&pieces](const char* bytes, size_t count) {
        if (count > 0) pieces.push_back({bytes, count});
    };
    add(marks + (s.stream ? 0 : 1), 1);
    size_t pos = 0;
    for (const S_reference& r : s.references) {
        add(s.head.data() + pos, r.start - pos);
        add(marks + 2, 1);
        pos = r.end;
    }
    add(s.head.data() + pos, s.head.size() - pos);
    add(marks + 3, 1);
    if (s.framed) add(streamKeyword, sizeof streamKeyword - 1);
    add(s.data, s.dataLength);
    if (s.framed) add(endstreamKeyword, sizeof endstreamKeyword - 1);
    return sha256Pieces(pieces.data(), pieces.size(), out.data());
}

std::string C_compactPass::renumbered(const S_shaped& s) const {
    std::string r;
    r.reserve(s.head.size() + 16);
    size_t pos = 0;
    for (const S_reference& ref : s.references) {
        r.append(s.head, pos, ref.start - pos);
        const int32_t n = ref.number;
        const int32_t to = n > 0 && n < static_cast<int32_t>(objects_.size())
                               ? objects_[static_cast<size_t>(n)].newNumber
                               : 0;
        // A reference to no object reads as null.
        r += to > 0 ? std::to_string(to) + " 0 R" : std::string("null");
        pos = ref.end;
    }
    r.append(s.head, pos, std::string::npos);
    return r;
}

void C_compactPass::scanOne(S_scanned& s, S_shaped& shaped) const {
    s.ok = shapeText(s.text, false, shaped, s.lengthWanted, &s.frame);
    if (!s.ok || s.lengthWanted) return;
    s.stream = shaped.stream;
    s.shareable = shaped.shareable;
    s.references.clear();
    for (const S_reference& r : shaped.references) s.references.push_back(r.number);
    if (s.shareable) s.ok = maskedDigest(shaped, s.pieces, s.masked);
}

// The objects read here are shaped and hashed on a few threads; what they found is
// taken in number order.
bool C_compactPass::scanBatch(std::vector<int32_t>& numbers, std::vector<S_scanned>& scanned) {
    if (scanned.size() < numbers.size()) scanned.resize(numbers.size());
    if (!inParallel(
            numbers, [&scanned](size_t k) -> std::string& { return scanned[k].text.bytes; },
            [this, &scanned](size_t k, size_t slot) { scanOne(scanned[k], shapes_[slot]); }))
        return false;
    const int32_t count = static_cast<int32_t>(objects_.size());
    for (size_t k = 0; k < numbers.size(); ++k) {
        S_scanned& s = scanned[k];
        const int32_t n = numbers[k];
        if (s.ok && s.lengthWanted) {
            // An indirect length: this object is shaped here, reading its length.
            S_shaped shaped;
            bool wanted = false;
            s.ok = shapeText(s.text, true, shaped, wanted, &s.frame);
            s.stream = shaped.stream;
            s.shareable = shaped.shareable;
            s.references.clear();
            for (const S_reference& r : shaped.references) s.references.push_back(r.number);
            if (s.ok && s.shareable) s.ok = maskedDigest(shaped, s.pieces, s.masked);
        }
        if (!s.ok) return false;
        S_object& o = objects_[static_cast<size_t>(n)];
        o.stream = s.stream;
        o.frame = s.frame;
        o.shareable = s.shareable && n != table_.rootObject() && n != table_.infoObject();
        o.firstReference = targets_.size();
        o.referenceCount = s.references.size();
        for (int32_t r : s.references) {
            const bool inTable = r > 0 && r < count && objects_[static_cast<size_t>(r)].present;
            targets_.push_back(inTable ? r : 0);
        }
        if (o.shareable) digests_[static_cast<size_t>(n)] = s.masked;
    }
    releaseLarge(scanned, [](S_scanned& s, auto f) { f(s.text.bytes); });
    numbers.clear();
    return true;
}

bool C_compactPass::scanObjects() {
    const int32_t count = table_.count();
    objects_.assign(static_cast<size_t>(count), S_object());
    digests_.assign(static_cast<size_t>(count), digest());
    for (int32_t n = 1; n < count; ++n) {
        const S_outputEntry* e = table_.entry(n);
        if (e == nullptr || e->type != 'n' || e->offset <= 0 || e->end <= e->offset) continue;
        S_object& o = objects_[static_cast<size_t>(n)];
        o.begin = e->offset;
        o.end = e->end;
        o.present = true;
    }
    std::vector<int32_t> numbers;
    std::vector<S_scanned> scanned;
    size_t bytes = 0;
    for (int32_t n = 1; n < count; ++n) {
        const S_object& o = objects_[static_cast<size_t>(n)];
        if (!o.present) continue;
        if (o.end > clearSize_) return false;
        bytes += static_cast<size_t>(o.end - o.begin);
        numbers.push_back(n);
        if (numbers.size() == batchObjects || bytes >= batchBytes) {
            if (!scanBatch(numbers, scanned)) return false;
            bytes = 0;
        }
    }
    return scanBatch(numbers, scanned);
}

bool C_compactPass::sameBytes(int32_t a, int32_t b) {
    S_shaped x;
    S_shaped y;
    S_objectText at;
    S_objectText bt;
    return shape(a, at, x) && shape(b, bt, y) && masked(x) == masked(y);
}

bool C_compactPass::confirmTentative(bool& confirmed) {
    confirmed = true;
    struct S_pairTexts {
        S_objectText a;
        S_objectText b;
        bool serial = false;  // an indirect length: compared here
        bool same = false;
    };
    constexpr size_t pairBytes = batchBytes;
    std::vector<S_pairTexts> texts;
    size_t from = 0;
    while (confirmed && from < tentative_.size()) {
        size_t bytes = 0;
        size_t to = from;
        texts.clear();
        for (; to < tentative_.size() && bytes < pairBytes; ++to) {
            const S_object& a = objects_[static_cast<size_t>(tentative_[to].first)];
            const S_object& b = objects_[static_cast<size_t>(tentative_[to].second)];
            texts.emplace_back();
            bytes += static_cast<size_t>(a.end - a.begin) + static_cast<size_t>(b.end - b.begin);
        }
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        auto work = [this, &next, &texts, &failed, from](size_t) {
            for (size_t k; (k = next.fetch_add(1)) < texts.size();) {
                S_pairTexts& p = texts[k];
                const S_object& a = objects_[static_cast<size_t>(tentative_[from + k].first)];
                const S_object& b = objects_[static_cast<size_t>(tentative_[from + k].second)];
                if (!readAt(a.begin, a.end, p.a.bytes) || !readAt(b.begin, b.end, p.b.bytes)) {
                    failed = true;
                    continue;
                }
                try {
                    S_shaped x;
                    S_shaped y;
                    bool wantA = false;
                    bool wantB = false;
                    const bool ok =
                        shapeText(p.a, false, x, wantA) && shapeText(p.b, false, y, wantB);
                    p.serial = ok && (wantA || wantB);
                    p.same = ok && !p.serial && masked(x) == masked(y);
                } catch (...) {
                    failed = true;
                }
            }
        };
        const size_t pieces = bytes >= parallelBytes ? texts.size() / 4 : 0;
        pool_.run(pieces > 1 ? pieces - 1 : 0, work);
        if (failed) return false;
        for (size_t k = 0; k < texts.size(); ++k) {
            const bool same =
                texts[k].serial ? sameBytes(tentative_[from + k].first, tentative_[from + k].second)
                                : texts[k].same;
            if (!same) confirmed = false;
        }
        from = to;
    }
    tentative_.clear();
    return true;
}

// Classes bottom-up over the strongly connected components of the references (found
// without recursion): an object joins the class of an earlier one when their masked
// bytes are the same and their references lead to the same classes. An object in a
// cycle keeps a class of its own.
bool C_compactPass::findClasses() {
    const size_t count = objects_.size();
    std::vector<int32_t> index(count, -1);
    std::vector<int32_t> low(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<int32_t> stack;
    std::vector<std::pair<int32_t, size_t>> work;  // object, next reference
    // The first object of each key (its own digest and the classes it refers to), found
    // by a hash of the key and then compared whole: an open table of twice the objects
    // that may be shared, of their hashes and numbers.
    size_t shareable = 0;
    for (const S_object& o : objects_) shareable += o.shareable ? 1 : 0;
    size_t capacity = 16;
    while (capacity < 2 * shareable) capacity *= 2;
    std::vector<uint64_t> knownHash(capacity, 0);
    std::vector<int32_t> knownObject(capacity, 0);
    int32_t counter = 0;
    auto classOf = [&](int32_t n) {
        return n > 0 ? objects_[static_cast<size_t>(n)].shareClass : 0;
    };
    auto sameKey = [&](const S_object& r, int32_t rn, const S_object& o, int32_t on) {
        if (r.referenceCount != o.referenceCount ||
            digests_[static_cast<size_t>(rn)] != digests_[static_cast<size_t>(on)])
            return false;
        for (size_t k = 0; k < o.referenceCount; ++k)
            if (classOf(targets_[r.firstReference + k]) != classOf(targets_[o.firstReference + k]))
                return false;
        return true;
    };
    auto settle = [&](int32_t n, bool cyclic) -> bool {
        S_object& o = objects_[static_cast<size_t>(n)];
        o.shareClass = n;
        if (cyclic || !o.shareable) return true;
        uint64_t h = S_digestHash()(digests_[static_cast<size_t>(n)]);
        for (size_t k = 0; k < o.referenceCount; ++k) {
            h ^= static_cast<uint32_t>(classOf(targets_[o.firstReference + k]));
            h *= 0x100000001b3ull;
        }
        int32_t first = 0;
        size_t at = static_cast<size_t>(h ^ (h >> 29)) & (capacity - 1);
        for (; knownObject[at] != 0; at = (at + 1) & (capacity - 1)) {
            const int32_t r = knownObject[at];
            if (knownHash[at] == h && sameKey(objects_[static_cast<size_t>(r)], r, o, n)) {
                first = r;
                break;
            }
        }
        if (first == 0) {
            knownHash[at] = h;
            knownObject[at] = n;
            return true;
        }
        // The digest is only a candidate: the bytes decide.
        if (optimistic_) {
            o.shareClass = first;
            tentative_.emplace_back(first, n);
        } else if (sameBytes(first, n)) {
            o.shareClass = first;
        }
        return true;
    };
    for (size_t root = 1; root < count; ++root) {
        if (!objects_[root].present || index[root] >= 0) continue;
        work.emplace_back(static_cast<int32_t>(root), 0);
        index[root] = low[root] = counter++;
        stack.push_back(static_cast<int32_t>(root));
        onStack[root] = 1;
        while (!work.empty()) {
            const int32_t v = work.back().first;
            size_t& next = work.back().second;
            const S_object& o = objects_[static_cast<size_t>(v)];
            if (next < o.referenceCount) {
                const int32_t w = targets_[o.firstReference + next++];
                if (w <= 0) continue;
                const size_t wi = static_cast<size_t>(w);
                if (index[wi] < 0) {
                    index[wi] = low[wi] = counter++;
                    stack.push_back(w);
                    onStack[wi] = 1;
                    work.emplace_back(w, 0);
                } else if (onStack[wi]) {
                    low[static_cast<size_t>(v)] = std::min(low[static_cast<size_t>(v)], index[wi]);
                }
                continue;
            }
            work.pop_back();
            const size_t vi = static_cast<size_t>(v);
            if (!work.empty()) {
                const size_t parent = static_cast<size_t>(work.back().first);
                low[parent] = std::min(low[parent], low[vi]);
            }
            if (low[vi] != index[vi]) continue;
            // v heads a component: the objects above it on the stack.
            size_t top = stack.size();
            while (stack[top - 1] != v) --top;
            --top;
            bool cyclic = stack.size() - top > 1;
            if (!cyclic) {
                for (size_t k = 0; k < o.referenceCount; ++k)
                    if (targets_[o.firstReference + k] == v) cyclic = true;
            }
            for (size_t k = top; k < stack.size(); ++k) {
                onStack[static_cast<size_t>(stack[k])] = 0;
                if (!settle(stack[k], cyclic)) return false;
            }
            stack.resize(top);
        }
    }
    return true;
}

void C_compactPass::number() {
    int32_t next = 1;
    size_t values = 0;
    for (size_t n = 1; n < objects_.size(); ++n) {
        S_object& o = objects_[n];
        if (!o.present || o.shareClass != static_cast<int32_t>(n)) continue;
        o.newNumber = next++;
        if (!o.stream) ++values;
    }
    for (size_t n = 1; n < objects_.size(); ++n) {
        S_object& o = objects_[n];
        if (o.present && o.shareClass != static_cast<int32_t>(n))
            o.newNumber = objects_[static_cast<size_t>(o.shareClass)].newNumber;
    }
    nextStreamNumber_ = next;
    next += static_cast<int32_t>((values + objectsPerStream - 1) / objectsPerStream);
    if (handler_ != nullptr) encryptNumber_ = next++;
    xrefNumber_ = next++;
    rows_.assign(static_cast<size_t>(next), S_xrefRow());
    rows_[0] = {0, 0, 65535};
}

bool C_compactPass::flushPending() {
    const bool ok = pending_.empty() || std::fwrite(pending_.data(), 1, pending_.size(),
                                                    destination_) == pending_.size();
    pending_.clear();
    return ok;
}

bool C_compactPass::writeBytes(const char* bytes, size_t count) {
    if (count >= directWrite) {
        if (!flushPending() || std::fwrite(bytes, 1, count, destination_) != count) return false;
    } else if ((pending_.size() + count > pendingCapacity && !flushPending()) ||
               !tryAppend(pending_, bytes, count)) {
        return false;
    }
    at_ += static_cast<int64_t>(count);
    return true;
}

// `text` is "N 0 obj" through "endobj".
bool C_compactPass::writeStreamObject(int32_t newNumber, std::string text) {
    if (handler_ != nullptr && handler_->encryptObject(newNumber, 0, text) == cryptResult::failed)
        return false;
    text += "\r\n";
    rows_[static_cast<size_t>(newNumber)] = {1, at_, 0};
    return writeBytes(text);
}

bool deflateBytes(const std::string& in, std::string& out) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    if (!tryResize(out, static_cast<size_t>(size))) return false;
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                  reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                  compressionLevel) != Z_OK)
        return false;
    out.resize(static_cast<size_t>(size));
    return true;
}

bool C_compactPass::sealBatch() {
    if (current_.members.empty()) return true;
    try {
        batches_.push_back(std::move(current_));
    } catch (const std::bad_alloc&) {
        return false;
    }
    current_ = S_batch();
    // The next one is about as large.
    const S_batch& last = batches_.back();
    current_.offsets.reserve(last.offsets.size() + 64);
    current_.bodies.reserve(last.bodies.size() + last.bodies.size() / 4);
    current_.members.reserve(objectsPerStream);
    return batches_.size() < streamsPerBatch || writeBatches();
}

// The object streams gathered go to a few threads to be compressed while the next
// ones gather; those compressed before are written first, in order: the bytes do not
// depend on which thread did what, nor when.
bool C_compactPass::writeBatches() {
    if (!finishCompression()) return false;
    inFlight_.swap(batches_);
    // They are compressed by the threads that read the next objects, or when finishing.
    return true;
}

void C_compactPass::takeJobs() {
    jobs_.clear();
    for (S_batch& b : inFlight_)
        if (!b.compressed) jobs_.push_back(&b);
    jobDone_.reset(new std::atomic<bool>[jobs_.size()]);
    for (size_t k = 0; k < jobs_.size(); ++k) jobDone_[k] = false;
    nextJob_ = 0;
}

void C_compactPass::compressBatch(S_batch& b) {
    std::string joined;
    b.ok = tryAppend(joined, b.offsets.data(), b.offsets.size()) &&
           tryAppend(joined, b.bodies.data(), b.bodies.size()) &&
           deflateBytes(joined, b.compressedBytes);
    b.compressed = true;
}

void C_compactPass::compressJobs() {
    for (size_t k; (k = nextJob_.fetch_add(1)) < jobs_.size();) {
        compressBatch(*jobs_[k]);
        jobDone_[k].store(true, std::memory_order_release);
    }
}

bool C_compactPass::finishCompression() {
    if (running_) {
        // The run's threads may hold some of its jobs: this one takes what is left and
        // waits for theirs.
        compressJobs();
        for (size_t k = 0; k < jobs_.size(); ++k)
            while (!jobDone_[k].load(std::memory_order_acquire)) C_workerPool::pause();
    }
    bool left = false;
    for (const S_batch& b : inFlight_) left = left || !b.compressed;
    if (left && running_) {
        // Sealed after the run began: compressed here.
        for (S_batch& b : inFlight_)
            if (!b.compressed) compressBatch(b);
    } else if (left) {
        takeJobs();
        pool_.run(jobs_.size() > 1 ? jobs_.size() - 1 : 0, [this](size_t) { compressJobs(); });
        jobs_.clear();
    }
    for (S_batch& b : inFlight_) {
        if (!b.ok) return false;
        const int32_t number = nextStreamNumber_++;
        for (size_t k = 0; k < b.members.size(); ++k)
            rows_[static_cast<size_t>(b.members[k])] = {2, number, static_cast<int32_t>(k)};
        std::string text = std::to_string(number) + " 0 obj\r\n<<\r\n/Type /ObjStm\r\n/N " +
                           std::to_string(b.members.size()) + "\r\n/First " +
                           std::to_string(b.offsets.size()) +
                           "\r\n/Filter /FlateDecode\r\n/Length " +
                           std::to_string(b.compressedBytes.size()) + "\r\n>>\r\nstream\r\n";
        text += b.compressedBytes;
        text += "\r\nendstream\r\nendobj";
        if (!writeStreamObject(number, std::move(text))) return false;
    }
    inFlight_.clear();
    return true;
}

// The text an object is written with: a stream whole ("N 0 obj" through "endobj"), a
// value alone.
bool C_compactPass::writtenText(S_written& w, S_shaped& shaped) const {
    if (shapeFromFrame(w.text, objects_[static_cast<size_t>(w.number)].frame, shaped)) {
        w.ok = true;
        composeText(shaped, w, handler_ == nullptr);
        return true;
    }
    bool lengthWanted = false;
    w.ok = shapeText(w.text, false, shaped, lengthWanted);
    if (!w.ok || lengthWanted) return false;
    composeText(shaped, w, handler_ == nullptr);
    return true;
}

void C_compactPass::composeText(const S_shaped& shaped, S_written& w, bool dataApart) const {
    w.stream = shaped.stream;
    w.data = nullptr;
    if (!shaped.stream) {
        w.bytes = renumbered(shaped);
        return;
    }
    w.bytes = std::to_string(w.newNumber) + " 0 obj";
    w.bytes += renumbered(shaped);
    if (dataApart) {
        w.data = shaped.data;
        w.dataLength = shaped.dataLength;
        w.framed = shaped.framed;
        return;
    }
    appendTail(w.bytes, shaped);
    w.bytes += "endobj";
}

// The same bytes as writeStreamObject writes for the joined text.
bool C_compactPass::writeApart(const S_written& w) {
    static const char close[] = "endobj\r\n";
    rows_[static_cast<size_t>(w.newNumber)] = {1, at_, 0};
    return writeBytes(w.bytes) &&
           (!w.framed || writeBytes(streamKeyword, sizeof streamKeyword - 1)) &&
           writeBytes(w.data, w.dataLength) &&
           (!w.framed || writeBytes(endstreamKeyword, sizeof endstreamKeyword - 1)) &&
           writeBytes(close, sizeof close - 1);
}

// The objects of a batch, read and renumbered by the pool, written in number order
// (encrypted here, in that order).
bool C_compactPass::writeShaped(std::vector<int32_t>& numbers, std::vector<S_written>& written) {
    for (size_t k = 0; k < numbers.size(); ++k) {
        S_written& w = written[k];
        if (w.serial) {
            // An indirect length, read here.
            S_shaped shaped;
            S_objectText text;
            if (!shape(numbers[k], text, shaped)) return false;
            composeText(shaped, w, false);
        } else if (!w.ok) {
            return false;
        }
        if (w.stream) {
            if (!(w.data != nullptr ? writeApart(w)
                                    : writeStreamObject(w.newNumber, std::move(w.bytes))))
                return false;
            continue;
        }
        platform::appendInteger(current_.offsets, w.newNumber);
        current_.offsets += ' ';
        platform::appendInteger(current_.offsets, static_cast<int64_t>(current_.bodies.size()));
        current_.offsets += ' ';
        current_.bodies += w.bytes;
        current_.bodies += '\n';
        current_.members.push_back(w.newNumber);
        if (current_.members.size() == objectsPerStream && !sealBatch()) return false;
    }
    releaseLarge(written, [](S_written& w, auto f) {
        f(w.text.bytes);
        f(w.bytes);
    });
    return true;
}

// While this thread writes one batch, the pool reads and renumbers the next one (and
// compresses the object streams gathered before): two batches are held at most.
bool C_compactPass::writeObjects() {
    std::vector<int32_t> numbers[2];
    std::vector<S_written> written[2];
    size_t at = 1;
    auto gather = [&](int t) {
        numbers[t].clear();
        size_t bytes = 0;
        for (; at < objects_.size() && numbers[t].size() < batchObjects && bytes < batchBytes;
             ++at) {
            const S_object& o = objects_[at];
            if (!o.present || o.shareClass != static_cast<int32_t>(at)) continue;
            if (written[t].size() <= numbers[t].size()) written[t].emplace_back();
            S_written& w = written[t][numbers[t].size()];
            w.number = static_cast<int32_t>(at);
            w.newNumber = o.newNumber;
            w.serial = false;
            bytes += static_cast<size_t>(o.end - o.begin);
            numbers[t].push_back(static_cast<int32_t>(at));
        }
        return !numbers[t].empty();
    };
    auto shaping = [&](int t) {
        std::vector<S_written>& slots = written[t];
        return std::make_unique<C_readRun>(
            *this, numbers[t], [&slots](size_t k) -> std::string& { return slots[k].text.bytes; },
            [this, &slots](size_t k, size_t slot) {
                slots[k].serial = !writtenText(slots[k], shapes_[slot]) && slots[k].ok;
            },
            true);
    };
    // Whatever ends this function, the pool is done with these batches first.
    struct S_settle {
        C_compactPass& pass;
        ~S_settle() {
            if (!pass.running_) return;
            pass.pool_.wait();
            pass.running_ = false;
        }
    } settle{*this};
    int current = 0;
    if (gather(current)) {
        takeJobs();
        const std::unique_ptr<C_readRun> first = shaping(current);
        pool_.run(first->helpers(), first->job());
        if (first->failed()) return false;
        for (;;) {
            const int next = 1 - current;
            const bool more = gather(next);
            std::unique_ptr<C_readRun> ahead;
            if (more) {
                takeJobs();
                ahead = shaping(next);
                running_ = true;
                pool_.start(ahead->helpers() + 1, ahead->job());
            }
            // The threads work on the next batch until they are waited for below, whatever
            // happens here.
            bool ok = false;
            try {
                ok = writeShaped(numbers[current], written[current]);
            } catch (...) {
                ok = false;
            }
            if (more) {
                ahead->job()(0);  // what the threads have not taken yet
                pool_.wait();
                running_ = false;
                ok = ok && !ahead->failed();
            }
            if (!ok) return false;
            if (!more) break;
            current = next;
        }
    }
    return sealBatch() && writeBatches() && finishCompression();
}

bool C_compactPass::writeTrailer() {
    if (encryptNumber_ != 0) {
        if (!flushPending()) return false;
        rows_[static_cast<size_t>(encryptNumber_)] = {1, at_, 0};
        const int64_t before = platform::tellFile(destination_);
        if (before < 0 || !handler_->writeEncryptionDictionary(destination_, encryptNumber_))
            return false;
        const int64_t after = platform::tellFile(destination_);
        if (after < before) return false;
        at_ += after - before;
    }
    const int64_t start = at_;
    rows_[static_cast<size_t>(xrefNumber_)] = {1, start, 0};
    int64_t largest = 0;
    for (const S_xrefRow& r : rows_) largest = std::max(largest, r.field2);
    int width = 1;
    while (width < 8 && (largest >> (8 * width)) != 0) ++width;
    // Each row is written as its difference from the one above (the "Up" predictor):
    // neighbouring rows differ in a few low bytes, so the rows compress to a fraction,
    // and faster.
    const size_t columns = static_cast<size_t>(3 + width);
    std::string data;
    if (!tryResize(data, rows_.size() * (columns + 1))) return false;
    unsigned char row[11] = {};
    unsigned char above[11] = {};
    size_t p = 0;
    for (const S_xrefRow& r : rows_) {
        size_t c = 0;
        row[c++] = r.type;
        for (int k = width - 1; k >= 0; --k)
            row[c++] =
                static_cast<unsigned char>((static_cast<uint64_t>(r.field2) >> (8 * k)) & 0xFF);
        row[c++] = static_cast<unsigned char>((r.field3 >> 8) & 0xFF);
        row[c++] = static_cast<unsigned char>(r.field3 & 0xFF);
        data[p++] = 2;
        for (size_t k = 0; k < columns; ++k)
            data[p++] = static_cast<char>(static_cast<unsigned char>(row[k] - above[k]));
        std::memcpy(above, row, columns);
    }
    std::string compressed;
    if (!deflateBytes(data, compressed)) return false;
    const auto mapped = [this](int32_t n) {
        return n > 0 && n < static_cast<int32_t>(objects_.size())
                   ? objects_[static_cast<size_t>(n)].newNumber
                   : 0;
    };
    std::string text = std::to_string(xrefNumber_) + " 0 obj\r\n<<\r\n/Type /XRef\r\n/Size " +
                       std::to_string(rows_.size()) + "\r\n/W [1 " + std::to_string(width) +
                       " 2]\r\n/Root " + std::to_string(mapped(table_.rootObject())) +
                       " 0 R\r\n/Info " + std::to_string(mapped(table_.infoObject())) + " 0 R\r\n";
    if (encryptNumber_ != 0) {
        text += "/Encrypt " + std::to_string(encryptNumber_) + " 0 R\r\n";
        // The key was computed from these very bytes: hexadecimal, whatever their kind.
        pdfString id;
        id.setBytes(table_.fileId[0].bytes().data(), table_.fileId[0].length(),
                    pdfString::hexadecimal);
        const std::string hex = id.exported(true);
        text += "/ID [<" + hex + "><" + hex + ">]\r\n";
    }
    text += "/Filter /FlateDecode\r\n/DecodeParms << /Columns " + std::to_string(columns) +
            " /Predictor 12 >>\r\n/Length " + std::to_string(compressed.size()) +
            "\r\n>>\r\nstream\r\n";
    text += compressed;
    text += "\r\nendstream\r\nendobj\r\nstartxref\r\n" + std::to_string(start) + "\r\n%%EOF\r\n";
    return writeBytes(text) && flushPending();
}

bool C_compactPass::run() {
    if (platform::seekFile(clear_, 0, SEEK_END) != 0) return false;
    clearSize_ = platform::tellFile(clear_);
    at_ = platform::tellFile(destination_);
    if (clearSize_ < 0 || at_ < 0) return false;
    // The library is made ready here, before any worker asks it for a digest.
    digest ready;
    if (!sha256(std::string(), ready)) return false;
    if (!scanObjects() || !findClasses()) return false;
    bool confirmed = false;
    if (!confirmTentative(confirmed)) return false;
    if (!confirmed) {
        optimistic_ = false;
        if (!findClasses()) return false;
    }
    // The digests have done their work: the memory goes to the writing.
    std::vector<digest>().swap(digests_);
    number();
    if (handler_ != nullptr) {
        table_.setEncryptObject(encryptNumber_);
        if (!handler_->prepareOutput()) return false;
    }
    return writeObjects() && writeTrailer();
}

// The header of the compact file: its version at least 1.5.
std::string compactHeader(const C_outputDocument& output, const C_outputXrefTable& table) {
    const char* v = table.version();
    int version = std::max(compactVersion, output.highestInputVersion());
    if (isDigit(static_cast<unsigned char>(v[0])) && v[1] == '.' &&
        isDigit(static_cast<unsigned char>(v[2])))
        version = std::max(version, 10 * (v[0] - '0') + (v[2] - '0'));
    return "%PDF-" + std::to_string(version / 10) + "." + std::to_string(version % 10) +
           "\r\n%\351\340\350\371\r\n";
}

}  // namespace

void warmCompactWorkers() { sharedPool().warmUp(); }

bool compactOutputFile(C_outputDocument& output) {
    FILE* clear = output.file().handle();
    if (clear == nullptr) return false;
    output.file().prepareReadBack();
    C_outputSecurity* handler = output.security();
    if (handler != nullptr && (!handler->wantsEncryption() || output.noEncryption()))
        handler = nullptr;
    C_outputXrefTable& table = output.writer().table();
    platform::keepFreedMemory();
    // The key is made from the /ID.
    if (handler != nullptr && !makeOutputId(output, clear)) return false;
    int slot = -1;
    // An unnamed clear file leaves the output's own (empty) file for the compact form.
    const bool intoOutput = output.file().unnamed();
    const std::string name =
        intoOutput ? std::string() : platform::reserveScratchName(output.fileName(), slot);
    FILE* destination = intoOutput     ? platform::openFile(output.fileName(), "wb")
                        : name.empty() ? nullptr
                                       : platform::openFile(name, "wb");
    bool ok = destination != nullptr;
    if (ok) {
        const std::string header = compactHeader(output, table);
        ok = std::fwrite(header.data(), 1, header.size(), destination) == header.size();
    }
    // Memory that runs out fails the output, as a failed write does.
    try {
        ok = ok && C_compactPass(output, clear, destination, handler).run() &&
             std::fflush(destination) == 0;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        if (destination != nullptr) std::fclose(destination);
        if (!name.empty()) (void)platform::deleteScratch(name, slot);
        return false;
    }
    output.replaceFile(destination, name, slot);
    return true;
}

}  // namespace colvane
