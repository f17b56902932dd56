/*
 * Builds a page cell's views once, then changes only their look, mark and frames. The constructor
 * nests the picture, mark, mask and button in the card and ends with the unselected look;
 * setIsSelect and setVqFile then update those same views independently of each other. Frames come
 * solely from layoutSubviews, which reads the cell's bounds and the number's current text.
 */
#include "library/lists/VQDocSelectCell.h"

#include <algorithm>

#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/VqFile.h"

using namespace uikit;

VQDocSelectCell::VQDocSelectCell() {
    reuseIdentifier = kReuseIdentifier;
    bgView = std::make_shared<View>();
    bgView->setBackgroundColor(Color::white());
    imageView = std::make_shared<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setBackgroundColor(Color::white());
    maskView = std::make_shared<View>();
    maskView->setBackgroundColor(Color::clear());
    maskView->setUserInteractionEnabled(false);
    OCRCornerImage = std::make_shared<ImageView>();
    OCRCornerImage->setImage(Image::named("doc_ocr_corner"));
    OCRCornerImage->setHidden(true);
    selectBtn = std::make_shared<Button>(ButtonType::Custom);
    selectBtn->setImage(Image::named("select_normal"));
    selectBtn->setImage(Image::named("select_selected"), ControlStateSelected);
    selectBtn->setUserInteractionEnabled(false);  // the cell's tap chooses the page
    countLbl = std::make_shared<Label>();
    countLbl->setFont(Font::system(12));
    countLbl->textAlignment = TextAlignment::Center;
    // Adding order sets the stacking: the mask tints the picture and the corner mark, while the
    // button, added later, stays above the tint. The number hangs off the content view because the
    // card clips its children and the number lies below it.
    contentView()->addSubview(bgView);
    bgView->addSubview(imageView);
    bgView->addSubview(OCRCornerImage);
    bgView->addSubview(maskView);
    bgView->addSubview(selectBtn);
    contentView()->addSubview(countLbl);
    // Must come last, as it dereferences the card, mask and number views.
    setIsSelect(false);
}

void VQDocSelectCell::setIsSelect(bool on) {
    isSelect_ = on;
    auto& bg = bgView->layer();
    bg.cornerRadius = 0;
    bgView->setClipsToBounds(true);
    bg.borderWidth = 1;
    bg.borderColor = Color::clear();
    auto& mask = maskView->layer();
    mask.cornerRadius = 0;
    maskView->setClipsToBounds(true);
    mask.borderWidth = 3;
    // Both branches set each colour, so a reused cell keeps none from its previous state.
    if (on) {
        mask.borderColor = VQColor::VQMainColor();
        maskView->setBackgroundColor(Color::black().withAlpha(0.1));
        countLbl->setBackgroundColor(VQColor::VQMainColor());
        countLbl->setTextColor(Color::white());
        countLbl->layer().cornerRadius = 2;
        countLbl->setClipsToBounds(true);
    } else {
        mask.borderColor = Color::clear();
        maskView->setBackgroundColor(Color::clear());
        countLbl->setBackgroundColor(Color::clear());
        countLbl->setTextColor(Color::black());
    }
    VQView::shadow(*bgView, Color::black().withAlpha(0.1), 1, 4, {0, 0}, 0);
}

void VQDocSelectCell::setVqFile(const std::shared_ptr<VqFile>& file) {
    vqFile_ = file;
    // A null page hides the mark too.
    OCRCornerImage->setHidden(!file || file->fileOther1().empty());
}

void VQDocSelectCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // Reserves 20 points under the card for the number; a height of 160 gives a card of 140, and
    // heights below 20 give zero, not a negative size.
    const double cardH = std::max(0.0, h - 20);
    bgView->setFrame({0, 0, w, cardH});
    imageView->setFrame({0, 0, w, cardH});
    maskView->setFrame({0, 0, w, cardH});
    OCRCornerImage->setFrame({std::max(0.0, w - 24), 0, 24, 24});
    selectBtn->setFrame({std::max(0.0, w - 30), std::max(0.0, cardH - 30), 24, 24});
    // The number sits in a badge just wide enough for it, below the card.
    const double lw = std::max(20.0, 8.0 * double(countLbl->text().size()) + 8);
    // Two characters give 8 * 2 + 8 = 24 points, while one gives 16 and is raised to 20. The width
    // follows the text at layout time, so a later text change needs another layout.
    countLbl->setFrame({(w - lw) / 2, cardH + 2, lw, 16});
}
