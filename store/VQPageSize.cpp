#include "store/VQPageSize.h"

#include <cstdio>

const std::array<VQPageSize, 6>& VQPageSizeTable() {
    static const std::array<VQPageSize, 6> table = {{
        {"A3", 297.0f, 420.0f},
        {"A4", 210.0f, 297.0f},
        {"B5", 176.0f, 250.0f},
        {"Letter", 216.0f, 279.0f},
        {"Legal", 216.0f, 356.0f},
        {"BC", 85.0f, 55.0f},
    }};
    return table;
}

std::optional<VQPageSize> VQPageSizeAt(std::int64_t index) {
    const auto& table = VQPageSizeTable();
    if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return std::nullopt;
    return table[static_cast<size_t>(index)];
}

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
