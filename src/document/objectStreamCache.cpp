#include "document/objectStreamCache.h"

#include <algorithm>
#include <vector>

#include "platform/fileio.h"
#include "syntax/objectReader.h"
#include "syntax/pdfObject.h"
#include "syntax/streamExtent.h"
#include "syntax/tokens.h"
#include "syntax/xrefTable.h"

namespace colvane {

bool objectStreamCache::extract(int32_t streamNumber, int32_t number, std::string& value) {
    value.clear();
    S_decodedStream* stream = nullptr;
    auto found = byNumber_.find(streamNumber);
    if (found != byNumber_.end()) {
        recent_.splice(recent_.end(), recent_, found->second);
        stream = &*found->second;
    } else {
        S_decodedStream decoded;
        decoded.number = streamNumber;
        // A stream that cannot be read is remembered as empty, so it is tried once.
        (void)decode(streamNumber, decoded);
        stream = keep(std::move(decoded));
    }
    auto it = stream->members.find(number);
    if (it == stream->members.end()) return false;
    return memberValue(stream->data, {number, it->second.first, it->second.second}, value);
}

size_t objectStreamCache::heldStreams() const { return recent_.size(); }

objectStreamCache::S_decodedStream* objectStreamCache::keep(S_decodedStream&& stream) {
    const size_t bytes = stream.data.capacity();
    while (!recent_.empty() && held_ + bytes > heldLimit_) {
        held_ -= recent_.front().data.capacity();
        byNumber_.erase(recent_.front().number);
        recent_.pop_front();
    }
    recent_.push_back(std::move(stream));
    held_ += recent_.back().data.capacity();
    byNumber_[recent_.back().number] = std::prev(recent_.end());
    return &recent_.back();
}

bool objectStreamCache::resolveLength(const std::string& value, int64_t& length) {
    const int64_t number = readNumber(value.data(), value.data() + value.size());
    // Not narrowed: "4294967298 0 R" names no object of the table, not object 2.
    if (number <= 0 || number > INT32_MAX) return false;
    const S_xrefEntry* entry = xref_.checkedEntry(file_, static_cast<int32_t>(number));
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return false;
    std::string text;
    if (!readObjectAt(window_, entry->offset, text, xref_.unterminatedFrom())) return false;
    int64_t o = findBytes("obj", text.data(), text.size());
    if (o < 0) return false;
    length = readNumber(text.data() + o + 3, text.data() + text.size());
    return length >= 0;
}

bool objectStreamCache::readValue(int32_t number, std::string& value) {
    value.clear();
    const S_xrefEntry* entry = xref_.checkedEntry(file_, number);
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return false;
    std::string text;
    if (!readObjectAt(window_, entry->offset, text, xref_.unterminatedFrom())) return false;
    const int64_t o = findBytes("obj", text.data(), text.size());
    const int64_t e = findBytes("endobj", text.data(), text.size());
    if (o < 0 || e < o + 3) return false;
    value.assign(text, static_cast<size_t>(o) + 3, static_cast<size_t>(e - o - 3));
    return true;
}

int64_t objectStreamCache::fileSize() {
    if (fileSize_ < 0) {
        fileSize_ = 0;
        if (file_ != nullptr && platform::seekFile(file_, 0, SEEK_END) == 0) {
            const int64_t end = platform::tellFile(file_);
            if (end > 0) fileSize_ = static_cast<int64_t>(end);
        }
    }
    return fileSize_;
}

bool objectStreamCache::decode(int32_t streamNumber, S_decodedStream& stream) {
    const S_xrefEntry* entry = xref_.checkedEntry(file_, streamNumber);
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return false;
    // Kept apart: resolving the length may repair the table and move its entries.
    const int64_t offset = entry->offset;
    const int32_t generation = entry->generation;
    std::string text;
    if (!readObjectAt(window_, offset, text, xref_.unterminatedFrom())) return false;
    C_pdfObject object(text.data(), text.size(), streamKeys, true);
    if (!object.wellFormed() || object.streamStart() < 0) return false;
    int64_t length = object.declaredLength();
    bool retake = false;
    if (object.lengthIsReference()) {
        const std::string* value = object.getValue(keyLength);
        // A reference to nothing: the data is measured by its "endstream".
        if (value == nullptr || !resolveLength(*value, length)) length = -1;
        retake = true;
    }
    const int64_t start = object.streamStart();
    // A /Length that does not end at "endstream" is wrong: the stream is read up to it.
    const int64_t measured = measureStreamData(text.data(), text.size(), static_cast<size_t>(start),
                                               length, endOfLine::keptAsData);
    if (measured != length) retake = true;
    length = measured;
    if (length < 0) return false;
    // The length is a claim: the stream ends with the file at the latest, so that no
    // more is allocated than the file holds.
    const int64_t available = std::max<int64_t>(fileSize() - offset - start, 0);
    length = std::min(length, available);
    const size_t streamEnd = static_cast<size_t>(start) + static_cast<size_t>(length);
    if (streamEnd > text.size()) {
        // The compressed bytes happened to hold "endobj": read the stream by its length.
        std::string whole;
        if (!tryResize(whole, streamEnd)) return false;
        whole.resize(window_.readDirect(offset, &whole[0], whole.size()));
        text.swap(whole);
        retake = true;
    }
    if (decrypt_ && static_cast<size_t>(start) < text.size()) {
        const size_t count = std::min(static_cast<size_t>(length), text.size() - start);
        std::string data(text, static_cast<size_t>(start), count);
        decrypt_(streamNumber, generation, data);
        text.replace(static_cast<size_t>(start), count, data);
        // Decrypted data are shorter (an AES stream loses its IV and padding): the stream
        // ends where they do, not where the stored bytes did.
        length = static_cast<int64_t>(data.size());
        retake = true;
    }
    if (retake) object.takeStream(text.data(), text.size(), static_cast<size_t>(length));
    ++decodes_;
    // Data that cannot be decoded hold no object: none is taken from a guess.
    if (object.decodeStream(stream.data, [this](int32_t number, std::string& value) {
            return readValue(number, value);
        }) != filterResult::decoded) {
        stream.data.clear();
        return false;
    }
    const std::string& data = stream.data;

    const std::string* firstValue = object.getValue(keyFirst);
    const std::string* countValue = object.getValue(keyN);
    if (firstValue == nullptr) return false;
    int64_t first = readNumber(firstValue->data(), firstValue->data() + firstValue->size());
    int64_t count =
        countValue ? readNumber(countValue->data(), countValue->data() + countValue->size()) : -1;
    // A header that lists more objects than the table has entries is damaged: the
    // pairs after that many are not read.
    const int64_t pairLimit = count >= 0 ? std::min<int64_t>(count, xref_.count()) : xref_.count();

    std::vector<S_streamMember> members;
    if (!readObjectStreamHeader(data, first, pairLimit, members)) return false;
    // Only the objects that the table places in this stream are ever asked for.
    for (size_t k = members.size(); k-- > 0;) {
        const S_xrefEntry* member = xref_.entry(members[k].number);
        if (member == nullptr || member->type != 'n' || member->objectStream != streamNumber)
            continue;
        stream.members.emplace(members[k].number, std::make_pair(members[k].begin, members[k].end));
    }
    return true;
}

}  // namespace colvane
