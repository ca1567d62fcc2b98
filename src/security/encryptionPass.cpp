#include "security/encryptionPass.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/fileio.h"
#include "security/cryptoLibrary.h"
#include "syntax/objectScan.h"
#include "syntax/objectText.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// Encrypted objects gather up to this much before they are written.
constexpr size_t passPendingCapacity = 1 << 20;
// A large stream's head is looked for in this many bytes of its object, the rest of
// the object after its data in this many.
constexpr size_t largeHeadLimit = 64 * 1024;
constexpr size_t largeTailLimit = 4096;

bool writeAll(FILE* out, const std::string& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

C_encryptionPass::C_encryptionPass(C_outputSecurity& handler, FILE* clear, FILE* destination)
    : handler_(handler), clear_(clear), destination_(destination), window_(clear) {}

bool C_encryptionPass::run(const std::vector<S_clearObject>& objects, int32_t dictionaryNumber,
                           std::vector<int64_t>& offsets, int64_t& dictionaryOffset) {
    dictionaryOffset = -1;
    // The room for both lists, which the caller's table bounds, is found before any work.
    try {
        offsets.assign(objects.size(), -1);
        begins_.clear();
        begins_.reserve(objects.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (clear_ == nullptr || destination_ == nullptr || dictionaryNumber <= 0 ||
        !handler_.prepareOutput())
        return false;
    if (platform::seekFile(clear_, 0, SEEK_END) != 0) return false;
    clearSize_ = platform::tellFile(clear_);
    if (clearSize_ < 0) return false;
    for (const S_clearObject& o : objects) begins_.emplace_back(o.number, o.begin);
    std::sort(begins_.begin(), begins_.end());
    bool ok = true;
    for (size_t k = 0; k < objects.size(); ++k) {
        offsets[k] = encryptObject(objects[k]);
        if (offsets[k] < 0) ok = false;
    }
    if (!writePending() || platform::seekFile(destination_, 0, SEEK_END) != 0) return false;
    const int64_t at = platform::tellFile(destination_);
    if (at < 0 || !handler_.writeEncryptionDictionary(destination_, dictionaryNumber)) return false;
    dictionaryOffset = at;
    return ok;
}

bool C_encryptionPass::resolveLength(int32_t reference, int64_t& value) const {
    const auto found = std::lower_bound(begins_.begin(), begins_.end(),
                                        std::pair<int32_t, int64_t>(reference, INT64_MIN));
    if (found == begins_.end() || found->first != reference) return false;
    return readLengthObject(clear_, found->second, value);
}

bool C_encryptionPass::readObject(const S_clearObject& object, std::string& text) {
    text.clear();
    if (object.begin <= 0 || object.begin >= clearSize_ || object.end <= object.begin ||
        object.end > clearSize_)
        return false;
    const size_t length = static_cast<size_t>(object.end - object.begin);
    // What the window holds first, the rest of a larger object read straight after it.
    size_t held = 0;
    const char* p = window_.bytesAt(object.begin, held);
    if (held > 0 && !tryAppend(text, p, std::min(held, length))) return false;
    while (text.size() < length) {
        p = window_.heldAt(object.begin + static_cast<int64_t>(text.size()), held);
        if (held == 0) break;
        if (!tryAppend(text, p, std::min(held, length - text.size()))) return false;
    }
    if (text.size() < length) {
        const size_t old = text.size();
        if (!tryResize(text, length)) return false;
        const size_t got =
            window_.readDirect(object.begin + static_cast<int64_t>(old), &text[old], length - old);
        if (got != length - old) return false;
    }
    return true;
}

bool C_encryptionPass::writePending() {
    const bool ok = pending_.empty() || std::fwrite(pending_.data(), 1, pending_.size(),
                                                    destination_) == pending_.size();
    pending_.clear();
    return ok;
}

bool C_encryptionPass::placeNext() {
    // The pass alone writes the destination: its position is counted from where it
    // stood first, and the objects gather into large writes.
    if (at_ < 0) at_ = platform::tellFile(destination_);
    return at_ >= 0;
}

int64_t C_encryptionPass::encryptObject(const S_clearObject& object) {
    // An object as large as the memory to be had fails the output, as a failed write does.
    try {
        int64_t at = -1;
        if (encryptLargeObject(object, at)) return at;
        return encryptWholeObject(object);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int64_t C_encryptionPass::encryptWholeObject(const S_clearObject& object) {
    std::string text;
    if (!readObject(object, text)) return -1;
    const lengthResolver resolve = [this](int32_t reference, int64_t& value) {
        return resolveLength(reference, value);
    };
    // An object whose strings or stream could not be encrypted must not reach the output.
    if (handler_.encryptObject(object.number, object.generation, text, resolve) ==
        cryptResult::failed)
        return -1;
    text += "\r\n";
    if (!placeNext()) return -1;
    if (pending_.size() + text.size() > passPendingCapacity && !writePending()) return -1;
    if (text.size() >= passPendingCapacity) {
        if (!writeAll(destination_, text)) return -1;
    } else if (!tryAppend(pending_, text.data(), text.size())) {
        return -1;
    }
    const int64_t at = at_;
    at_ += static_cast<int64_t>(text.size());
    return at;
}

bool C_encryptionPass::encryptLargeObject(const S_clearObject& object, int64_t& at) {
    at = -1;
    const int64_t offset = object.begin;
    const int64_t end = std::min(object.end, clearSize_);
    if (offset <= 0 || end - offset < static_cast<int64_t>(largeStreamFrom)) return false;
    size_t available = 0;
    const char* p = window_.bytesAt(offset, available);
    available = std::min(available, largeHeadLimit);
    const S_objectScan scan = scanObjectText(p, available);
    if (!scan.hasStream || scan.dataStart >= available) return false;
    int64_t declared = -1;
    if (scan.directLength) {
        declared = scan.length;
    } else if (scan.lengthReference > 0) {
        int64_t value = 0;
        if (resolveLength(scan.lengthReference, value)) declared = value;
    }
    const int64_t dataOffset = offset + static_cast<int64_t>(scan.dataStart);
    if (declared < static_cast<int64_t>(largeStreamFrom) || declared > end - dataOffset ||
        end - dataOffset - declared > static_cast<int64_t>(largeTailLimit))
        return false;
    // The rest of the object: "endstream" right after the data, then its "endobj".
    std::string tail;
    if (!tryResize(tail, static_cast<size_t>(end - dataOffset - declared)) ||
        window_.readDirect(dataOffset + declared, &tail[0], tail.size()) != tail.size())
        return false;
    const size_t keyword = skipWhite(tail.data(), 0, tail.size());
    if (tail.size() - keyword < 9 || tail.compare(keyword, 9, "endstream") != 0) return false;
    std::string head(p, scan.dataStart);
    cipherKind kind = cipherKind::none;
    keyBytes key{};
    size_t keyLength = 0;
    C_pieceCipher cipher;
    unsigned char iv[aesBlockLength];
    // Not done: the object is written as it stands (the encryption dictionary).
    const bool keyed = handler_.streamKey(object.number, object.generation, head, kind, key,
                                          keyLength) == cryptResult::done;
    if (!keyed) kind = cipherKind::none;
    const bool aes = kind == cipherKind::aes128 || kind == cipherKind::aes256;
    // The stream's IV is drawn before the strings', as when the object is encrypted whole.
    bool ready =
        kind == cipherKind::none || (aes ? strongRandomBytes(iv, sizeof iv) &&
                                               cipher.startAesCbc(key.data(), keyLength, iv, false)
                                         : cipher.startRc4(key.data(), keyLength));
    wipeBytes(key.data(), key.size());
    if (!ready) return true;
    const lengthResolver resolve = [this](int32_t reference, int64_t& value) {
        return resolveLength(reference, value);
    };
    if (keyed && handler_.encryptStreamHead(object.number, object.generation, head, resolve) ==
                     cryptResult::failed)
        return true;
    const uint64_t length = static_cast<uint64_t>(declared);
    const uint64_t pad = aesBlockLength - length % aesBlockLength;
    if (aes) {
        // The length that the IV and the padding make, written directly.
        const S_objectScan written = scanObjectText(head.data(), head.size());
        if (written.hasStream && written.lengthValueEnd > written.lengthValueStart &&
            written.lengthValueEnd <= written.dataStart)
            head.replace(written.lengthValueStart,
                         written.lengthValueEnd - written.lengthValueStart,
                         std::to_string(aesBlockLength + length + pad));
    }
    if (!placeNext()) return true;
    if (!writePending() || !writeAll(destination_, head)) return true;
    int64_t total = static_cast<int64_t>(head.size());
    if (aes) {
        if (std::fwrite(iv, 1, sizeof iv, destination_) != sizeof iv) return true;
        total += static_cast<int64_t>(sizeof iv);
    }
    std::string piece;
    if (!tryResize(piece, largeStreamPiece + aesBlockLength)) return true;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&piece[0]);
    for (uint64_t done = 0; done < length;) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(length - done, largeStreamPiece));
        if (window_.readDirect(dataOffset + static_cast<int64_t>(done), &piece[0], count) != count)
            return true;
        done += count;
        if (aes && done == length) {
            std::memset(bytes + count, static_cast<int>(pad), static_cast<size_t>(pad));
            count += static_cast<size_t>(pad);
        }
        if (kind != cipherKind::none && !cipher.run(bytes, count)) return true;
        if (std::fwrite(bytes, 1, count, destination_) != count) return true;
        total += static_cast<int64_t>(count);
    }
    tail += "\r\n";
    if (!writeAll(destination_, tail)) return true;
    total += static_cast<int64_t>(tail.size());
    at = at_;
    at_ += total;
    return true;
}

}  // namespace colvane
