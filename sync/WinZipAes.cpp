#include "sync/WinZipAes.h"

// The key derivation runs SHA-1's block function directly (see deriveKeys);
// OpenSSL 3 marks that interface deprecated but keeps it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace winzipaes {

namespace {
constexpr int kRounds = 1000;
constexpr std::size_t kBlock = 16;
// Counter blocks encrypted per EVP call: enough to keep the AES pipeline full.
constexpr std::size_t kBatchBlocks = 1024;

void storeLittleEndian(std::uint8_t* to, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &v, 8);
    } else {
        for (int i = 0; i < 8; ++i) to[i] = std::uint8_t(v >> (8 * i));
    }
}

void bigEndianDigest(const SHA_CTX& c, std::uint8_t* out) {
    const std::uint32_t h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = std::uint8_t(h[i] >> (24 - 8 * b));
}

}  // namespace

bool deriveKeys(std::string_view password, const std::uint8_t* salt, std::size_t saltLen, int rounds,
                std::uint8_t* out, std::size_t outLen) {
    // PBKDF2-HMAC-SHA1. Each entry of an archive has its own salt, so this
    // runs once per entry: 2,000 SHA-1 blocks for every 20 bytes of keys.
    // The states after the padded key's block are kept, and each round is
    // two calls of the block function on a block padded by hand, where
    // PKCS5_PBKDF2_HMAC copies (and allocates) contexts in every round.
    if (rounds < 1) return false;
    std::uint8_t key[SHA_CBLOCK] = {};
    if (password.size() > SHA_CBLOCK) SHA1(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), key);
    else std::memcpy(key, password.data(), password.size());
    std::uint8_t pad[SHA_CBLOCK];
    SHA_CTX inner, outer;
    for (std::size_t i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Transform(&inner, pad);
    for (std::size_t i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Transform(&outer, pad);
    inner.Nl = outer.Nl = SHA_CBLOCK * 8;  // the pad block, hashed by Transform, counts towards the length
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    // A 20-byte message after the pad block: 0x80, zeros, 84 * 8 bits.
    std::uint8_t block[SHA_CBLOCK] = {};
    block[SHA_DIGEST_LENGTH] = 0x80;
    block[SHA_CBLOCK - 2] = std::uint8_t(((SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8) >> 8);
    block[SHA_CBLOCK - 1] = std::uint8_t((SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8);
    for (std::uint32_t index = 1; outLen > 0; ++index) {
        std::uint8_t u[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
        const std::uint8_t count[4] = {std::uint8_t(index >> 24), std::uint8_t(index >> 16), std::uint8_t(index >> 8),
                                       std::uint8_t(index)};
        SHA_CTX c = inner;
        SHA1_Update(&c, salt, saltLen);
        SHA1_Update(&c, count, sizeof count);
        SHA1_Final(u, &c);
        c = outer;
        SHA1_Update(&c, u, sizeof u);
        SHA1_Final(u, &c);
        std::memcpy(t, u, sizeof t);
        for (int r = 1; r < rounds; ++r) {
            std::memcpy(block, u, sizeof u);
            c = inner;
            SHA1_Transform(&c, block);
            bigEndianDigest(c, block);
            c = outer;
            SHA1_Transform(&c, block);
            bigEndianDigest(c, u);
            for (std::size_t i = 0; i < sizeof t; ++i) t[i] ^= u[i];
        }
        std::size_t n = std::min(outLen, sizeof t);
        std::memcpy(out, t, n);
        out += n;
        outLen -= n;
        OPENSSL_cleanse(u, sizeof u);
        OPENSSL_cleanse(t, sizeof t);
        OPENSSL_cleanse(&c, sizeof c);
    }
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return true;
}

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
    if (!deriveKeys(password, salt, saltBytes(strength), kRounds, derived, derivedLen)) return;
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
            std::uint64_t low = s.counterLow, high = s.counterHigh;
            for (std::size_t b = 0; b < blocks; ++b) {
                storeLittleEndian(s.counters + b * kBlock, low);
                storeLittleEndian(s.counters + b * kBlock + 8, high);
                if (++low == 0) ++high;
            }
            s.counterLow = low;
            s.counterHigh = high;
            int outLen = 0;
            EVP_EncryptUpdate(s.aes, s.keystream + (kBatchBlocks - blocks) * kBlock, &outLen, s.counters,
                              int(blocks * kBlock));
            s.available = blocks * kBlock;
        }
        const std::uint8_t* ks = s.keystream + kBatchBlocks * kBlock - s.available;
        std::size_t n = std::min(size, s.available);
        // Eight bytes at a time (the keystream is a buffer of its own, so the
        // two never overlap).
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, data + i, 8);
            std::memcpy(&b, ks + i, 8);
            a ^= b;
            std::memcpy(data + i, &a, 8);
        }
        for (; i < n; ++i) data[i] ^= ks[i];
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
