#include "export/VQShareCell.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Layouts.h"
#include "shell/ui/VQColor.h"
#include "store/VQPageSize.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using uikit::Color;

namespace {

template <class T>
std::shared_ptr<T> outlet(const uikit::Layouts::Result& r, const char* name) {
    auto it = r.outlets.find(name);
    return it == r.outlets.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
}

}  // namespace

void registerShareCellClasses() {
    uikit::Layouts::registerClass("VQShareCell", [](const foundation::Value&) -> uikit::ViewPtr {
        return std::make_shared<VQShareCell>();
    });
    uikit::Layouts::registerClass("VQPageStyleCell", [](const foundation::Value&) -> uikit::ViewPtr {
        return std::make_shared<VQPageStyleCell>();
    });
}

std::shared_ptr<VQShareCell> VQShareCell::make(const std::string& layout) {
    registerShareCellClasses();
    auto r = uikit::Layouts::load(layout);
    if (!r) return nullptr;
    auto cell = std::dynamic_pointer_cast<VQShareCell>(r->root);
    if (!cell) return nullptr;
    cell->imageView = outlet<uikit::ImageView>(*r, "imageView");
    cell->selectImageView = outlet<uikit::ImageView>(*r, "selectImageView");
    cell->bgImageView = outlet<uikit::ImageView>(*r, "bgImageView");
    cell->starImageView = outlet<uikit::ImageView>(*r, "starImageView");
    cell->nameLbl = outlet<uikit::Label>(*r, "nameLbl");
    if (!cell->imageView || !cell->selectImageView) return nullptr;
    return cell;
}

void VQShareCell::setObject(const std::shared_ptr<coredata::ManagedObject>& item) {
    imageView->setBackgroundColor(Color::clear());
    if (starImageView) starImageView->setHidden(true);
    auto& layer = imageView->layer();
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) {
        if (starImageView) starImageView->setHidden(!doc->isStar());
        imageView->setContentMode(uikit::ContentMode::ScaleAspectFill);
        imageView->setImage(uikit::Image::fromCoreImage(doc->docImage()));
        if (nameLbl) {
            nameLbl->setHidden(false);
            nameLbl->setUserText(doc->name());
        }
        const size_t pages = doc->files().size();
        if (pages >= 1) {
            layer.cornerRadius = 4;
            layer.borderWidth = 0.6;
            layer.borderColor = Color::rgb255(194, 194, 194);
        }
        if (bgImageView) bgImageView->setHidden(pages < 2);
    } else if (auto page = std::dynamic_pointer_cast<VqFile>(item)) {
        imageView->setContentMode(uikit::ContentMode::ScaleAspectFill);
        imageView->setImage(uikit::Image::fromCoreImage(page->fileImage()));
        if (nameLbl) nameLbl->setHidden(true);
        if (bgImageView) bgImageView->setHidden(true);
    } else if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) {
        const bool full = !folder->sub_folder().empty() || !folder->folder_doc().empty();
        imageView->setImage(uikit::Image::named(full ? "folder_normal" : "folder_nothing"));
        imageView->setContentMode(uikit::ContentMode::ScaleAspectFit);
        imageView->setBackgroundColor(Color::rgb255(247, 249, 250));
        if (nameLbl) {
            nameLbl->setHidden(false);
            nameLbl->setUserText(folder->name());
        }
        if (bgImageView) bgImageView->setHidden(true);
        layer.cornerRadius = 4;
        layer.borderWidth = 0.6;
        layer.borderColor = Color::clear();
    }
}

void VQShareCell::setTicked(bool ticked) {
    ticked_ = ticked;
    selectImageView->setImage(uikit::Image::named(ticked ? "page_checkbox_seleted" : "page_checkbox"));
}

std::shared_ptr<VQPageStyleCell> VQPageStyleCell::make() {
    registerShareCellClasses();
    auto r = uikit::Layouts::load("VQPageStyleCell");
    if (!r) return nullptr;
    auto cell = std::dynamic_pointer_cast<VQPageStyleCell>(r->root);
    if (!cell) return nullptr;
    cell->bgView = outlet<uikit::View>(*r, "bgView");
    cell->nameLbl = outlet<uikit::Label>(*r, "nameLbl");
    cell->sizeLbl = outlet<uikit::Label>(*r, "sizeLbl");
    if (!cell->bgView || !cell->nameLbl || !cell->sizeLbl) return nullptr;
    // layoutSubviews places the two texts by what they need.
    cell->nameLbl->removeAllConstraints();
    cell->sizeLbl->removeAllConstraints();
    return cell;
}

void VQPageStyleCell::setPageStyle(std::uint64_t index) {
    const auto& size = VQPageSizeTable()[index < 6 ? index : 1];
    nameLbl->setText(VQPageSizeDisplayName(size));
    sizeLbl->setText(VQPageSizeTitlePartsOf(size).measures);
    accessibilityIdentifier = std::string("chip_") + size.name;
}

namespace {

// Inside the chip: the texts start 12 from its sides, a name and its
// measures side by side keep 6 apart, and the lines keep 4 from the border
// above and below.
constexpr double kChipPadding = 12, kChipGap = 6, kChipMargin = 4, kChipBorder = 1;

struct ChipLines {
    bool sideBySide;
    uikit::Font name, measures;
    double nameHeight, measuresHeight;  // the tallest line of any size's name and measures
    double height() const {
        return (sideBySide ? std::max(nameHeight, measuresHeight) : nameHeight + measuresHeight) +
               2 * (kChipBorder + kChipMargin);
    }
};

// How the six sizes' names and measures are set in a chip this wide: side
// by side in the layout's fonts when every pair fits, else the name over
// the measures in smaller fonts; with the heights their lines take in the
// app's language.
ChipLines chipLines(double width, const uikit::Font& nameFont, const uikit::Font& measuresFont) {
    ChipLines lines{true, nameFont, measuresFont, 0, 0};
    for (const auto& size : VQPageSizeTable()) {
        const auto title = VQPageSizeTitlePartsOf(size);
        const double need = uikit::boundingRect(title.name, nameFont, {0, 0}, 1).width + kChipGap +
                            uikit::boundingRect(title.measures, measuresFont, {0, 0}, 1).width;
        if (need > width - 2 * kChipPadding) lines.sideBySide = false;
    }
    if (!lines.sideBySide) {
        lines.name.size -= 1;
        lines.measures.size -= 2;
    }
    for (const auto& size : VQPageSizeTable()) {
        const auto title = VQPageSizeTitlePartsOf(size);
        lines.nameHeight = std::max(lines.nameHeight, uikit::boundingRect(title.name, lines.name, {0, 0}, 1).height);
        lines.measuresHeight =
            std::max(lines.measuresHeight, uikit::boundingRect(title.measures, lines.measures, {0, 0}, 1).height);
    }
    lines.nameHeight = std::ceil(lines.nameHeight);
    lines.measuresHeight = std::ceil(lines.measuresHeight);
    return lines;
}

// The fonts of the chip's layout, name and measures.
const std::pair<uikit::Font, uikit::Font>& layoutFonts() {
    static const auto fonts = [] {
        auto chip = VQPageStyleCell::make();
        return chip ? std::pair{chip->nameLbl->font(), chip->sizeLbl->font()}
                    : std::pair{uikit::Font::systemWeight(14, 600), uikit::Font::system(12)};
    }();
    return fonts;
}

}  // namespace

double VQPageStyleCell::heightFor(double width, double least) {
    const auto& [nameFont, measuresFont] = layoutFonts();
    return std::max(least, std::ceil(chipLines(width, nameFont, measuresFont).height()));
}

void VQPageStyleCell::layoutSubviews() {
    uikit::CollectionViewCell::layoutSubviews();
    if (!sideBySideFonts_) sideBySideFonts_ = std::pair{nameLbl->font(), sizeLbl->font()};
    const auto& [nameFont, measuresFont] = *sideBySideFonts_;
    bgView->layoutIfNeeded();
    const uikit::Rect b = bgView->bounds();
    const ChipLines lines = chipLines(b.width(), nameFont, measuresFont);
    nameLbl->setFont(lines.name);
    sizeLbl->setFont(lines.measures);
    nameLbl->textAlignment = uikit::TextAlignment::Left;
    const double width = b.width() - 2 * kChipPadding;
    if (lines.sideBySide) {
        nameLbl->setFrame({kChipPadding, 0, width, b.height()});
        sizeLbl->setFrame({kChipPadding, 0, width, b.height()});
        sizeLbl->textAlignment = uikit::TextAlignment::Right;
        return;
    }
    const double top = std::max(0.0, (b.height() - lines.nameHeight - lines.measuresHeight) / 2);
    nameLbl->setFrame({kChipPadding, top, width, lines.nameHeight});
    sizeLbl->setFrame({kChipPadding, top + lines.nameHeight, width, lines.measuresHeight});
    sizeLbl->textAlignment = uikit::TextAlignment::Left;
}

void VQPageStyleCell::setChosen(bool chosen) {
    chosen_ = chosen;
    bgView->layer().cornerRadius = 8;
    bgView->layer().borderWidth = 1;
    if (chosen) {
        bgView->setBackgroundColor(VQColor::VQMainColor());
        nameLbl->setTextColor(Color::white());
        sizeLbl->setTextColor(Color::white());
        bgView->layer().borderColor = Color::clear();
    } else {
        bgView->setBackgroundColor(Color::clear());
        nameLbl->setTextColor(Color::black());
        sizeLbl->setTextColor(Color::black().withAlpha(0.5));
        bgView->layer().borderColor = Color::rgb255(69, 69, 69).withAlpha(0.5);
    }
}
