/*
 * Works out which share buttons may be used and builds the sheet's text lines. Nothing is stored
 * between calls: the button rules depend on their input alone, while the text functions also read
 * the app's language through the localization store. shareOptionsLine gets its last part from
 * shareSizeStyleTitle, so the line and the size rows use the same names.
 */
#include "export/VQShareRules.h"

#include <vector>

#include "store/Localization.h"
#include "store/VQPageSize.h"
#include "store/VQPublic.h"

ShareButtonStates shareButtonRules(const ShareRuleInput& in) {
    ShareButtonStates s;
    const int ticked = in.pages + in.docs + in.folders;
    if (ticked == 0) {
        s.email = s.print = s.fax = s.more = s.save = false;
        s.send = false;
    } else if (in.zipOn) {
        s.more = s.email = true;
        s.save = s.fax = s.print = false;
        s.send = true;
    } else {
        if (ticked > 1 && !in.isPage && in.systemMajorVersion < 15) s.print = false;
        if (in.format == 0) s.save = false;
        s.send = true;
    }
    // Comes after the three-way choice so that a ticked folder overrides its result: fax goes off
    // and the zip switch is locked on, whichever branch ran.
    if (in.folders > 0) {
        s.fax = false;
        s.zipForcedOn = true;
        s.zipEnabled = false;
        if (!in.isEmail) s.print = false;
    }
    return s;
}

std::string shareSummary(int pages, int docs, int folders) {
    std::vector<std::string> parts;
    if (pages > 0) parts.push_back(localizedCountText("count_page", std::to_string(pages)));
    if (docs > 0) parts.push_back(localizedCountText("count_doc", std::to_string(docs)));
    if (folders > 0) parts.push_back(localizedCountText("count_folder", std::to_string(folders)));
    const std::string joiner = VQPublic::appLanguage() == 1 ? " \u548c " : " & ";
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? joiner : "") + parts[i];
    return out;
}

std::string shareSizeStyleTitle(std::uint64_t sizeStyle) {
    static const char* kSizes[] = {"title_Original", "title_Medium", "title_Small"};
    return localizedText(kSizes[sizeStyle < 3 ? sizeStyle : 0]);
}

std::string shareOptionsLine(std::uint64_t format, std::uint64_t pageStyle, std::uint64_t sizeStyle) {
    const std::string size = shareSizeStyleTitle(sizeStyle);
    if (format == 1) return "JPEG/" + size;
    // An index without a page size falls back to the table's second entry, index 1.
    const auto page = VQPageSizeAt(static_cast<std::int64_t>(pageStyle)).value_or(VQPageSizeTable()[1]);
    return "PDF/" + VQPageSizeDisplayName(page) + "/" + size;
}
