#include "sync/WinZipAes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace winzipaes {

namespace {
constexpr int kRounds = 1000;
constexpr std::size_t kBlock = 16;
// Counter blocks encrypted per EVP call: enough to keep the AES pipeline full.
constexpr std::size_t kBatchBlocks = 1024;
}  // namespace

bool validStrength(int strength) { return strength >= 1 && strength <= 3; }
std::size_t saltBytes(int strength) { return std::size_t(4 + 4 * strength); }
std::size_t keyBytes(int strength) { return std::size_t(8 + 8 * strength); }

std::vector<std::uint8_t> newSalt(int strength) {
    std::vector<std::uint8_t> salt(saltBytes(strength));
    if (RAND_bytes(salt.data(), int(salt.size())) != 1) salt.clear();
    return salt;
}

struct EntryCipher::State {
    EVP_CIPHER_CTX* aes = nullptr;
    EVP_MAC* macAlgo = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    std::uint64_t counterLow = 1, counterHigh = 0;
    std::uint8_t keystream[kBlock * kBatchBlocks];
    std::uint8_t counters[kBlock * kBatchBlocks];
    std::size_t available = 0;  // unused keystream bytes at the end of `keystream`

    ~State() {
        EVP_CIPHER_CTX_free(aes);
        EVP_MAC_CTX_free(mac);
        EVP_MAC_free(macAlgo);
    }
};

EntryCipher::EntryCipher(std::string_view password, int strength, const std::uint8_t* salt,
                         std::array<std::uint8_t, kVerifierBytes>& verifier)
    : s_(std::make_unique<State>()) {
    verifier = {};
    if (!validStrength(strength)) return;
    const std::size_t keyLen = keyBytes(strength);
    std::uint8_t derived[2 * 32 + kVerifierBytes];
    const std::size_t derivedLen = 2 * keyLen + kVerifierBytes;
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(saltBytes(strength)), kRounds,
                          EVP_sha1(), int(derivedLen), derived) != 1)
        return;
    std::memcpy(verifier.data(), derived + 2 * keyLen, kVerifierBytes);

    const EVP_CIPHER* cipher = strength == 1 ? EVP_aes_128_ecb() : strength == 2 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    s_->aes = EVP_CIPHER_CTX_new();
    if (!s_->aes || EVP_EncryptInit_ex(s_->aes, cipher, nullptr, derived, nullptr) != 1) return;
    EVP_CIPHER_CTX_set_padding(s_->aes, 0);

    s_->macAlgo = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!s_->macAlgo) return;
    s_->mac = EVP_MAC_CTX_new(s_->macAlgo);
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    if (!s_->mac || EVP_MAC_init(s_->mac, derived + keyLen, keyLen, params) != 1) return;
    OPENSSL_cleanse(derived, sizeof derived);
    ok_ = true;
}

EntryCipher::~EntryCipher() = default;

void EntryCipher::applyKeystream(std::uint8_t* data, std::size_t size) {
    auto& s = *s_;
    while (size > 0) {
        if (s.available == 0) {
            // The next batch of counter blocks: a 128-bit little-endian count.
            std::size_t blocks = std::min(kBatchBlocks, (size + kBlock - 1) / kBlock);
            for (std::size_t b = 0; b < blocks; ++b) {
                std::uint8_t* c = s.counters + b * kBlock;
                for (int i = 0; i < 8; ++i) c[i] = std::uint8_t(s.counterLow >> (8 * i));
                for (int i = 0; i < 8; ++i) c[8 + i] = std::uint8_t(s.counterHigh >> (8 * i));
                if (++s.counterLow == 0) ++s.counterHigh;
            }
            int outLen = 0;
            EVP_EncryptUpdate(s.aes, s.keystream + (kBatchBlocks - blocks) * kBlock, &outLen, s.counters,
                              int(blocks * kBlock));
            s.available = blocks * kBlock;
        }
        const std::uint8_t* ks = s.keystream + kBatchBlocks * kBlock - s.available;
        std::size_t n = std::min(size, s.available);
        for (std::size_t i = 0; i < n; ++i) data[i] ^= ks[i];
        data += n;
        size -= n;
        s.available -= n;
    }
}

void EntryCipher::mac(const std::uint8_t* data, std::size_t size) { EVP_MAC_update(s_->mac, data, size); }

void EntryCipher::encrypt(std::uint8_t* data, std::size_t size) {
    applyKeystream(data, size);
    mac(data, size);
}

void EntryCipher::decrypt(std::uint8_t* data, std::size_t size) {
    mac(data, size);
    applyKeystream(data, size);
}

std::array<std::uint8_t, kAuthCodeBytes> EntryCipher::authCode() {
    std::uint8_t full[EVP_MAX_MD_SIZE];
    std::size_t len = 0;
    std::array<std::uint8_t, kAuthCodeBytes> code{};
    if (EVP_MAC_final(s_->mac, full, &len, sizeof full) == 1 && len >= kAuthCodeBytes)
        std::memcpy(code.data(), full, kAuthCodeBytes);
    return code;
}

}  // namespace winzipaes
