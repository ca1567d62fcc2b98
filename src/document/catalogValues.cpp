// The catalog values an output takes from its inputs, and the hooks through which the
// documents hand them their inputs' catalogs.
#include "document/catalogValues.h"

#include <cstring>
#include <new>

#include "document/catalogParts.h"
#include "document/inputDocument.h"
#include "document/objectTransfer.h"
#include "document/optionalContent.h"
#include "document/outputDocument.h"
#include "document/xmpPacket.h"
#include "syntax/dictionaryScan.h"
#include "syntax/pdfString.h"
#include "syntax/pdfValue.h"
#include "syntax/streamExtent.h"
#include "syntax/streamFilters.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// A chain of references longer than this leads nowhere.
constexpr int maxReferenceHops = 8;
// A metadata packet larger than this is not held: the output goes without it.
constexpr size_t maxPacketSize = 16u << 20;

const char* const sharedKeys[] = {"/Lang", "/ViewerPreferences", "/PageLayout"};

const char producerText[] = "Colvane version " COLVANE_VERSION;

// The value with white space made uniform and strings compared by their bytes, so that
// one value written two ways agrees with itself. False when it holds a reference: what
// it leads to is not compared, and it is not kept.
bool canonicalValue(const std::string& text, std::string& out) {
    out.clear();
    const char* t = text.data();
    const size_t end = text.size();
    for (S_token token = nextToken(t, 0, end); token.kind != tokenKind::end;
         token = nextToken(t, token.end, end)) {
        if (token.end <= token.begin) break;
        if (token.kind == tokenKind::regular && token.end - token.begin == 1 &&
            t[token.begin] == 'R')
            return false;
        if (token.kind == tokenKind::literalString || token.kind == tokenKind::hexString) {
            pdfString value;
            (void)value.parse(t + token.begin, t + token.end);
            out += '<';
            appendHexDigits(out, value.bytes());
            out += '>';
        } else {
            out.append(t + token.begin, token.end - token.begin);
        }
        out += ' ';
    }
    return !out.empty();
}

// The data of a stream object, decoded; false when they cannot be had.
bool streamData(C_inputDocument& input, const S_objectText& object, std::string& out) {
    const std::string& text = object.bytes;
    if (object.dictEnd >= object.bodyEnd || object.compressed) return false;
    size_t begin = 0;
    size_t stop = 0;
    if (!pdfValue::dictionaryBody(text.data(), object.bodyStart, object.dictEnd, begin, stop))
        return false;
    // Where the data end by the one rule every reader of stream data follows.
    S_streamLength found;
    if (!findStreamLength(object, found) || found.dataStart > object.bodyEnd) return false;
    const size_t data = found.dataStart;
    int64_t declared = -1;
    size_t valueStart = 0;
    size_t valueStop = 0;
    if (found.valueEnd > found.valueStart) {
        std::string length(text, found.valueStart, found.valueEnd - found.valueStart);
        int64_t n = 0;
        if (catalogText::resolve(input, length) &&
            pdfValue::readInteger(length.data(), 0, length.size(), n) && n >= 0)
            declared = n;
    }
    int64_t measured =
        measureStreamData(text.data(), object.bodyEnd, data, declared, endOfLine::keptAsData);
    if (measured < 0 || static_cast<uint64_t>(measured) > object.bodyEnd - data)
        measured = static_cast<int64_t>(object.bodyEnd - data);
    const size_t dataEnd = data + static_cast<size_t>(measured);
    if (dataEnd - data > maxPacketSize) return false;
    std::string filter;
    std::string parms;
    const bool filtered =
        pdfValue::findKey(text.data(), begin, stop, "/Filter", valueStart, valueStop);
    if (filtered) filter.assign(text, valueStart, valueStop - valueStart);
    const bool hasParms =
        pdfValue::findKey(text.data(), begin, stop, "/DecodeParms", valueStart, valueStop);
    if (hasParms) parms.assign(text, valueStart, valueStop - valueStart);
    if (!filtered) {
        out.assign(text, data, dataEnd - data);
        return true;
    }
    const std::string raw = text.substr(data, dataEnd - data);
    const referenceResolver resolve = [&input](int32_t number, std::string& value) {
        S_objectText named;
        if (!input.readObject(number, named)) return false;
        value.assign(named.bytes, named.bodyStart, named.dictEnd - named.bodyStart);
        return true;
    };
    return decodeStreamData(raw, &filter, hasParms ? &parms : nullptr, maxPacketSize, out,
                            resolve) == filterResult::decoded;
}

bool hasKey(const S_objectText& catalog, const char* key) {
    size_t begin = 0;
    size_t stop = 0;
    size_t valueStart = 0;
    size_t valueStop = 0;
    return pdfValue::dictionaryBody(catalog.bytes.data(), catalog.bodyStart, catalog.bodyEnd, begin,
                                    stop) &&
           pdfValue::findKey(catalog.bytes.data(), begin, stop, key, valueStart, valueStop);
}

// The input's XMP packet and its object's number; false when it has none to be read.
bool readPacket(C_inputDocument& input, std::string& packet, int32_t& number) {
    const S_objectText& catalog = input.catalog();
    size_t begin = 0;
    size_t stop = 0;
    size_t valueStart = 0;
    size_t valueStop = 0;
    int32_t generation = 0;
    if (!pdfValue::dictionaryBody(catalog.bytes.data(), catalog.bodyStart, catalog.bodyEnd, begin,
                                  stop) ||
        !pdfValue::findKey(catalog.bytes.data(), begin, stop, "/Metadata", valueStart, valueStop) ||
        !pdfValue::readReference(catalog.bytes.data(), valueStart, valueStop, number, generation))
        return false;
    // A stream too large to be a packet kept is not read whole only to be dropped.
    S_objectText head;
    S_largeStream large;
    const int streamed = input.readLargeStream(number, head, large);
    if (streamed < 0 || (streamed > 0 && large.storedLength > maxPacketSize)) return false;
    S_objectText object;
    return input.readObject(number, object) && streamData(input, object, packet) &&
           isXmpPacket(packet);
}

}  // namespace

namespace catalogText {

bool resolve(C_inputDocument& input, std::string& value) {
    for (int hop = 0; hop < maxReferenceHops; ++hop) {
        const char* t = value.data();
        const size_t end = value.size();
        const size_t p = pdfValue::skipSpace(t, 0, end);
        int32_t number = 0;
        int32_t generation = 0;
        if (!pdfValue::readReference(t, p, end, number, generation) ||
            pdfValue::skipSpace(t, pdfValue::pastValue(t, p, end), end) != end)
            return true;
        S_objectText object;
        if (!input.readObject(number, object)) return false;
        value.assign(object.bytes, object.bodyStart, object.dictEnd - object.bodyStart);
    }
    return false;
}

bool catalogValue(C_inputDocument& input, const char* key, std::string& value) {
    const S_objectText& catalog = input.catalog();
    size_t begin = 0;
    size_t stop = 0;
    size_t valueStart = 0;
    size_t valueStop = 0;
    if (!pdfValue::dictionaryBody(catalog.bytes.data(), catalog.bodyStart, catalog.bodyEnd, begin,
                                  stop) ||
        !pdfValue::findKey(catalog.bytes.data(), begin, stop, key, valueStart, valueStop))
        return false;
    value.assign(catalog.bytes, valueStart, valueStop - valueStart);
    if (!resolve(input, value)) return false;
    const size_t p = pdfValue::skipSpace(value.data(), 0, value.size());
    return p < value.size() && value.compare(p, 4, "null") != 0;
}

bool arrayBody(const std::string& text, size_t& begin, size_t& stop) {
    const size_t p = pdfValue::skipSpace(text.data(), 0, text.size());
    if (p >= text.size() || text[p] != '[') return false;
    const size_t q = pdfValue::pastValue(text.data(), p, text.size());
    if (q <= p + 1 || text[q - 1] != ']') return false;
    begin = p + 1;
    stop = q - 1;
    return true;
}

bool dictionaryBody(const std::string& text, size_t& begin, size_t& stop) {
    return pdfValue::dictionaryBody(text.data(), 0, text.size(), begin, stop);
}

}  // namespace catalogText

void C_catalogValues::take(C_outputDocument& output, C_inputDocument& input) {
    const bool first = inputs_++ == 0;
    std::string value;
    std::string canonical;
    for (size_t i = 0; i < shared_.size(); ++i) {
        S_sharedValue& shared = shared_[i];
        // An input without the value leaves it to the others.
        if (!catalogText::catalogValue(input, sharedKeys[i], value)) continue;
        if (!canonicalValue(value, canonical)) {
            shared.state = agreement::differs;
        } else if (shared.state == agreement::none) {
            shared.state = agreement::agreed;
            shared.text = value;
            shared.canonical = canonical;
        } else if (shared.canonical != canonical) {
            shared.state = agreement::differs;
        }
    }
    if (first && catalogText::catalogValue(input, "/OutputIntents", value))
        (void)transferValue(output, input, value.data(), value.size(), outputIntents_);
    // Only a one-input output keeps a packet: the others' are not read.
    int32_t number = 0;
    if (first) {
        if (readPacket(input, packet_, number))
            anyPacket_ = true;
        else
            packet_.clear();
    } else if (hasKey(input.catalog(), "/Metadata")) {
        anyPacket_ = true;
    }
}

void C_catalogValues::holdUpdatePacket(C_outputDocument& output, C_inputDocument& input) {
    int32_t number = 0;
    C_transferMap* map = input.transferMap(output.writer());
    if (map == nullptr || !readPacket(input, packet_, number)) {
        packet_.clear();
        return;
    }
    metadata_ = output.writer().reserve();
    if (!map->set(number, metadata_)) {
        // Copied as it is after all; the number reserved stays free.
        output.writer().release(metadata_);
        metadata_ = 0;
        packet_.clear();
    }
}

void C_catalogValues::writeObjects(C_outputDocument& output) {
    try {
        writeMetadata(output);
    } catch (const std::bad_alloc&) {
        // Without the memory the output goes without a packet; a reserved number stays free.
        if (output.updateMode() && metadata_ != 0) output.writer().release(metadata_);
        metadata_ = 0;
    }
}

void C_catalogValues::writeMetadata(C_outputDocument& output) {
    const S_xmpValues values = xmpValuesOf(output.info(), producerText);
    std::string packet;
    if (output.updateMode()) {
        if (metadata_ == 0) return;
        packet = packet_;
        // A packet with no place for the values is written as it was.
        (void)setXmpValues(packet, values);
    } else if (inputs_ == 1 && !packet_.empty()) {
        packet = packet_;
        if (!setXmpValues(packet, values)) packet = freshXmpPacket(values);
    } else if (inputs_ > 1 && anyPacket_) {
        packet = freshXmpPacket(values);
    } else {
        return;
    }
    C_outputWriter& writer = output.writer();
    if (metadata_ != 0)
        writer.beginObject(metadata_);
    else
        metadata_ = writer.beginNewObject();
    C_outputFile& file = writer.file();
    file.writeFormat("\r\n<<\r\n/Type /Metadata\r\n/Subtype /XML\r\n/Length %u\r\n>>\r\nstream\r\n",
                     static_cast<unsigned>(packet.size()));
    file.writeText(packet);
    file.writeLiteral("\r\nendstream\r\n");
    writer.endObject(metadata_);
}

void C_catalogValues::writeCatalogEntries(C_outputFile& file) const {
    for (size_t i = 0; i < shared_.size(); ++i) {
        if (shared_[i].state != agreement::agreed) continue;
        file.writeFormat("%s ", sharedKeys[i]);
        file.writeText(shared_[i].text);
        file.writeLiteral("\r\n");
    }
    if (!outputIntents_.empty()) {
        file.writeLiteral("/OutputIntents ");
        file.writeText(outputIntents_);
        file.writeLiteral("\r\n");
    }
    if (metadata_ != 0) file.writeFormat("/Metadata %u 0 R\r\n", static_cast<unsigned>(metadata_));
}

void takeCatalogParts(C_outputDocument& output, C_inputDocument& input) {
    try {
        output.optionalContent().take(output, input);
        output.catalogValues().take(output, input);
    } catch (const std::bad_alloc&) {
        // Without the memory the output goes without what was not taken yet.
    }
}

void prepareUpdateMetadata(C_outputDocument& output, C_inputDocument& input) {
    try {
        output.catalogValues().holdUpdatePacket(output, input);
    } catch (const std::bad_alloc&) {
        // The packet is then copied as it is.
    }
}

}  // namespace colvane
