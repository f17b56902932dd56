/*
 * Appending and reading go through shifts rather than memory copies, so the bytes come out the
 * same on any host; the put functions grow a string, while the get functions read from a raw
 * pointer and check no length.
 */
#pragma once
// Byte layout of zip records shared by the archive writer and reader:
// little-endian fields, record signatures, and the extra fields we use
// (ZIP64 sizes and offsets, WinZip AES).
#include <cstdint>
#include <string>

namespace zipformat {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint32_t kZip64EndOfCentral = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;

constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint16_t kExtraAes = 0x9901;

constexpr std::uint16_t kMethodStore = 0;
constexpr std::uint16_t kMethodDeflate = 8;
// Stands in the header's method field of an AES entry; the real method, store or deflate, is in
// the AES extra field.
constexpr std::uint16_t kMethodAes = 99;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

constexpr std::uint16_t kAesVendorAe1 = 1;
constexpr std::uint16_t kAesVendorAe2 = 2;

// A field holding this maximum sends the reader to the ZIP64 record, so a real value equal to it
// needs ZIP64 too.
constexpr std::uint32_t kMax32 = 0xffffffffu;
constexpr std::uint16_t kMax16 = 0xffffu;

// Fixed parts only: names, extra fields and comments come on top.
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndOfCentralBytes = 22;
constexpr std::size_t kZip64EndOfCentralBytes = 56;
constexpr std::size_t kZip64LocatorBytes = 20;

inline void put16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
// Lowest byte first: kLocalHeader goes out as 50 4b 03 04.
inline void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
inline void put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
inline std::uint16_t get16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before shifting, since p[3] << 24 as int would overflow from 0x80 up.
inline std::uint32_t get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t get64(const unsigned char* p) { return std::uint64_t(get32(p)) | (std::uint64_t(get32(p + 4)) << 32); }

}  // namespace zipformat
