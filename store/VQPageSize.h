#pragma once
// The six page sizes of exported PDFs, indexed 0 to 5: the settings row's
// `defaultPdfSize`, the share sheet's page style and the PDF builder all use
// this one table. Sizes are kept in whole millimetres; points are computed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct VQPageSize {
    const char* name;  // "A3", "A4", "B5", "Letter", "Legal", "BC"
    float widthMm;
    float heightMm;
    const char* titleKey;  // its title in the strings tables: "PdfSize_A4" = "A4(21.0 x 29.7cm)"
};

// A3, A4, B5, Letter, Legal (all portrait) and BC, the business card (landscape).
const std::array<VQPageSize, 6>& VQPageSizeTable();

// The row of an index, nothing outside 0-5.
std::optional<VQPageSize> VQPageSizeAt(std::int64_t index);

// Millimetres to points (mm x 72 / 25.4), worked in double precision and
// rounded back to float; no rounding to whole points (A4 is 595.28 x 841.89).
float mmchangetopt(float millimetres);

struct VQPageSizePoints {
    float width;
    float height;
};
// The page size of an index in points, nothing outside 0-5.
std::optional<VQPageSizePoints> VQPageSizeInPoints(std::int64_t index);

// "21.0 x 29.7cm": width and height in centimetres with one decimal.
std::string VQPageSizeCentimetreText(const VQPageSize& size);

// What the user reads for a size, in the app's language, wherever it shows:
// the whole title ("A4（21.0 x 29.7 厘米）", the settings row) and its two
// parts, the name and the measures in the brackets ("A4", "21.0 x 29.7 厘米",
// the share screen's chip). Both come from the one title of the tables.
std::string VQPageSizeTitle(const VQPageSize& size);
struct VQPageSizeTitleParts {
    std::string name, measures;
};
VQPageSizeTitleParts VQPageSizeTitlePartsOf(const VQPageSize& size);
// The size's name as the user reads it ("Business Card", "法律文书"): the chip,
// the share options line and any other place naming a size take this one.
std::string VQPageSizeDisplayName(const VQPageSize& size);
