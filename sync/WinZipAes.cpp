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
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// PBKDF2's rounds with the processor's SHA-1 instructions, four output
// blocks at a time. Each round of a block waits on the round before, and one
// SHA-1 block on these instructions is a chain of dependent steps, so a
// single block leaves most of the unit idle; four independent blocks
// interleaved fill it. The state words stay in registers in the order the
// instructions keep them (a, b, c, d from the top lane down; e in the top
// lane of its own register), which is also the order of the next round's
// message: the 20-byte digest is the first five words of the block.
namespace shani {

bool available() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_SHA) != 0;
}

constexpr int kLanes = 4;

struct Lanes {
    __m128i abcd[kLanes];
    __m128i e[kLanes];
};

// One group of four rounds (G of 0..19) over every lane. m[l][i] are the
// lane's four message registers; e0/e1 alternate as in the usual sequence.
template <int G>
__attribute__((target("sha,sse4.1,ssse3"))) inline void group(__m128i (&abcd)[kLanes], __m128i (&e0)[kLanes],
                                                               __m128i (&e1)[kLanes], __m128i (&m)[kLanes][4]) {
    for (int l = 0; l < kLanes; ++l) {
        __m128i& in = (G % 2 == 0) ? e0[l] : e1[l];
        __m128i& next = (G % 2 == 0) ? e1[l] : e0[l];
        const __m128i w = m[l][G % 4];
        if constexpr (G == 0) in = _mm_add_epi32(in, w);
        else in = _mm_sha1nexte_epu32(in, w);
        next = abcd[l];
        if constexpr (G >= 3 && G <= 18) m[l][(G + 1) % 4] = _mm_sha1msg2_epu32(m[l][(G + 1) % 4], w);
        abcd[l] = _mm_sha1rnds4_epu32(abcd[l], in, G / 5);
        if constexpr (G >= 1 && G <= 16) m[l][(G + 3) % 4] = _mm_sha1msg1_epu32(m[l][(G + 3) % 4], w);
        if constexpr (G >= 2 && G <= 17) m[l][(G + 2) % 4] = _mm_xor_si128(m[l][(G + 2) % 4], w);
    }
}

template <int... G>
__attribute__((target("sha,sse4.1,ssse3"))) inline void allGroups(__m128i (&abcd)[kLanes], __m128i (&e0)[kLanes],
                                                                   __m128i (&e1)[kLanes], __m128i (&m)[kLanes][4],
                                                                   std::integer_sequence<int, G...>) {
    (group<G>(abcd, e0, e1, m), ...);
}

// SHA-1's block function from `from` over one 20-byte message per lane (the
// digest words in `digest`), padded as the last block of a 84-byte message.
__attribute__((target("sha,sse4.1,ssse3"))) inline void compressDigests(const Lanes& from, const Lanes& digest,
                                                                        Lanes& to) {
    __m128i abcd[kLanes], e0[kLanes], e1[kLanes], m[kLanes][4];
    const __m128i pad = _mm_set_epi32(0, int(0x80000000u), 0, 0);
    const __m128i length = _mm_set_epi32(0, 0, 0, (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8);
    for (int l = 0; l < kLanes; ++l) {
        abcd[l] = from.abcd[l];
        e0[l] = from.e[l];
        e1[l] = _mm_setzero_si128();
        m[l][0] = digest.abcd[l];
        m[l][1] = _mm_or_si128(digest.e[l], pad);
        m[l][2] = _mm_setzero_si128();
        m[l][3] = length;
    }
    allGroups(abcd, e0, e1, m, std::make_integer_sequence<int, 20>{});
    // After the last (odd) group e0 holds the state's e, to be rotated in.
    for (int l = 0; l < kLanes; ++l) {
        to.e[l] = _mm_sha1nexte_epu32(e0[l], from.e[l]);
        to.abcd[l] = _mm_add_epi32(abcd[l], from.abcd[l]);
    }
}

Lanes fromState(const SHA_CTX& c) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
        s.abcd[l] = _mm_set_epi32(int(c.h0), int(c.h1), int(c.h2), int(c.h3));
        s.e[l] = _mm_set_epi32(int(c.h4), 0, 0, 0);
    }
    return s;
}

// Rounds 2..`rounds` of four PBKDF2 blocks whose first round gave `u`
// (big-endian digests); `t` holds the first round's digests and receives the
// XOR of all rounds.
__attribute__((target("sha,sse4.1,ssse3"))) void rounds(const SHA_CTX& innerPad, const SHA_CTX& outerPad,
                                                        const std::uint8_t (*u)[SHA_DIGEST_LENGTH],
                                                        std::uint8_t (*t)[SHA_DIGEST_LENGTH], int count) {
    const Lanes inner = fromState(innerPad), outer = fromState(outerPad);
    Lanes d;
    auto word = [](const std::uint8_t* p) {
        return int(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
    };
    for (int l = 0; l < kLanes; ++l) {
        d.abcd[l] = _mm_set_epi32(word(u[l]), word(u[l] + 4), word(u[l] + 8), word(u[l] + 12));
        d.e[l] = _mm_set_epi32(word(u[l] + 16), 0, 0, 0);
    }
    Lanes x = d;
    for (int r = 1; r < count; ++r) {
        Lanes h;
        compressDigests(inner, d, h);
        compressDigests(outer, h, d);
        for (int l = 0; l < kLanes; ++l) {
            x.abcd[l] = _mm_xor_si128(x.abcd[l], d.abcd[l]);
            x.e[l] = _mm_xor_si128(x.e[l], d.e[l]);
        }
    }
    for (int l = 0; l < kLanes; ++l) {
        alignas(16) std::uint32_t w[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), x.abcd[l]);
        _mm_store_si128(reinterpret_cast<__m128i*>(w + 4), x.e[l]);
        const std::uint32_t words[5] = {w[3], w[2], w[1], w[0], w[7]};
        for (int i = 0; i < 5; ++i)
            for (int b = 0; b < 4; ++b) t[l][4 * i + b] = std::uint8_t(words[i] >> (24 - 8 * b));
        OPENSSL_cleanse(w, sizeof w);
    }
    OPENSSL_cleanse(&d, sizeof d);
    OPENSSL_cleanse(&x, sizeof x);
}

}  // namespace shani
#endif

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
    // The first round of a block: HMAC over the salt and the block's index.
    auto firstRound = [&](std::uint32_t index, std::uint8_t* u) {
        const std::uint8_t count[4] = {std::uint8_t(index >> 24), std::uint8_t(index >> 16), std::uint8_t(index >> 8),
                                       std::uint8_t(index)};
        SHA_CTX c = inner;
        SHA1_Update(&c, salt, saltLen);
        SHA1_Update(&c, count, sizeof count);
        SHA1_Final(u, &c);
        c = outer;
        SHA1_Update(&c, u, SHA_DIGEST_LENGTH);
        SHA1_Final(u, &c);
        OPENSSL_cleanse(&c, sizeof c);
    };
    std::uint32_t index = 1;
#if defined(__x86_64__)
    static const bool fast = shani::available();
    while (fast && outLen > 0) {
        std::uint8_t u[shani::kLanes][SHA_DIGEST_LENGTH], t[shani::kLanes][SHA_DIGEST_LENGTH];
        for (int l = 0; l < shani::kLanes; ++l) firstRound(index + std::uint32_t(l), u[l]);
        shani::rounds(inner, outer, u, t, rounds);
        for (int l = 0; l < shani::kLanes && outLen > 0; ++l) {
            std::size_t n = std::min(outLen, std::size_t(SHA_DIGEST_LENGTH));
            std::memcpy(out, t[l], n);
            out += n;
            outLen -= n;
        }
        index += shani::kLanes;
        OPENSSL_cleanse(u, sizeof u);
        OPENSSL_cleanse(t, sizeof t);
    }
#endif
    for (; outLen > 0; ++index) {
        std::uint8_t u[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
        firstRound(index, u);
        SHA_CTX c = inner;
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
