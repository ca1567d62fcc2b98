/*
 * Runs the strings and stream data of one scanned object through caller-supplied functions and
 * rebuilds the text around them. The scan supplies offsets into the original text, and
 * streamDataLength settles how many stream bytes to process. rewriteObjectText copies the
 * untouched stretches between those offsets into a new buffer, which replaces the text only at the
 * end.
 */
#include "security/objectCrypt.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "syntax/pdfString.h"
#include "syntax/streamExtent.h"
#include "syntax/tokens.h"

namespace colvane {

size_t streamDataLength(const char* text, size_t length, const S_objectScan& scan,
                        const lengthResolver& resolve, size_t block) {
    if (!scan.hasStream || scan.dataStart >= length) return 0;
    const size_t available = length - scan.dataStart;
    // Stays -1 when the scan gives no usable length or the resolver fails.
    int64_t declared = -1;
    if (scan.directLength) {
        declared = scan.length;
    } else if (scan.lengthReference > 0 && resolve) {
        int64_t value = 0;
        if (resolve(scan.lengthReference, value)) declared = value;
    }
    // The data are deciphered byte for byte: the end of line before "endstream" is none of
    // theirs. Where the text stops inside the stream, no more than what it holds.
    const int64_t n = measureStreamData(text, length, scan.dataStart, declared, endOfLine::dropped, block);
    // A negative or oversized measurement falls back to the rest of the text: with length 100 and
    // dataStart 40, both -1 and 75 give 60.
    return n >= 0 && static_cast<uint64_t>(n) <= available ? static_cast<size_t>(n) : available;
}

void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& crypt, const lengthResolver& resolve) {
    rewriteObjectText(text, length, scan, crypt, crypt, resolve);
}

void rewriteObjectText(std::string& text, size_t length, const S_objectScan& scan,
                       const bytesCrypt& stringCrypt, const bytesCrypt& streamCrypt,
                       const lengthResolver& resolve, size_t streamBlock) {
    if (length > text.size()) length = text.size();
    const char* t = text.data();
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 16);
    // Offset in the original text up to which everything has been written or replaced. The spans
    // must come in ascending order, or the unsigned differences below would wrap.
    size_t copied = 0;
    size_t n = 0;
    std::string data;
    if (scan.hasStream) {
        // The stream is processed before the strings because its new size must be known when
        // /Length, which precedes the data, is written.
        n = streamDataLength(t, length, scan, resolve, streamBlock);
        data.assign(t + scan.dataStart, n);
        if (n > 0 && streamCrypt) streamCrypt(data);
    }
    // A new /Length goes in among the strings, in text order.
    const bool newLength = scan.hasStream && data.size() != n &&
                           scan.lengthValueEnd > scan.lengthValueStart &&
                           scan.lengthValueEnd <= scan.dataStart;
    bool lengthWritten = !newLength;
    auto writeLength = [&] {
        out.append(t + copied, scan.lengthValueStart - copied);
        out += std::to_string(data.size());
        copied = scan.lengthValueEnd;
        lengthWritten = true;
    };
    for (const S_stringSpan& s : scan.strings) {
        // Written before the first string that lies after it, so the output keeps text order.
        if (!lengthWritten && scan.lengthValueStart < s.open) writeLength();
        const size_t bodyLength = s.close - s.open - 1;
        std::string bytes = s.literal ? decodeLiteralBody(t + s.open + 1, bodyLength)
                                      : decodeHexBody(t + s.open + 1, bodyLength);
        // "()" and "<>" stay as written
        if (bytes.empty() || !stringCrypt || s.signatureContents) continue;
        stringCrypt(bytes);
        // Copies through the opening delimiter; the closing one follows with the next stretch, as
        // copied is set to s.close. A skipped string leaves copied alone and so goes out
        // unchanged.
        out.append(t + copied, s.open + 1 - copied);
        if (s.literal)
            appendEscapedLiteral(out, bytes);
        else
            appendHexDigits(out, bytes);
        copied = s.close;
    }
    if (scan.hasStream) {
        if (!lengthWritten) writeLength();
        out.append(t + copied, scan.dataStart - copied);
        out += data;
        // Advances by the old size, not the new: 20 bytes that became 32 still take up 20 in the
        // original.
        copied = scan.dataStart + n;
    }
    out.append(t + copied, text.size() - copied);
    text.swap(out);
}

}  // namespace colvane
