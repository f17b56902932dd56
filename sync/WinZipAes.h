#pragma once
// WinZip AES entry encryption, as zip tools read and write it: a random salt,
// keys from PBKDF2-HMAC-SHA1 (1,000 rounds) over the password, AES in counter
// mode with a little-endian counter starting at 1, and the first 10 bytes of
// an HMAC-SHA1 over the encrypted data after it. The AES runs through
// OpenSSL's EVP interface, so the processor's AES instructions are used.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace winzipaes {

constexpr std::size_t kAuthCodeBytes = 10;
constexpr std::size_t kVerifierBytes = 2;

// Key strength as the entry's extra field gives it: 1, 2 or 3 (AES-128/192/256).
std::size_t saltBytes(int strength);
std::size_t keyBytes(int strength);
bool validStrength(int strength);

// PBKDF2-HMAC-SHA1 of the password: `outLen` bytes into `out`.
bool deriveKeys(std::string_view password, const std::uint8_t* salt, std::size_t saltLen, int rounds,
                std::uint8_t* out, std::size_t outLen);

// A fresh random salt for `strength`.
std::vector<std::uint8_t> newSalt(int strength);

// One entry's cipher: encrypts or decrypts in place, chunk after chunk, and
// keeps the authentication code of the encrypted bytes.
class EntryCipher {
public:
    // Derives the keys; `verifier` receives the two password check bytes.
    EntryCipher(std::string_view password, int strength, const std::uint8_t* salt,
                std::array<std::uint8_t, kVerifierBytes>& verifier);
    ~EntryCipher();
    EntryCipher(const EntryCipher&) = delete;
    EntryCipher& operator=(const EntryCipher&) = delete;

    bool ok() const { return ok_; }
    // Plain bytes in, encrypted bytes out (the code is taken over the output).
    void encrypt(std::uint8_t* data, std::size_t size);
    // Encrypted bytes in (the code is taken over the input), plain bytes out.
    void decrypt(std::uint8_t* data, std::size_t size);
    // The first 10 bytes of the HMAC; call once, after the last chunk.
    std::array<std::uint8_t, kAuthCodeBytes> authCode();

private:
    void applyKeystream(std::uint8_t* data, std::size_t size);
    void mac(const std::uint8_t* data, std::size_t size);

    struct State;
    std::unique_ptr<State> s_;
    bool ok_ = false;
};

}  // namespace winzipaes
