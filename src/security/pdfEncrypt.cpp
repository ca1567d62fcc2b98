#include "security/pdfEncrypt.h"

#include <cstring>

#include "document/pdfFile.h"

namespace colvane {

namespace {
constexpr size_t maxPasswordLength = 254;

size_t copyPassword(std::string& target, const char* text) {
    size_t n = strnlen(text, maxPasswordLength);
    target.assign(text, n);
    return n;
}
}  // namespace

pdfEncrypt::pdfEncrypt(C_pdfXrefTable& xref) : xref_(&xref) {}

pdfEncrypt::pdfEncrypt(C_pdfXrefTable& xref, FILE* file) : xref_(&xref), file_(file) {
    encrypted_ = xref.encryptObject() != 0;
}

size_t pdfEncrypt::setUserPassword(const char* text) {
    if (text == nullptr) return 0;
    authPending_ = true;
    return copyPassword(userPassword_, text);
}

size_t pdfEncrypt::setOwnerPassword(const char* text) {
    if (text == nullptr) return 0;
    return copyPassword(ownerPassword_, text);
}

void pdfEncrypt::setKeyLength(int32_t bytes) {
    keyLength_ = (bytes >= 5 && bytes <= 16) ? bytes : 5;
    lengthBits_ = 8 * keyLength_;
}

int32_t pdfEncrypt::setPermissionBits(int32_t word) {
    uint32_t p = (static_cast<uint32_t>(word) | 0xFFFFF0C0u) & ~3u;
    permissions_ = static_cast<int32_t>(p);
    return permissions_;
}

bool pdfEncrypt::authenticate() {
    if (authPending_) {
        authPending_ = false;
        authenticated_ = !encrypted_;
    }
    return authenticated_;
}

bool pdfEncrypt::userPasswordNeeded() { return encrypted_; }

char* pdfEncrypt::getFilterName(char* buffer, size_t size) const {
    if (buffer == nullptr) return nullptr;
    if (size == 0) return buffer;
    size_t n = std::min(size - 1, filterName_.size());
    std::memcpy(buffer, filterName_.data(), n);
    buffer[n] = 0;
    return buffer;
}

int64_t pdfEncrypt::cryptObject(std::string& text, size_t length, size_t capacity,
                                bool alreadyMoved) {
    (void)text;
    (void)capacity;
    (void)alreadyMoved;
    return static_cast<int64_t>(length);
}

C_pdfFile& setSecurity(C_pdfFile& document, const char* userPassword, const char* ownerPassword,
                       bool noEncryption, const char* restrictions, int32_t keyLength,
                       int32_t infoPairCount, const S_infoPair* infoPairs) {
    if (userPassword || ownerPassword || restrictions || keyLength != 0) {
        if (document.xref() != nullptr) {
            pdfEncrypt& handler = document.ensureSecurity();
            handler.setUserPassword(userPassword);
            handler.setOwnerPassword(ownerPassword);
            if (restrictions) {
                int32_t word = -4;
                for (const char* c = restrictions; *c; ++c) {
                    if (*c == 'p') word &= ~4;
                    if (*c == 'm') word &= ~8;
                    if (*c == 's') word &= ~16;
                    if (*c == 'a') word &= ~32;
                }
                handler.setPermissionBits(word);
            }
            handler.setKeyLength(keyLength);
        }
    }
    if (noEncryption) document.setNoEncryption(true);
    if (infoPairCount != 0 && infoPairs != nullptr) {
        for (int32_t i = 0; i < infoPairCount && infoPairs[i].key != nullptr; ++i) {
            const char* value = infoPairs[i].value ? infoPairs[i].value : "";
            document.setInfo(infoPairs[i].key, value, std::strlen(value));
        }
    }
    return document;
}

int32_t getPermissions(C_pdfFile& document) {
    if (document.xref() == nullptr) return -4;
    return document.ensureSecurity().permissions();
}

void setPermissions(C_pdfFile& document, int32_t word) {
    if (document.xref() == nullptr) return;
    document.ensureSecurity().setPermissions(word);
}

bool encryptOutputFile(C_pdfFile& output) {
    (void)output;
    return false;
}

}  // namespace colvane
