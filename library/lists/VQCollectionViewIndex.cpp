/*
 * Draws a column of titles as text layers and turns a touch on it into a row for the delegate.
 * Both setters clear laidOut_ and build at once; layoutSubviews calls the same build, which does
 * nothing while the flag stands. A touch or drag goes through report, which asks rowAt for the
 * row. Drawing and hit testing share letterHeight_, so they agree on where a row lies.
 */
#include "library/lists/VQCollectionViewIndex.h"

#include <cmath>

#include "platform/uikit/Device.h"

using namespace uikit;

VQCollectionViewIndex::VQCollectionViewIndex(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clear());
}

void VQCollectionViewIndex::setTitleIndexes(std::vector<std::string> titles) {
    titleIndexes_ = std::move(titles);
    laidOut_ = false;
    build();
}

void VQCollectionViewIndex::setCollectionDelegate(std::weak_ptr<VQCollectionViewIndexDelegate> delegate) {
    delegate_ = std::move(delegate);
    laidOut_ = false;
    build();
}

void VQCollectionViewIndex::layoutSubviews() {
    View::layoutSubviews();
    build();
}

void VQCollectionViewIndex::build() {
    if (laidOut_) return;
    layer().removeAllSublayers();
    double w = bounds().width(), h = bounds().height();
    outline_ = std::make_shared<ShapeLayer>();
    outline_->frame = {0, 0, w, h};
    outline_->lineWidth = 1;
    outline_->strokeColor = Color::black();
    outline_->fillColor = Color::black();
    Path path;
    path.moveTo({0, 0});
    path.lineTo({0, h});
    letterHeight_ = kLetterHeight;
    for (size_t i = 0; i < titleIndexes_.size(); ++i) {
        auto text = std::make_shared<TextLayer>();
        text->font = Font::named("ArialMT", 12);
        text->frame = {0, letterHeight_ * double(i), w, letterHeight_};
        text->alignmentMode = TextAlignment::Center;
        text->contentsScale = DeviceProfile::current().scale;
        text->foregroundColor = Color::rgb255(0, 132, 255);
        text->string = titleIndexes_[i];
        layer().addSublayer(text);
        path.moveTo({0, letterHeight_ * double(i)});
        path.lineTo({w, letterHeight_ * double(i)});
    }
    outline_->path = path;
    // The path holds the left edge and a line above each title; it shows only if isFrameLayer was
    // set before this build.
    if (isFrameLayer) layer().addSublayer(outline_);
    laidOut_ = true;
    setNeedsDisplay();
}

// Only y counts: 40.7 floors to 40, 40 / 16 is 2.5, so row 2. With three titles, 48 gives 3 and so
// -1.
long VQCollectionViewIndex::rowAt(Point p) const {
    // Truncated toward zero: up to a row's height above the strip still reads row 0.
    long row = static_cast<long>(std::floor(p.y) / letterHeight_);
    if (row < 0 || row >= long(titleIndexes_.size())) return -1;
    return row;
}

void VQCollectionViewIndex::report(const Touch& t) {
    if (titleIndexes_.empty()) return;
    long row = rowAt(t.locationIn(this));
    if (row < 0) return;
    // The delegate is held weakly; once it is gone the touch is dropped.
    if (auto d = delegate_.lock()) d->collectionViewIndexDidSelect(*this, row, titleIndexes_[size_t(row)]);
}

void VQCollectionViewIndex::touchesBegan(const Touch& t) { report(t); }
void VQCollectionViewIndex::touchesMoved(const Touch& t) { report(t); }
