// The output side of pdfEncrypt: its entries, its dictionary and the encryption pass
// that rewrites a finished clear output object by object.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/fileio.h"
#include "security/cryptoLibrary.h"
#include "security/pdfDocEncoding.h"
#include "security/pdfEncrypt.h"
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

// Every bit from 7 up set: revision 2 knows only bits 3 to 6.
constexpr uint32_t revision2Granted = 0xFFFFFFC0u;
// Bits 7, 8 and 13 to 32 set: bits 9 to 12 are restrictions of revision 3.
constexpr uint32_t revision3Granted = 0xFFFFF0C0u;

// Whether what follows `at` in the text is only white space or the header "N G obj" of
// another object.
bool endsObject(const std::string& text, size_t at) {
    const size_t n = text.size();
    auto skipWhite = [&](size_t i) {
        while (i < n && isWhite(static_cast<unsigned char>(text[i]))) ++i;
        return i;
    };
    auto skipDigits = [&](size_t i) {
        while (i < n && isDigit(static_cast<unsigned char>(text[i]))) ++i;
        return i;
    };
    size_t i = skipWhite(at);
    if (i == n) return true;
    for (int number = 0; number < 2; ++number) {
        const size_t digits = skipDigits(i);
        if (digits == i) return false;
        i = skipWhite(digits);
        if (i == digits) return false;
    }
    return text.compare(i, 3, "obj") == 0;
}

// A password as revisions 2 to 4 take it: a POSIX command line gives UTF-8, converted to
// PDFDocEncoding where it can be; other bytes are kept. On Windows the command line
// already is single-byte text.
std::string legacyPassword(const std::string& typed) {
#ifdef _WIN32
    return typed;
#else
    std::string converted;
    if (pdfDocFromUtf8(typed, converted)) return converted;
    return typed;
#endif
}

bool writeAll(FILE* out, const std::string& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

bool pdfEncrypt::prepareOutput() {
    if (outputPrepared_) return true;
    if (output_ == nullptr) return false;
    if (!keptDictionary_.empty()) {
        encrypted_ = true;
        supported_ = true;
        authenticated_ = true;
        authPending_ = false;
        outputPrepared_ = true;
        return true;
    }
    // The writer gives the output its /ID before the pass; the key is made from it.
    if (output_->fileId[0].length() == 0) return false;
    filterName_ = "/Standard";
    // Without an owner password, one that nobody knows: the user password alone must not
    // lift the restrictions.
    std::string owner = ownerPassword_;
    if (owner.empty()) {
        unsigned char random[passwordBlockLength];
        if (!strongRandomBytes(random, sizeof random)) return false;
        owner.assign(reinterpret_cast<const char*>(random), sizeof random);
        wipeBytes(random, sizeof random);
    }
    if (aes256Output_) {
        const bool ok = prepareAes256Output(owner);
        wipeString(owner);
        return ok;
    }
    // RC4 takes its passwords in PDFDocEncoding; AES-256 takes UTF-8 as it is.
    std::string user = legacyPassword(userPassword_);
    if (!ownerPassword_.empty()) {
        std::string converted = legacyPassword(owner);
        wipeString(owner);
        owner.swap(converted);
    }
    if (keyLength_ == 0) keyLength_ = static_cast<int32_t>(minKeyLength);
    if (keyLength_ == static_cast<int32_t>(minKeyLength)) {
        version_ = 1;
        revision_ = 2;
    } else {
        version_ = 2;
        revision_ = 3;
    }
    lengthBits_ = 8 * keyLength_;
    permissions_ = static_cast<int32_t>(static_cast<uint32_t>(permissions_) |
                                        (revision_ == 2 ? revision2Granted : revision3Granted));
    ownerEntry_ = computeOwnerEntry(revision_, static_cast<size_t>(keyLength_), owner, user);
    fileKey_ = computeEncryptionKey(standardParameters(), user);
    wipeString(owner);
    wipeString(user);
    userEntry_ = revision_ == 2 ? computeUserEntryR2(fileKey_, static_cast<size_t>(keyLength_))
                                : computeUserEntryR3(fileKey_, static_cast<size_t>(keyLength_),
                                                     output_->fileId[0].bytes());
    encrypted_ = true;
    supported_ = true;
    selectCipher();
    authenticated_ = true;
    authPending_ = false;
    outputPrepared_ = true;
    return true;
}

bool pdfEncrypt::prepareAes256Output(const std::string& owner) {
    version_ = 5;
    revision_ = 6;
    keyLength_ = static_cast<int32_t>(aes256KeyLength);
    lengthBits_ = 8 * keyLength_;
    permissions_ = static_cast<int32_t>(static_cast<uint32_t>(permissions_) | revision3Granted);
    // The key, both pairs of salts and the filler of /Perms: 68 random bytes.
    unsigned char random[aes256KeyLength + 4 * saltLength + 4];
    if (!strongRandomBytes(random, sizeof random)) return false;
    std::copy(random, random + aes256KeyLength, fileKey_.begin());
    const char* salts = reinterpret_cast<const char*>(random + aes256KeyLength);
    const std::string userSalts(salts, 2 * saltLength);
    const std::string ownerSalts(salts + 2 * saltLength, 2 * saltLength);
    const bool ok =
        computeUserEntriesR6(revision_, userPassword_, fileKey_, userSalts, userEntry_, userKey_) &&
        computeOwnerEntriesR6(revision_, owner, fileKey_, ownerSalts, userEntry_, ownerEntry_,
                              ownerKey_) &&
        computePermsEntry(permissions_, true, fileKey_, random + aes256KeyLength + 4 * saltLength,
                          permsEntry_);
    wipeBytes(random, sizeof random);
    if (!ok) return false;
    encrypted_ = true;
    supported_ = true;
    encryptMetadata_ = true;
    stringCipher_ = streamCipher_ = embeddedCipher_ = cipherKind::aes256;
    selectCipher();
    authenticated_ = true;
    authPending_ = false;
    outputPrepared_ = true;
    return true;
}

S_outputEncryption pdfEncrypt::outputEntries() const {
    S_outputEncryption e;
    e.filter = filterName_;
    e.version = version_;
    e.revision = revision_;
    e.lengthBits = lengthBits_;
    e.permissions = permissions_;
    e.ownerEntry = ownerEntry_;
    e.userEntry = userEntry_;
    e.keptDictionary = keptDictionary_;
    if (version_ == 5) {
        e.ownerKey = ownerKey_;
        e.userKey = userKey_;
        e.permsEntry = permsEntry_;
    }
    return e;
}

bool pdfEncrypt::writeEncryptionDictionary(FILE* out, int32_t objectNumber) const {
    if (out == nullptr) return false;
    return writeAll(out, encryptionDictionaryText(objectNumber, outputEntries()));
}

bool pdfEncrypt::beginEncryptionPass(FILE* clear) {
    if (clear == nullptr || !prepareOutput()) return false;
    if (platform::seekFile(clear, 0, SEEK_END) != 0) return false;
    const int64_t size = platform::tellFile(clear);
    if (size < 0) return false;
    file_ = clear;
    clearWindow_ = std::make_unique<C_fileWindow>(clear);
    clearSize_ = static_cast<int64_t>(size);
    clearOffsets_.assign(static_cast<size_t>(output_->count()), 0);
    clearEnds_.assign(static_cast<size_t>(output_->count()), clearSize_);
    std::vector<std::pair<int64_t, int32_t>> byOffset;
    for (int32_t n = 1; n < output_->count(); ++n) {
        const S_xrefEntry* e = output_->entry(n);
        if (e != nullptr && e->type != 'f') {
            clearOffsets_[static_cast<size_t>(n)] = e->offset;
            if (e->offset > 0) byOffset.emplace_back(e->offset, n);
        }
    }
    // The clear output is the program's own: its objects follow one another, so each one
    // ends where the next begins (the last one at the end of the file, the table not being
    // written yet). Its text is known without looking for a keyword that a string or
    // stream data may hold too.
    std::sort(byOffset.begin(), byOffset.end());
    for (size_t k = byOffset.size(); k-- > 0;) {
        const size_t next = k + 1;
        if (next < byOffset.size() && byOffset[next].first > byOffset[k].first)
            clearEnds_[static_cast<size_t>(byOffset[k].second)] = byOffset[next].first;
        else if (next < byOffset.size())
            clearEnds_[static_cast<size_t>(byOffset[k].second)] =
                clearEnds_[static_cast<size_t>(byOffset[next].second)];
    }
    passPending_.clear();
    passAt_ = -1;
    inPass_ = true;
    return true;
}

bool pdfEncrypt::readClearObject(int32_t number, int64_t offset, std::string& text) const {
    text.clear();
    if (file_ == nullptr || clearWindow_ == nullptr || offset <= 0 || offset >= clearSize_ ||
        number <= 0 || static_cast<size_t>(number) >= clearEnds_.size())
        return false;
    const int64_t end = std::min(clearEnds_[static_cast<size_t>(number)], clearSize_);
    if (end <= offset) return false;
    const size_t length = static_cast<size_t>(end - offset);
    // What the window holds first, the rest of a larger object read straight after it.
    size_t held = 0;
    const char* p = clearWindow_->bytesAt(offset, held);
    if (held > 0 && !tryAppend(text, p, std::min(held, length))) return false;
    while (text.size() < length) {
        p = clearWindow_->heldAt(offset + static_cast<int64_t>(text.size()), held);
        if (held == 0) break;
        if (!tryAppend(text, p, std::min(held, length - text.size()))) return false;
    }
    if (text.size() < length) {
        const size_t old = text.size();
        if (!tryResize(text, length)) return false;
        const size_t got =
            clearWindow_->readDirect(offset + static_cast<int64_t>(old), &text[old], length - old);
        if (got != length - old) return false;
    }
    // The object ends at the first "endobj" that the next object's header or the end of
    // its bytes follows: one inside a string or stream data is passed over, and so is an
    // earlier copy of another object written over since, which may lie after it.
    for (size_t from = 0;;) {
        const int64_t hit = findBytes("endobj", text.data() + from, text.size() - from);
        if (hit < 0) return false;
        const size_t keyword = from + static_cast<size_t>(hit);
        if (endsObject(text, keyword + 6)) {
            text.resize(keyword + 6);
            return true;
        }
        from = keyword + 6;
    }
}

bool pdfEncrypt::writePassPending(FILE* destination) {
    const bool ok = passPending_.empty() || std::fwrite(passPending_.data(), 1, passPending_.size(),
                                                        destination) == passPending_.size();
    passPending_.clear();
    return ok;
}

passStep pdfEncrypt::encryptOutputObject(int32_t number, FILE* destination) {
    // An object as large as the memory to be had fails the output, as a failed write does.
    try {
        return encryptClearObject(number, destination);
    } catch (const std::bad_alloc&) {
        return passStep::failed;
    }
}

passStep pdfEncrypt::encryptClearObject(int32_t number, FILE* destination) {
    const S_xrefEntry* entry = output_ != nullptr ? output_->entry(number) : nullptr;
    if (!inPass_ || entry == nullptr || destination == nullptr ||
        static_cast<size_t>(number) >= clearOffsets_.size())
        return passStep::failed;
    if (entry->type == 'f') return passStep::free;
    const int64_t offset = clearOffsets_[static_cast<size_t>(number)];
    if (offset == 0) {
        std::fprintf(stderr, "offset null 6, objet %i !!\r\n", static_cast<int>(number));
        return passStep::noOffset;
    }
    passStep large = passStep::failed;
    if (encryptLargeClearObject(number, entry->generation, offset, destination, large))
        return large;
    std::string text;
    if (!readClearObject(number, offset, text)) return passStep::failed;
    cryptFailed_ = false;
    (void)cryptObjectText(number, entry->generation, text, text.size(), true);
    // An object whose strings or stream could not be encrypted must not reach the output.
    if (cryptFailed_) return passStep::failed;
    text += "\r\n";
    // The pass alone writes the destination: its position is counted from where it
    // stood first, and the objects gather into large writes.
    if (passAt_ < 0) {
        passAt_ = platform::tellFile(destination);
        if (passAt_ < 0) return passStep::failed;
    }
    if (passPending_.size() + text.size() > passPendingCapacity && !writePassPending(destination))
        return passStep::failed;
    if (text.size() >= passPendingCapacity) {
        if (!writeAll(destination, text)) return passStep::failed;
    } else if (!tryAppend(passPending_, text.data(), text.size())) {
        return passStep::failed;
    }
    output_->setOffset(number, passAt_);
    passAt_ += static_cast<int64_t>(text.size());
    return passStep::written;
}

bool pdfEncrypt::encryptLargeClearObject(int32_t number, int32_t generation, int64_t offset,
                                         FILE* destination, passStep& step) {
    step = passStep::failed;
    const int64_t end = std::min(clearEnds_[static_cast<size_t>(number)], clearSize_);
    if (end - offset < static_cast<int64_t>(largeStreamFrom)) return false;
    size_t available = 0;
    const char* p = clearWindow_->bytesAt(offset, available);
    available = std::min(available, largeHeadLimit);
    const S_objectScan scan = scanObjectText(p, available);
    if (!scan.hasStream || scan.dataStart >= available) return false;
    int64_t declared = -1;
    if (scan.directLength) {
        declared = scan.length;
    } else if (scan.lengthReference > 0) {
        int64_t value = 0;
        if (resolverFor()(scan.lengthReference, value)) declared = value;
    }
    const int64_t dataOffset = offset + static_cast<int64_t>(scan.dataStart);
    if (declared < static_cast<int64_t>(largeStreamFrom) || declared > end - dataOffset ||
        end - dataOffset - declared > static_cast<int64_t>(largeTailLimit))
        return false;
    // The rest of the object: "endstream" right after the data, then the "endobj" that
    // ends the object as the whole read takes it.
    std::string tail;
    if (!tryResize(tail, static_cast<size_t>(end - dataOffset - declared)) ||
        clearWindow_->readDirect(dataOffset + declared, &tail[0], tail.size()) != tail.size())
        return false;
    const size_t keyword = skipWhite(tail.data(), 0, tail.size());
    if (tail.size() - keyword < 9 || tail.compare(keyword, 9, "endstream") != 0) return false;
    for (size_t from = keyword + 9;;) {
        const int64_t hit = findBytes("endobj", tail.data() + from, tail.size() - from);
        if (hit < 0) return false;
        const size_t at = from + static_cast<size_t>(hit);
        if (endsObject(tail, at + 6)) {
            tail.resize(at + 6);
            break;
        }
        from = at + 6;
    }
    std::string head(p, scan.dataStart);
    cipherKind kind = cipherKind::none;
    keyBytes key{};
    size_t keyLength = 0;
    C_pieceCipher cipher;
    unsigned char iv[aesBlockLength];
    // Not done: the object is written as it stands (the encryption dictionary).
    const bool keyed =
        streamKey(number, generation, head, kind, key, keyLength) == cryptResult::done;
    if (!keyed) kind = cipherKind::none;
    const bool aes = kind == cipherKind::aes128 || kind == cipherKind::aes256;
    // The stream's IV is drawn before the strings', as when the object is encrypted whole.
    bool ready =
        kind == cipherKind::none || (aes ? strongRandomBytes(iv, sizeof iv) &&
                                               cipher.startAesCbc(key.data(), keyLength, iv, false)
                                         : cipher.startRc4(key.data(), keyLength));
    wipeBytes(key.data(), key.size());
    if (!ready) return true;
    cryptFailed_ = false;
    if (keyed) (void)cryptStreamHead(number, generation, head, true);
    if (cryptFailed_) return true;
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
    if (passAt_ < 0) {
        passAt_ = platform::tellFile(destination);
        if (passAt_ < 0) return true;
    }
    if (!writePassPending(destination) || !writeAll(destination, head)) return true;
    int64_t total = static_cast<int64_t>(head.size());
    if (aes) {
        if (std::fwrite(iv, 1, sizeof iv, destination) != sizeof iv) return true;
        total += static_cast<int64_t>(sizeof iv);
    }
    std::string piece;
    if (!tryResize(piece, largeStreamPiece + aesBlockLength)) return true;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&piece[0]);
    for (uint64_t done = 0; done < length;) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(length - done, largeStreamPiece));
        if (clearWindow_->readDirect(dataOffset + static_cast<int64_t>(done), &piece[0], count) !=
            count)
            return true;
        done += count;
        if (aes && done == length) {
            std::memset(bytes + count, static_cast<int>(pad), static_cast<size_t>(pad));
            count += static_cast<size_t>(pad);
        }
        if (kind != cipherKind::none && !cipher.run(bytes, count)) return true;
        if (std::fwrite(bytes, 1, count, destination) != count) return true;
        total += static_cast<int64_t>(count);
    }
    tail += "\r\n";
    if (!writeAll(destination, tail)) return true;
    total += static_cast<int64_t>(tail.size());
    output_->setOffset(number, passAt_);
    passAt_ += total;
    step = passStep::written;
    return true;
}

int32_t pdfEncrypt::finishEncryptionPass(FILE* destination) {
    inPass_ = false;
    clearOffsets_.clear();
    clearEnds_.clear();
    clearWindow_.reset();
    file_ = nullptr;
    passAt_ = -1;
    if (destination == nullptr) {
        passPending_.clear();
        return 0;
    }
    if (!writePassPending(destination) || platform::seekFile(destination, 0, SEEK_END) != 0)
        return 0;
    const int64_t at = platform::tellFile(destination);
    if (at < 0) return 0;
    if (output_ == nullptr) return 0;
    const int32_t number = output_->add(static_cast<int64_t>(at), 0, 'n');
    if (number <= 0 || !writeEncryptionDictionary(destination, number)) return 0;
    output_->setEncryptObject(number);
    return number;
}

bool pdfEncrypt::encryptOutput(FILE* clear, FILE* destination) {
    if (destination == nullptr || !beginEncryptionPass(clear)) return false;
    bool ok = true;
    for (int32_t n = 1; n < output_->count(); ++n) {
        if (encryptOutputObject(n, destination) == passStep::failed) ok = false;
    }
    const int32_t dictionary = finishEncryptionPass(destination);
    return ok && dictionary > 0;
}

}  // namespace colvane
