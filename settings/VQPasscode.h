#pragma once
// The app lock's passcode as the settings row stores it: never the digits,
// but "pbkdf2_sha256:ITERATIONS:SALT:HASH" (PBKDF2-HMAC-SHA256, a fresh random
// 16-byte salt per passcode, salt and hash in hexadecimal), compared in
// constant time. A plain four-digit value left by an older store is accepted
// once and then stored hashed; any other value is logged and never matches.
#include <string>

class VQPasscode {
public:
    static constexpr int kIterations = 100000;
    static constexpr const char* kPrefix = "pbkdf2_sha256";

    // The stored form of a passcode (a new salt every call).
    static std::string hash(const std::string& digits);
    enum class Verdict { Match, Mismatch, LegacyMatch, Malformed };
    static Verdict verify(const std::string& digits, const std::string& stored);

    // The settings row: is a passcode set, does the typed code check out
    // (rehashing an older plain value), store a new one, turn the lock off.
    static bool isSet();
    static bool check(const std::string& digits);
    static void store(const std::string& digits);
    static void turnOff();
};
