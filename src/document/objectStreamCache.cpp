#include "document/objectStreamCache.h"

#include <algorithm>

#include "document/objectReader.h"
#include "syntax/pdfObject.h"
#include "syntax/tokens.h"
#include "syntax/xrefTable.h"

namespace colvane {

bool objectStreamCache::extract(int32_t streamNumber, int32_t number, std::string& value) {
    value.clear();
    S_decodedStream* stream = nullptr;
    for (size_t i = 0; i < recent_.size(); ++i) {
        if (recent_[i]->number == streamNumber) {
            std::unique_ptr<S_decodedStream> hit = std::move(recent_[i]);
            recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(i));
            recent_.push_back(std::move(hit));
            stream = recent_.back().get();
            break;
        }
    }
    if (stream == nullptr) stream = load(streamNumber);
    if (stream == nullptr) return false;
    auto it = stream->members.find(number);
    if (it == stream->members.end()) return false;
    size_t begin = it->second.first;
    size_t end = it->second.second;
    while (end > begin && isWhite(static_cast<unsigned char>(stream->data[end - 1]))) --end;
    while (begin < end && isWhite(static_cast<unsigned char>(stream->data[begin]))) ++begin;
    if (begin >= end) return false;
    value.assign(stream->data, begin, end - begin);
    return true;
}

bool objectStreamCache::resolveLength(const std::string& value, int64_t& length) {
    int64_t number = readNumber(value.data(), value.data() + value.size());
    const S_xrefEntry* entry = xref_.entry(static_cast<int32_t>(number));
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return false;
    std::string text;
    if (!readObjectAt(file_, entry->offset, text, xref_.unterminatedFrom())) return false;
    int64_t o = findBytes("obj", text.data(), text.size());
    if (o < 0) return false;
    length = readNumber(text.data() + o + 3, text.data() + text.size());
    return length >= 0;
}

objectStreamCache::S_decodedStream* objectStreamCache::load(int32_t streamNumber) {
    auto decoded = std::make_unique<S_decodedStream>();
    decoded->number = streamNumber;
    // A stream that cannot be read is remembered as empty, so it is tried once.
    recent_.push_back(std::move(decoded));
    if (recent_.size() > streamsKept) recent_.erase(recent_.begin());
    S_decodedStream* stream = recent_.back().get();

    const S_xrefEntry* entry = xref_.entry(streamNumber);
    if (entry == nullptr || entry->type != 'n' || entry->objectStream != 0 || entry->offset <= 0)
        return stream;
    std::string text;
    if (!readObjectAt(file_, entry->offset, text, xref_.unterminatedFrom())) return stream;
    if (decrypt_) decrypt_(text);
    C_pdfObject object(text.data(), text.size(), streamKeys, true);
    if (!object.wellFormed() || object.streamStart() < 0) return stream;
    int64_t length = object.declaredLength();
    bool retake = false;
    if (object.lengthIsReference()) {
        const std::string* value = object.getValue(keyLength);
        if (value == nullptr || !resolveLength(*value, length)) return stream;
        retake = true;
    }
    if (length < 0) return stream;
    size_t streamEnd = static_cast<size_t>(object.streamStart()) + static_cast<size_t>(length);
    if (streamEnd > text.size()) {
        // The compressed bytes happened to hold "endobj": read the stream by its length.
        std::string whole;
        whole.resize(streamEnd);
        if (fseeko(file_, static_cast<off_t>(entry->offset), SEEK_SET) != 0) return stream;
        size_t got = fread(&whole[0], 1, whole.size(), file_);
        whole.resize(got);
        text.swap(whole);
        if (decrypt_) decrypt_(text);
        retake = true;
    }
    if (retake) object.takeStream(text.data(), text.size(), static_cast<size_t>(length));
    ++decodes_;
    stream->data = object.getStreamData(true);
    const std::string& data = stream->data;

    const std::string* firstValue = object.getValue(keyFirst);
    const std::string* countValue = object.getValue(keyN);
    if (firstValue == nullptr) return stream;
    int64_t first = readNumber(firstValue->data(), firstValue->data() + firstValue->size());
    int64_t count =
        countValue ? readNumber(countValue->data(), countValue->data() + countValue->size()) : -1;
    if (first < 0 || static_cast<size_t>(first) > data.size()) return stream;

    // The header: pairs of an object number and its offset after /First.
    std::vector<std::pair<size_t, int32_t>> byOffset;
    size_t headerEnd = static_cast<size_t>(first);
    size_t i = 0;
    auto nextNumber = [&](int64_t& out) {
        while (i < headerEnd && !isDigit(static_cast<unsigned char>(data[i]))) ++i;
        if (i >= headerEnd) return false;
        out = readNumber(data.data() + i, data.data() + headerEnd);
        while (i < headerEnd && isDigit(static_cast<unsigned char>(data[i]))) ++i;
        return true;
    };
    while (count < 0 || static_cast<int64_t>(byOffset.size()) < count) {
        int64_t number = 0;
        int64_t offset = 0;
        if (!nextNumber(number) || !nextNumber(offset)) break;
        if (number <= 0 || number > INT32_MAX) continue;
        size_t begin = static_cast<size_t>(first) + static_cast<size_t>(offset);
        if (offset < 0 || begin > data.size()) continue;
        byOffset.emplace_back(begin, static_cast<int32_t>(number));
    }
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each object runs to the next larger offset, the last one to the end of the data.
    size_t nextBegin = data.size();
    for (size_t k = byOffset.size(); k-- > 0;) {
        size_t begin = byOffset[k].first;
        if (k + 1 < byOffset.size() && byOffset[k + 1].first > begin)
            nextBegin = byOffset[k + 1].first;
        stream->members.emplace(byOffset[k].second, std::make_pair(begin, nextBegin));
    }
    return stream;
}

}  // namespace colvane
