// Copying input objects into the output with renumbering. Every object that an
// object references is copied first, each once per output; numbers are handed
// out in pre-order and objects written in post-order. The walk keeps its pending
// objects on an explicit stack, so that long chains (outline items, annotations
// linked one to the next) cannot exhaust the call stack.
#include <cstring>
#include <limits>

#include "document/pdfFile.h"
#include "security/pdfEncrypt.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/pdfObject.h"
#include "syntax/tokens.h"
#include "syntax/xrefRepair.h"
#include "syntax/xrefTable.h"

namespace colvane {

namespace {

constexpr size_t noInsertion = std::numeric_limits<size_t>::max();
// Room for references that grow when renumbered, reserved up front.
constexpr size_t renumberingRoom = 16;

// A reference whose object could not be transferred is written as null, which means
// the same as a reference to a missing object; some viewers reject a whole file that
// refers to object 0.
std::string referenceText(int32_t number) {
    if (number == 0) return "null";
    return std::to_string(number) + " 0 R";
}

}  // namespace

class C_objectTransfer {
  public:
    // Both must be open and of their kind, and the output not finished: run gives 0 otherwise.
    C_objectTransfer(C_pdfFile& output, C_pdfFile& input)
        : output_(output.outputDocument()), input_(input.inputDocument()) {}

    int32_t run(int32_t number, bool alwaysWrite, const char* extra, size_t extraLength);

  private:
    struct S_frame {
        int32_t outNumber = 0;
        S_objectText text;
        size_t scan = 0;
        struct S_reference {
            size_t start;    // first digit of the object number
            size_t end;      // just after the "R"
            int32_t number;  // output number, known once the referenced object is started
        };
        std::vector<S_reference> references;
        size_t extraAt = noInsertion;
        std::string extra;
        bool plain = false;  // the scan met a string that never closes
        // A /Length that does not match the stream data is written as this instead.
        size_t lengthStart = noInsertion;
        size_t lengthEnd = noInsertion;
        std::string lengthText;
    };

    int32_t start(int32_t number, bool alwaysWrite);
    void checkStreamLength(S_frame& frame);
    void write(S_frame& frame);
    void writeReference(int32_t number);

    C_outputDocument* output_;
    C_inputDocument* input_;
    std::vector<S_frame> stack_;
};

int32_t C_objectTransfer::start(int32_t n, bool alwaysWrite) {
    if (output_ == nullptr || input_ == nullptr || !output_->isOpen() || !input_->isOpen() ||
        output_->finished())
        return 0;
    C_pdfXrefTable& in = *input_->xref();
    const S_xrefEntry* entry = in.entry(n);
    if (n <= 0 || entry == nullptr) return 0;
    if (entry->newNumber != 0) return entry->newNumber;
    if (entry->type == 'f') {
        // Referenced but free: the reference keeps a number, which names a free entry.
        int32_t v = output_->reserveObject();
        in.setNewNumber(n, v);
        output_->xref()->freeObject(v);
        return v;
    }
    bool inFile = entry->type == 'n' && entry->objectStream == 0 && entry->offset > 0;
    bool inStream = entry->type == 'n' && entry->objectStream != 0;
    if (!inFile && !inStream) return 0;
    if (!alwaysWrite && !output_->updateMode() && input_->isPageObject(n)) {
        // Written only if the page itself is inserted; until then the entry is free.
        int32_t v = output_->reserveObject('f');
        in.setNewNumber(n, v);
        return v;
    }
    S_frame frame;
    // Read decrypted: an input that cannot be decrypted is refused before any transfer.
    if (!input_->readObject(n, frame.text)) return 0;
    checkStreamLength(frame);
    frame.scan = frame.text.bodyStart;
    frame.outNumber = output_->reserveObject();
    in.setNewNumber(n, frame.outNumber);
    stack_.push_back(std::move(frame));
    return stack_.back().outNumber;
}

// Damaged files claim stream lengths that their data does not have; the output's
// /Length is the number of data bytes written, so that readers need not recover it. A
// length given by reference is checked only where the input's table had to be rebuilt,
// which keeps sound files to one read of each object.
void C_objectTransfer::checkStreamLength(S_frame& frame) {
    S_streamLength found;
    const S_objectText& object = frame.text;
    if (!findStreamLength(object, found)) return;
    const char* text = object.bytes.data();
    int64_t declared = -1;
    size_t refStart = 0;
    size_t refEnd = 0;
    int32_t referenced = 0;
    size_t from = found.valueStart;
    bool plain = false;
    if (nextReference(text, found.valueStart, from, found.valueEnd, refStart, refEnd, referenced,
                      false, plain)) {
        const C_pdfXrefTable* table = input_->xref();
        if (table == nullptr || !table->repaired()) return;
        S_objectText lengthObject;
        if (referenced != 0 && input_->readObject(referenced, lengthObject))
            declared = readNumber(lengthObject.bytes.data() + lengthObject.bodyStart,
                                  lengthObject.bytes.data() + lengthObject.bodyEnd);
    } else {
        declared = readNumber(text + found.valueStart, text + found.valueEnd);
    }
    const int64_t measured =
        streamDataLength(text, object.bodyEnd, found.dataStart, declared < 0 ? -1 : declared);
    if (measured < 0 || measured == declared) return;
    frame.lengthStart = found.valueStart;
    frame.lengthEnd = found.valueEnd;
    frame.lengthText = std::to_string(measured);
}

void C_objectTransfer::writeReference(int32_t number) {
    // As referenceText writes it, without a string for each reference.
    C_outputFile& file = output_->file();
    if (number <= 0) {
        file.writeText(referenceText(number));
        return;
    }
    file.writeUnsigned(static_cast<uint32_t>(number));
    file.writeLiteral(" 0 R");
}

void C_objectTransfer::write(S_frame& frame) {
    const std::string& t = frame.text.bytes;
    output_->beginObject(frame.outNumber);
    C_outputFile& file = output_->file();
    size_t pos = frame.text.bodyStart;
    for (const auto& reference : frame.references) {
        if (frame.lengthStart != noInsertion && reference.start >= frame.lengthStart) {
            if (reference.start < frame.lengthEnd) continue;  // replaced with the length
            if (pos <= frame.lengthStart) {
                file.writeBytes(t.data() + pos, frame.lengthStart - pos);
                file.writeText(frame.lengthText);
                pos = frame.lengthEnd;
            }
        }
        file.writeBytes(t.data() + pos, reference.start - pos);
        writeReference(reference.number);
        pos = reference.end;
    }
    if (frame.lengthStart != noInsertion && pos <= frame.lengthStart) {
        file.writeBytes(t.data() + pos, frame.lengthStart - pos);
        file.writeText(frame.lengthText);
        pos = frame.lengthEnd;
    }
    if (frame.extraAt != noInsertion && frame.extraAt >= pos) {
        file.writeBytes(t.data() + pos, frame.extraAt - pos);
        file.writeLiteral(" ");
        file.writeText(frame.extra);
        pos = frame.extraAt;
    }
    if (frame.text.bodyEnd > pos) file.writeBytes(t.data() + pos, frame.text.bodyEnd - pos);
    file.writeLiteral("endobj\r\n");
}

int32_t C_objectTransfer::run(int32_t number, bool alwaysWrite, const char* extra,
                              size_t extraLength) {
    size_t base = stack_.size();
    int32_t result = start(number, alwaysWrite);
    if (stack_.size() == base) return result;
    if (extra != nullptr) {
        S_frame& frame = stack_.back();
        const std::string& t = frame.text.bytes;
        size_t p = frame.text.bodyStart;
        while (p < frame.text.dictEnd && isWhite(static_cast<unsigned char>(t[p]))) ++p;
        if (p + 1 < frame.text.dictEnd && t[p] == '<' && t[p + 1] == '<') {
            size_t close = valueEnd(t.data(), p, frame.text.dictEnd);
            if (close >= p + 4 && t[close - 1] == '>' && t[close - 2] == '>') {
                frame.extraAt = close - 2;
                frame.extra.assign(extra, extraLength);
            }
        }
    }
    while (stack_.size() > base) {
        size_t top = stack_.size() - 1;
        S_frame& frame = stack_[top];
        const char* text = frame.text.bytes.data();
        size_t refStart = 0;
        size_t refEnd = 0;
        int32_t referenced = 0;
        bool lastWasZero = !frame.references.empty() && frame.references.back().number == 0;
        if (nextReference(text, frame.text.bodyStart, frame.scan, frame.text.dictEnd, refStart,
                          refEnd, referenced, lastWasZero, frame.plain)) {
            // A /Length reference replaced by the measured length is not written: its
            // object is not carried either.
            if (frame.lengthStart != noInsertion && refStart >= frame.lengthStart &&
                refStart < frame.lengthEnd)
                continue;
            // start may push a frame and move the stack: keep the index, not the reference.
            int32_t v = start(referenced, false);
            stack_[top].references.push_back({refStart, refEnd, v});
            continue;
        }
        write(frame);
        stack_.pop_back();
    }
    return result;
}

int32_t transferObject(C_pdfFile& output, C_pdfFile& input, int32_t objectNumber) {
    C_objectTransfer transfer(output, input);
    return transfer.run(objectNumber, false, nullptr, 0);
}

int32_t transferObjectAppending(C_pdfFile& output, C_pdfFile& input, int32_t objectNumber,
                                const char* extra, size_t extraLength) {
    C_objectTransfer transfer(output, input);
    return transfer.run(objectNumber, true, extra ? extra : "", extra ? extraLength : 0);
}

size_t transferValue(C_pdfFile& output, C_pdfFile& input, const char* text, size_t length,
                     std::string& result) {
    result.clear();
    size_t begin = 0;
    for (;;) {
        while (begin < length && isLow(static_cast<unsigned char>(text[begin]))) ++begin;
        if (begin >= length || text[begin] != '%') break;
        while (begin < length && text[begin] != '\r' && text[begin] != '\n') ++begin;
    }
    result.reserve(length - begin + renumberingRoom);
    size_t pos = begin;
    size_t scan = begin;
    size_t refStart = 0;
    size_t refEnd = 0;
    int32_t referenced = 0;
    bool plain = false;
    while (nextReference(text, begin, scan, length, refStart, refEnd, referenced, false, plain)) {
        int32_t v = transferObject(output, input, referenced);
        result.append(text + pos, refStart - pos);
        result += referenceText(v);
        pos = refEnd;
    }
    result.append(text + pos, length - pos);
    return result.size();
}

int32_t writeObject(C_pdfFile& output, const C_pdfObject& object) {
    if (!output.isOpen() || !output.isOutput() || output.finished()) return 0;
    int64_t at = output.position();
    int32_t number = output.xref()->addObject(at, 0, 'n') - 1;
    output.noteWriteResult(object.writeTo(output.fileHandle(), number));
    return number;
}

}  // namespace colvane
