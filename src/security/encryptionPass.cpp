// The output side of pdfEncrypt: its entries, its dictionary and the encryption pass
// that rewrites a finished clear output object by object.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>

#include "platform/fileio.h"
#include "security/cryptoLibrary.h"
#include "security/pdfEncrypt.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

constexpr size_t firstReadBytes = 4096;
// Encrypted objects gather up to this much before they are written.
constexpr size_t passPendingCapacity = 1 << 20;

// Every bit from 7 up set: revision 2 knows only bits 3 to 6.
constexpr uint32_t revision2Granted = 0xFFFFFFC0u;
// Bits 7, 8 and 13 to 32 set: bits 9 to 12 are restrictions of revision 3.
constexpr uint32_t revision3Granted = 0xFFFFF0C0u;

bool writeAll(FILE* out, const std::string& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

bool pdfEncrypt::prepareOutput() {
    if (outputPrepared_) return true;
    if (!xref_->writable()) return false;
    xref_->makeFileId();
    filterName_ = "/Standard";
    if (aes256Output_) return prepareAes256Output();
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
    ownerEntry_ = computeOwnerEntry(revision_, static_cast<size_t>(keyLength_), ownerPassword_,
                                    userPassword_);
    fileKey_ = computeEncryptionKey(standardParameters(), userPassword_);
    userEntry_ = revision_ == 2 ? computeUserEntryR2(fileKey_, static_cast<size_t>(keyLength_))
                                : computeUserEntryR3(fileKey_, static_cast<size_t>(keyLength_),
                                                     xref_->fileId[0].bytes());
    encrypted_ = true;
    supported_ = true;
    selectCipher();
    authenticated_ = true;
    authPending_ = false;
    outputPrepared_ = true;
    return true;
}

bool pdfEncrypt::prepareAes256Output() {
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
    // An empty owner password is replaced by the user password, as for RC4.
    const std::string& owner = ownerPassword_.empty() ? userPassword_ : ownerPassword_;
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
    clearOffsets_.assign(static_cast<size_t>(xref_->count()), 0);
    for (int32_t n = 1; n < xref_->count(); ++n) {
        const S_xrefEntry* e = xref_->entry(n);
        if (e != nullptr && e->type != 'f') clearOffsets_[static_cast<size_t>(n)] = e->offset;
    }
    passPending_.clear();
    passAt_ = -1;
    inPass_ = true;
    return true;
}

bool pdfEncrypt::readClearObject(int32_t number, int64_t offset, std::string& text) const {
    text.clear();
    if (file_ == nullptr || clearWindow_ == nullptr || offset <= 0 || offset >= clearSize_)
        return false;
    const size_t available = static_cast<size_t>(clearSize_ - offset);
    // At least `target` bytes in all: what the window holds first, the rest of a larger
    // object read straight after it.
    auto fill = [&](size_t target) {
        target = std::min(target, available);
        if (text.empty()) {
            size_t held = 0;
            const char* p = clearWindow_->bytesAt(offset, held);
            held = std::min(held, available);
            if (held > 0 && !tryAppend(text, p, held)) return false;
        }
        while (text.size() < target) {
            size_t held = 0;
            const char* p = clearWindow_->heldAt(offset + static_cast<int64_t>(text.size()), held);
            held = std::min(held, available - text.size());
            if (held == 0) break;
            if (!tryAppend(text, p, held)) return false;
        }
        if (target <= text.size()) return true;
        const size_t old = text.size();
        if (!tryResize(text, target)) return false;
        const size_t got =
            clearWindow_->readDirect(offset + static_cast<int64_t>(old), &text[old], target - old);
        text.resize(old + got);
        return got == target - old;
    };
    const lengthResolver resolve = resolverFor(number, false);
    size_t searchFrom = 0;
    size_t want = firstReadBytes;
    for (;;) {
        if (!fill(want) || searchFrom > text.size()) return false;
        const int64_t hit = findBytes("endobj", text.data() + searchFrom, text.size() - searchFrom);
        if (hit >= 0) {
            const size_t at = searchFrom + static_cast<size_t>(hit);
            const S_objectScan scan = scanObjectText(text.data(), at);
            int64_t declared = -1;
            if (scan.hasStream) {
                if (scan.directLength)
                    declared = scan.length;
                else if (scan.lengthReference > 0 && !resolve(scan.lengthReference, declared))
                    declared = -1;
            }
            if (declared >= 0 && scan.dataStart + static_cast<uint64_t>(declared) > at) {
                // The stream data hold "endobj": the object ends after them.
                if (static_cast<uint64_t>(declared) > available - scan.dataStart) return false;
                searchFrom = scan.dataStart + static_cast<size_t>(declared);
                want = std::max(want, searchFrom + firstReadBytes);
                continue;
            }
            text.resize(at + 6);
            return true;
        }
        if (text.size() >= available) return false;
        searchFrom = text.size() >= 5 ? text.size() - 5 : 0;
        want = text.size() * 2;
    }
}

bool pdfEncrypt::writePassPending(FILE* destination) {
    const bool ok = passPending_.empty() || std::fwrite(passPending_.data(), 1, passPending_.size(),
                                                        destination) == passPending_.size();
    passPending_.clear();
    return ok;
}

passStep pdfEncrypt::encryptOutputObject(int32_t number, FILE* destination) {
    const S_xrefEntry* entry = xref_->entry(number);
    if (!inPass_ || entry == nullptr || destination == nullptr ||
        static_cast<size_t>(number) >= clearOffsets_.size())
        return passStep::failed;
    if (entry->type == 'f') return passStep::free;
    const int64_t offset = clearOffsets_[static_cast<size_t>(number)];
    if (offset == 0) {
        std::fprintf(stderr, "offset null 6, objet %i !!\r\n", static_cast<int>(number));
        return passStep::noOffset;
    }
    std::string text;
    if (!readClearObject(number, offset, text)) return passStep::failed;
    cryptFailed_ = false;
    (void)cryptObjectText(number, entry->generation, text, text.size(), false, true);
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
    xref_->setOffset(number, passAt_);
    passAt_ += static_cast<int64_t>(text.size());
    return passStep::written;
}

int32_t pdfEncrypt::finishEncryptionPass(FILE* destination) {
    inPass_ = false;
    clearOffsets_.clear();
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
    const int32_t number = xref_->addObject(static_cast<int64_t>(at), 0, 'n') - 1;
    if (number <= 0 || !writeEncryptionDictionary(destination, number)) return 0;
    xref_->setEncryptObject(number);
    return number;
}

bool pdfEncrypt::encryptOutput(FILE* clear, FILE* destination) {
    if (destination == nullptr || !beginEncryptionPass(clear)) return false;
    bool ok = true;
    for (int32_t n = 1; n < xref_->count(); ++n) {
        if (encryptOutputObject(n, destination) == passStep::failed) ok = false;
    }
    const int32_t dictionary = finishEncryptionPass(destination);
    return ok && dictionary > 0;
}

}  // namespace colvane
