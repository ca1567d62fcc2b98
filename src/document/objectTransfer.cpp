// Copying input objects into the output with renumbering. Every object that an
// object references is copied first, each once per output; numbers are handed
// out in pre-order and objects written in post-order. The walk keeps its pending
// objects on an explicit stack, so that long chains (outline items, annotations
// linked one to the next) cannot exhaust the call stack.
#include "document/objectTransfer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "document/inputDocument.h"
#include "document/objectEdits.h"
#include "document/outputDocument.h"
#include "document/transferMap.h"
#include "syntax/dictionaryScan.h"
#include "syntax/objectReader.h"
#include "syntax/pdfObject.h"
#include "syntax/streamExtent.h"
#include "syntax/tokens.h"
#include "syntax/xrefTable.h"

namespace colvane {

namespace {

// Room for references that grow when renumbered, reserved up front.
constexpr size_t renumberingRoom = 16;

// A reference whose object could not be transferred is written as null, which means
// the same as a reference to a missing object; some viewers reject a whole file that
// refers to object 0.
std::string referenceText(int32_t number) {
    if (number == 0) return "null";
    return std::to_string(number) + " 0 R";
}

// Adds the edits an editor asked for to `edits` (in text order), leaving out those that
// meet bytes the object's own edits leave out or replace (a key given twice).
// One pass over both in text order: a page can hold thousands of links.
void addAskedEdits(std::vector<S_textEdit>& edits, std::vector<S_textEdit>& asked) {
    if (asked.empty()) return;
    const auto byStart = [](const S_textEdit& a, const S_textEdit& b) { return a.start < b.start; };
    // Most objects have no edits of their own and an editor asks for one or two, in order.
    if (edits.empty() && std::is_sorted(asked.begin(), asked.end(), byStart)) {
        edits.swap(asked);
        return;
    }
    std::stable_sort(asked.begin(), asked.end(), byStart);
    std::vector<S_textEdit> merged;
    merged.reserve(edits.size() + asked.size());
    size_t k = 0;
    size_t ownEnd = 0;  // the furthest end of the object's own edits placed so far
    for (S_textEdit& edit : asked) {
        while (k < edits.size() && edits[k].start <= edit.start) {
            ownEnd = std::max(ownEnd, edits[k].end);
            merged.push_back(std::move(edits[k++]));
        }
        const bool meets = edit.start < ownEnd || (k < edits.size() && edits[k].start < edit.end);
        if (!meets) merged.push_back(std::move(edit));
    }
    for (; k < edits.size(); ++k) merged.push_back(std::move(edits[k]));
    edits.swap(merged);
}

}  // namespace

class C_objectTransfer {
  public:
    // Both must be open and of their kind, and the output not finished: run gives 0 otherwise.
    C_objectTransfer(C_outputDocument* output, C_inputDocument* input)
        : output_(output), input_(input) {
        if (output_ != nullptr && input_ != nullptr) map_ = input_->transferMap(output_->writer());
    }

    int32_t run(int32_t number, bool alwaysWrite, const char* extra, size_t extraLength);

  private:
    using S_edit = S_textEdit;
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
        bool plain = false;  // the scan met a string that never closes
        // Where what is written differs from what was read: a /Length that does not
        // match the stream data, one that is missing, the earlier entries of a key given
        // twice, the text appended to the dictionary. In text order, none inside another.
        std::vector<S_edit> edits;
        size_t nextEdit = 0;       // the first edit that may hold the reference scanned next
        bool closeStream = false;  // no "endstream" ends the data: it is written after them
        bool cut = false;          // the text went on into what follows the object
        // Large stream data, not held: the text stops where they start.
        std::unique_ptr<S_largeStream> large;
    };

    int32_t walk(size_t base, int32_t number, bool alwaysWrite, const char* extra,
                 size_t extraLength);
    int32_t start(int32_t number, bool alwaysWrite);
    void checkObject(S_frame& frame);
    void addObjectEdits(int32_t n, S_frame& frame, C_objectEdits& editor);
    bool checkStream(S_frame& frame, std::vector<S_edit>& edits);
    int64_t lengthObjectValue(int32_t number);
    static bool insideEdit(S_frame& frame, size_t at);
    void write(S_frame& frame);
    void writeReference(int32_t number);
    // Records the number, or marks the input failed: an object the map cannot hold
    // would be copied again at each reference.
    void mapNumber(int32_t n, int32_t outNumber);

    C_outputDocument* output_;
    C_inputDocument* input_;
    C_transferMap* map_ = nullptr;
    std::vector<S_frame> stack_;
};

void C_objectTransfer::mapNumber(int32_t n, int32_t outNumber) {
    if (!map_->set(n, outNumber)) input_->noteReadFailure();
}

int32_t C_objectTransfer::start(int32_t n, bool alwaysWrite) {
    if (output_ == nullptr || input_ == nullptr || map_ == nullptr || !output_->isOpen() ||
        !input_->isOpen() || output_->finished())
        return 0;
    C_outputWriter& writer = output_->writer();
    const S_xrefEntry* entry = input_->xref()->entry(n);
    if (n <= 0 || entry == nullptr) return 0;
    if (const int32_t mapped = map_->find(n)) return mapped;
    if (entry->type == 'f') {
        // Referenced but free: the reference keeps a number, which names a free entry.
        int32_t v = writer.reserve();
        mapNumber(n, v);
        writer.release(v);
        return v;
    }
    bool inFile = entry->type == 'n' && entry->objectStream == 0 && entry->offset > 0;
    bool inStream = entry->type == 'n' && entry->objectStream != 0;
    if (!inFile && !inStream) return 0;
    if (!alwaysWrite && !output_->updateMode() && input_->isPageObject(n)) {
        // Written only if the page itself is inserted; until then the entry is free.
        int32_t v = writer.reserve('f');
        mapNumber(n, v);
        return v;
    }
    S_frame frame;
    // Read decrypted: an input that cannot be decrypted is refused before any transfer.
    auto large = std::make_unique<S_largeStream>();
    const int streamed = input_->readLargeStream(n, frame.text, *large);
    if (streamed < 0) return 0;
    if (streamed > 0) {
        // Its /Length is the data's extent: only repeated keys can need edits.
        std::vector<S_textSpan> repeated;
        findRepeatedKeys(frame.text.bytes.data(), frame.text.bodyStart, frame.text.dictEnd,
                         repeated);
        for (const S_textSpan& span : repeated)
            frame.edits.push_back({span.start, span.end, std::string()});
        frame.cut = large->cut;
        frame.large = std::move(large);
    } else {
        if (!input_->readObject(n, frame.text)) return 0;
        checkObject(frame);
        if (C_objectEdits* editor = input_->objectEdits()) addObjectEdits(n, frame, *editor);
    }
    // Bytes glued to "obj" ("obj\xA0") would make the written header another keyword.
    S_objectText& object = frame.text;
    while (object.bodyStart < object.dictEnd &&
           isRegular(static_cast<unsigned char>(object.bytes[object.bodyStart])))
        ++object.bodyStart;
    frame.scan = frame.text.bodyStart;
    frame.outNumber = writer.reserve();
    mapNumber(n, frame.outNumber);
    stack_.push_back(std::move(frame));
    return stack_.back().outNumber;
}

// Damaged files claim stream lengths that their data do not have, run on into the next
// object where "endobj" is missing, or give a key twice; what is written is sound, so
// that readers need not recover it: the text ends where the object does, /Length is the
// number of data bytes written, and only the last entry of a repeated key (the one
// readers take) is kept. A sound object costs a search for "obj" in its text, a look at
// its dictionaries' keys and, for a stream, a look at where its data end.
void C_objectTransfer::checkObject(S_frame& frame) {
    S_objectText& object = frame.text;
    const char* text = object.bytes.data();
    if (!object.compressed && object.dictEnd >= object.bodyEnd &&
        findBytes("obj", text + object.bodyStart, object.bodyEnd - object.bodyStart) >= 0) {
        // Without "endobj", the next object's text follows the value.
        const size_t end = valueEnd(text, object.bodyStart, object.bodyEnd);
        if (skipWhiteAndComments(text, end, object.bodyEnd) < object.bodyEnd) {
            object.bodyEnd = end;
            object.dictEnd = end;
            frame.cut = true;
        }
    }
    std::vector<S_textSpan> repeated;
    findRepeatedKeys(text, object.bodyStart, object.dictEnd, repeated);
    std::vector<S_edit> edits;
    for (const S_textSpan& span : repeated) edits.push_back({span.start, span.end, std::string()});
    if (checkStream(frame, edits) && edits.size() > 1)
        std::stable_sort(edits.begin(), edits.end(),
                         [](const S_edit& a, const S_edit& b) { return a.start < b.start; });
    frame.edits = std::move(edits);
}

void C_objectTransfer::addObjectEdits(int32_t n, S_frame& frame, C_objectEdits& editor) {
    std::vector<S_textEdit> asked;
    editor.editObject(n, frame.text.bytes.data(), frame.text.bodyStart, frame.text.dictEnd, asked);
    addAskedEdits(frame.edits, asked);
}

// The value of a length object, or -1 when it is missing or holds no number.
int64_t C_objectTransfer::lengthObjectValue(int32_t number) {
    const S_xrefEntry* entry = input_->xref()->entry(number);
    if (number <= 0 || entry == nullptr || entry->type != 'n') return -1;
    S_objectText lengthObject;
    if (!input_->readObject(number, lengthObject)) return -1;
    const char* body = lengthObject.bytes.data();
    const size_t p = skipWhite(body, lengthObject.bodyStart, lengthObject.bodyEnd);
    if (p >= lengthObject.bodyEnd || !isDigit(static_cast<unsigned char>(body[p]))) return -1;
    return readNumber(body + p, body + lengthObject.bodyEnd);
}

// Adds the edit of a /Length that differs from the data, if any; true when it did. The
// data end where the /Length says when "endstream" stands there, at the first
// "endstream" otherwise.
bool C_objectTransfer::checkStream(S_frame& frame, std::vector<S_edit>& edits) {
    S_objectText& object = frame.text;
    S_streamLength found;
    if (!findStreamLength(object, found)) return false;
    const char* text = object.bytes.data();
    const bool hasKey = found.valueEnd > found.valueStart;
    int64_t declared = -1;
    if (hasKey) {
        size_t refStart = 0;
        size_t refEnd = 0;
        int32_t referenced = 0;
        size_t from = found.valueStart;
        bool plain = false;
        if (nextReference(text, found.valueStart, from, found.valueEnd, refStart, refEnd,
                          referenced, false, plain))
            declared = lengthObjectValue(referenced);
        else if (isDigit(static_cast<unsigned char>(text[found.valueStart])))
            declared = readNumber(text + found.valueStart, text + found.valueEnd);
    }
    int64_t length =
        measureStreamData(text, object.bodyEnd, found.dataStart, declared, endOfLine::keptAsData);
    const size_t available = object.bodyEnd - found.dataStart;
    if (length < 0 || static_cast<uint64_t>(length) > available) {
        // No "endstream" at all: the data are what the text holds.
        length = static_cast<int64_t>(available);
    }
    const size_t dataEnd = found.dataStart + static_cast<size_t>(length);
    const size_t keyword = skipWhite(text, dataEnd, object.bodyEnd);
    if (object.bodyEnd - keyword >= 9 && std::memcmp(text + keyword, "endstream", 9) == 0) {
        const size_t after = keyword + 9;
        if (skipWhiteAndComments(text, after, object.bodyEnd) < object.bodyEnd) {
            object.bodyEnd = after;
            frame.cut = true;
        }
    } else {
        object.bodyEnd = dataEnd;
        frame.closeStream = true;
    }
    if (length == declared) return false;
    const std::string written = std::to_string(length);
    if (hasKey) {
        edits.push_back({found.valueStart, found.valueEnd, written});
    } else if (found.dictionaryClose != 0) {
        edits.push_back({found.dictionaryClose, found.dictionaryClose, " /Length " + written});
    } else {
        return false;
    }
    return true;
}

bool C_objectTransfer::insideEdit(S_frame& frame, size_t at) {
    const std::vector<S_edit>& edits = frame.edits;
    while (frame.nextEdit < edits.size() && edits[frame.nextEdit].end <= at) ++frame.nextEdit;
    return frame.nextEdit < edits.size() && edits[frame.nextEdit].start <= at;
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
    C_outputWriter& writer = output_->writer();
    writer.beginObject(frame.outNumber);
    C_outputFile& file = writer.file();
    size_t pos = frame.text.bodyStart;
    size_t next = 0;
    // The bytes up to `to` with the edits that start before it, or at it with `through`.
    auto copyTo = [&](size_t to, bool through) {
        for (; next < frame.edits.size(); ++next) {
            const S_edit& edit = frame.edits[next];
            if (edit.start > to || (edit.start == to && !through)) break;
            if (edit.start < pos) continue;
            file.writeBytes(t.data() + pos, edit.start - pos);
            file.writeText(edit.text);
            pos = edit.end;
        }
        if (to > pos) {
            file.writeBytes(t.data() + pos, to - pos);
            pos = to;
        }
    };
    for (const auto& reference : frame.references) {
        copyTo(reference.start, false);
        writeReference(reference.number);
        pos = reference.end;
    }
    copyTo(frame.text.bodyEnd, true);
    if (frame.large != nullptr) {
        if (!input_->copyLargeStream(*frame.large, [&file](const char* bytes, size_t count) {
                return file.writeBytes(bytes, count);
            })) {
            // What was written of it is no object: its number names a free entry.
            writer.release(frame.outNumber);
            input_->noteReadFailure();
            return;
        }
        file.writeText(frame.large->tail);
    }
    if (frame.closeStream) file.writeLiteral("\r\nendstream");
    if (frame.cut || frame.closeStream) file.writeLiteral("\r\n");
    writer.endObject(frame.outNumber);
}

int32_t C_objectTransfer::run(int32_t number, bool alwaysWrite, const char* extra,
                              size_t extraLength) {
    const size_t base = stack_.size();
    try {
        return walk(base, number, alwaysWrite, extra, extraLength);
    } catch (const std::bad_alloc&) {
        // The objects not written yet keep no number in use: a reference that was
        // written to one of them names a free entry, as for a missing object.
        for (size_t k = base; k < stack_.size(); ++k)
            output_->writer().release(stack_[k].outNumber);
        stack_.resize(base);
        input_->noteReadFailure();
        return 0;
    }
}

int32_t C_objectTransfer::walk(size_t base, int32_t number, bool alwaysWrite, const char* extra,
                               size_t extraLength) {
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
                const size_t at = close - 2;
                S_edit appended{at, at, " "};
                appended.text.append(extra, extraLength);
                auto place = std::upper_bound(
                    frame.edits.begin(), frame.edits.end(), at,
                    [](size_t position, const S_edit& edit) { return position < edit.start; });
                frame.edits.insert(place, std::move(appended));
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
            // A reference in bytes that are not written (a /Length replaced by the
            // measured one, an entry given again later) carries no object.
            if (insideEdit(frame, refStart)) continue;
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

int32_t transferObject(C_outputDocument& output, C_inputDocument& input, int32_t objectNumber) {
    C_objectTransfer transfer(&output, &input);
    return transfer.run(objectNumber, false, nullptr, 0);
}

int32_t transferObjectAppending(C_outputDocument& output, C_inputDocument& input,
                                int32_t objectNumber, const char* extra, size_t extraLength) {
    C_objectTransfer transfer(&output, &input);
    return transfer.run(objectNumber, true, extra ? extra : "", extra ? extraLength : 0);
}

namespace {
size_t renumberValue(C_outputDocument* output, C_inputDocument* input, const char* text,
                     size_t length, std::string& result);
}  // namespace

size_t transferValue(C_outputDocument* output, C_inputDocument* input, const char* text,
                     size_t length, std::string& result) {
    try {
        return renumberValue(output, input, text, length, result);
    } catch (const std::bad_alloc&) {
        result.clear();
        if (input != nullptr) input->noteReadFailure();
        return 0;
    }
}

size_t transferValue(C_outputDocument& output, C_inputDocument& input, const char* text,
                     size_t length, std::string& result) {
    return transferValue(&output, &input, text, length, result);
}

namespace {

size_t renumberValue(C_outputDocument* output, C_inputDocument* input, const char* text,
                     size_t length, std::string& result) {
    result.clear();
    size_t begin = 0;
    for (;;) {
        while (begin < length && isLow(static_cast<unsigned char>(text[begin]))) ++begin;
        if (begin >= length || text[begin] != '%') break;
        while (begin < length && text[begin] != '\r' && text[begin] != '\n') ++begin;
    }
    result.reserve(length - begin + renumberingRoom);
    // The earlier entries of a key given twice are left out, references and all.
    std::vector<S_textSpan> repeated;
    findRepeatedKeys(text, begin, length, repeated);
    std::vector<S_textEdit> edits;
    edits.reserve(repeated.size());
    for (const S_textSpan& span : repeated) edits.push_back({span.start, span.end, std::string()});
    if (C_objectEdits* editor = input != nullptr ? input->objectEdits() : nullptr) {
        std::vector<S_textEdit> asked;
        editor->edit(text, begin, length, asked);
        addAskedEdits(edits, asked);
    }
    size_t next = 0;
    size_t pos = begin;
    auto copyTo = [&](size_t to) {
        for (; next < edits.size() && edits[next].start < to; ++next) {
            result.append(text + pos, edits[next].start - pos);
            result += edits[next].text;
            pos = edits[next].end;
        }
        if (to > pos) {
            result.append(text + pos, to - pos);
            pos = to;
        }
    };
    size_t scan = begin;
    size_t refStart = 0;
    size_t refEnd = 0;
    int32_t referenced = 0;
    bool plain = false;
    while (nextReference(text, begin, scan, length, refStart, refEnd, referenced, false, plain)) {
        copyTo(refStart);
        if (refStart < pos) continue;  // in an entry left out
        C_objectTransfer transfer(output, input);
        int32_t v = transfer.run(referenced, false, nullptr, 0);
        result += referenceText(v);
        pos = refEnd;
    }
    copyTo(length);
    return result.size();
}

}  // namespace

int32_t writeObject(C_outputDocument& target, const C_pdfObject& object) {
    if (!target.isOpen() || target.finished()) return 0;
    C_outputWriter& writer = target.writer();
    std::string body;
    const bool held = object.appendBody(body);
    const int32_t number = writer.beginNewObject();
    writer.file().writeText(body);
    writer.endObject(number);
    if (!held) writer.file().noteWriteResult(false);
    return number;
}

}  // namespace colvane
