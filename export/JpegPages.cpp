/*
 * Numbers the pages of an export by their slot in the list and builds their file names.
 */
#include "export/JpegPages.h"

#include <algorithm>

#include "export/ExportNames.h"
#include "store/VqFile.h"

std::string jpegPagePlace(std::size_t place, std::size_t count) {
    // With 1200 pages the width is 4, so place 7 becomes "0007".
    const std::size_t width = std::max<std::size_t>(3, std::to_string(count).size());
    std::string digits = std::to_string(place);
    return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

std::vector<JpegPage> jpegPages(const std::vector<std::shared_ptr<VqFile>>& pages) {
    std::vector<JpegPage> out;
    out.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // An empty slot still uses up its number: a list of page, null, page gives "001" and
        // "003".
        if (!pages[i]) continue;
        auto place = jpegPagePlace(i + 1, pages.size());
        out.push_back({pages[i], place, place + "_" + exportfiles::safeFileName(pages[i]->name())});
    }
    return out;
}
