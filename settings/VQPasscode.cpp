/*
 * Hashes, checks and stores the app lock's passcode. verify only compares: it takes the typed
 * digits and the stored text and returns a verdict without touching the settings row. check runs
 * it on the row and is the one that acts on the verdict, replacing a plain value by its hash.
 * store and turnOff change the row and then save it through DataManager.
 */
#include "settings/VQPasscode.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <vector>

#include "platform/foundation/Log.h"
#include "store/DataManager.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string hex(const std::vector<unsigned char>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Gives false for an odd length or a character that is not hexadecimal; out may then hold a
// partial result. "1f" gives 1 * 16 + 15 = 31, and upper case is read too.
bool unhex(const std::string& s, std::vector<unsigned char>& out) {
    if (s.size() % 2) return false;
    out.clear();
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = value(s[i]), lo = value(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// An empty vector stands for failure, so callers test the size before they use the bytes.
std::vector<unsigned char> derive(const std::string& digits, const std::vector<unsigned char>& salt, int iterations,
                                  size_t length) {
    std::vector<unsigned char> out(length);
    if (PKCS5_PBKDF2_HMAC(digits.data(), int(digits.size()), salt.data(), int(salt.size()), iterations, EVP_sha256(),
                          int(out.size()), out.data()) != 1)
        out.clear();
    return out;
}

bool isPlainFourDigits(const std::string& s) {
    if (s.size() != 4) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Keeps empty parts, so "a::b" gives three and a trailing colon adds an empty one; verify can
// therefore insist on exactly four.
std::vector<std::string> splitColons(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        auto p = s.find(':', start);
        parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

}  // namespace

std::string VQPasscode::hash(const std::string& digits) {
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), int(salt.size())) != 1) return "";
    auto derived = derive(digits, salt, kIterations, kHashBytes);
    if (derived.empty()) return "";
    // The iteration count travels with the value, so after a change of kIterations older hashes
    // are still verified with the count they were made with.
    return std::string(kPrefix) + ":" + std::to_string(kIterations) + ":" + hex(salt) + ":" + hex(derived);
}

VQPasscode::Verdict VQPasscode::verify(const std::string& digits, const std::string& stored) {
    if (isPlainFourDigits(stored)) {
        // The length is compared first because CRYPTO_memcmp reads stored.size() bytes from both
        // buffers.
        bool same = digits.size() == stored.size() && CRYPTO_memcmp(digits.data(), stored.data(), stored.size()) == 0;
        return same ? Verdict::LegacyMatch : Verdict::Mismatch;
    }
    auto parts = splitColons(stored);
    if (parts.size() != 4 || parts[0] != kPrefix) return Verdict::Malformed;
    char* end = nullptr;
    long iterations = std::strtol(parts[1].c_str(), &end, 10);
    // *end rejects text after the number, such as "1000x". The bounds keep the later cast to int
    // exact and limit the work of one check.
    if (parts[1].empty() || *end || iterations < 1000 || iterations > 10000000) return Verdict::Malformed;
    std::vector<unsigned char> salt, expected;
    if (!unhex(parts[2], salt) || !unhex(parts[3], expected) || salt.size() < kSaltBytes || expected.size() < 16 ||
        expected.size() > 64)
        return Verdict::Malformed;
    // Deriving as many bytes as the stored hash has makes the comparison below one of equal
    // lengths.
    auto derived = derive(digits, salt, int(iterations), expected.size());
    if (derived.size() != expected.size()) return Verdict::Malformed;
    return CRYPTO_memcmp(derived.data(), expected.data(), expected.size()) == 0 ? Verdict::Match : Verdict::Mismatch;
}

bool VQPasscode::isSet() {
    auto setting = VQUserClass::Setting();
    return setting && !setting->passcode().empty();
}

bool VQPasscode::check(const std::string& digits) {
    auto setting = VQUserClass::Setting();
    if (!setting || setting->passcode().empty()) return false;
    switch (verify(digits, setting->passcode())) {
        case Verdict::Match: return true;
        case Verdict::Mismatch: return false;
        case Verdict::LegacyMatch:
            // An older store kept the digits; from now on only the hash.
            setting->setPasscode(hash(digits));
            DataManager::shareInstance()->save();
            return true;
        case Verdict::Malformed:
            foundation::Log("The stored passcode is not in a known form");
            return false;
    }
    return false;
}

void VQPasscode::store(const std::string& digits) {
    auto setting = VQUserClass::Setting();
    if (!setting) return;
    setting->setPasscode(hash(digits));
    DataManager::shareInstance()->save();
}

void VQPasscode::turnOff() {
    auto setting = VQUserClass::Setting();
    if (!setting) return;
    setting->setPasscode("");
    // Without a passcode the security page hides the biometric switch, so its value is cleared
    // here as well.
    setting->setFaceIDLock(false);
    DataManager::shareInstance()->save();
}
