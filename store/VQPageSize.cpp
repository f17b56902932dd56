/*
 * Holds the fixed table of page sizes and derives from a row its size in points, its centimetre
 * text and its localized title. Lookups by index go through VQPageSizeAt(), whose empty result
 * VQPageSizeInPoints() hands on. The display name and the measures are both cut out of the one
 * title.
 */
#include "store/VQPageSize.h"

#include <cstdio>
#include <cstring>

#include "store/Localization.h"

const std::array<VQPageSize, 6>& VQPageSizeTable() {
    // A row's position is its index, so moving a row changes what an index kept in the settings
    // selects.
    static const std::array<VQPageSize, 6> table = {{
        {"A3", 297.0f, 420.0f, "PdfSize_A3"},
        {"A4", 210.0f, 297.0f, "PdfSize_A4"},
        {"B5", 176.0f, 250.0f, "PdfSize_B5"},
        {"Letter", 216.0f, 279.0f, "PdfSize_Letter"},
        {"Legal", 216.0f, 356.0f, "PdfSize_Legal"},
        {"BC", 85.0f, 55.0f, "PdfSize_BusinessCard"},
    }};
    return table;
}

std::optional<VQPageSize> VQPageSizeAt(std::int64_t index) {
    const auto& table = VQPageSizeTable();
    if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return std::nullopt;
    return table[static_cast<size_t>(index)];
}

// The divisor is 25.4 / 72, the millimetres in one point: 85 mm gives about 240.94.
float mmchangetopt(float millimetres) { return static_cast<float>(static_cast<double>(millimetres) / 0.35277777777777775); }

std::optional<VQPageSizePoints> VQPageSizeInPoints(std::int64_t index) {
    auto row = VQPageSizeAt(index);
    if (!row) return std::nullopt;
    return VQPageSizePoints{mmchangetopt(row->widthMm), mmchangetopt(row->heightMm)};
}

std::string VQPageSizeCentimetreText(const VQPageSize& size) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f x %.1fcm", size.widthMm / 10.0, size.heightMm / 10.0);
    return text;
}

std::string VQPageSizeTitle(const VQPageSize& size) { return localizedText(size.titleKey); }

VQPageSizeTitleParts VQPageSizeTitlePartsOf(const VQPageSize& size) {
    const std::string title = VQPageSizeTitle(size);
    // The measures stand in brackets, ASCII or full-width, after the name.
    size_t open = title.find('(');
    size_t openLength = 1;
    // The earlier bracket wins. With no ASCII one, open is npos, which is larger than any position
    // found. The full-width bracket takes three bytes in UTF-8, hence the length.
    if (const size_t wide = title.find("\xEF\xBC\x88"); wide != std::string::npos && wide < open) open = wide, openLength = 3;
    // A title without brackets is all name, and the measures are worked out from the millimetres.
    if (open == std::string::npos) return {title, VQPageSizeCentimetreText(size)};
    std::string measures = title.substr(open + openLength);
    for (const char* close : {")", "\xEF\xBC\x89"})
        if (measures.size() >= std::strlen(close) && measures.ends_with(close)) measures.resize(measures.size() - std::strlen(close));
    std::string name = title.substr(0, open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return {name, measures};
}

std::string VQPageSizeDisplayName(const VQPageSize& size) { return VQPageSizeTitlePartsOf(size).name; }
