/*
 * Builds the card that asks before documents, folders or pages are moved or deleted, and shows it
 * as a popup. The card takes its views from a named layout, setDataArray fills in the preview,
 * count and button titles, and show grows the card to fit and presents it. The delete flag changes
 * texts, spacing and positions, so it must be set before the items. The title's measured height
 * drives the layout, pushing the path and preview down. Either button ends in one yes or no
 * answer.
 */
#include "shell/ui/VQFileMoveView.h"

#include <algorithm>

#include "platform/uikit/Device.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/Window.h"
#include "store/Localization.h"
#include "store/VQPublic.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {

// Page and cover pictures: corners of 4, clipped, a thin grey border.
void pictureStyle(ImageView& v) {
    v.layer().cornerRadius = 4;
    v.setClipsToBounds(true);
    v.layer().borderWidth = 0.6;
    v.layer().borderColor = Color::rgb255(194, 194, 194);
}

// A null picture passes through as null, so the image view is simply cleared.
ImagePtr uiImage(const coreimage::ImagePtr& image) { return image ? Image::fromCoreImage(image) : nullptr; }

// One document or folder into a picture, its backdrop and its star.
void fillItem(const std::shared_ptr<foundation::Object>& item, const std::shared_ptr<ImageView>& image,
              const std::shared_ptr<ImageView>& backdrop, const std::shared_ptr<ImageView>& star) {
    // A document with pages shows its cover and star state; an empty document or a folder shows a
    // stock icon without the backdrop. The star is touched only in the first case, so callers hide
    // it beforehand.
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) {
        if (!doc->files().empty()) {
            if (star) star->setHidden(!doc->isStar());
            if (image) {
                image->setImage(uiImage(doc->docImage()));
                pictureStyle(*image);
            }
        } else {
            if (image) image->setImage(Image::named("choose_delete_doc"));
            if (backdrop) backdrop->setHidden(true);
        }
    } else if (std::dynamic_pointer_cast<VqFolder>(item)) {
        if (image) image->setImage(Image::named("choose_delete_folder"));
        if (backdrop) backdrop->setHidden(true);
    }
}

// False for a folder, even one with nothing in it.
bool isEmptyDoc(const std::shared_ptr<foundation::Object>& item) {
    auto doc = std::dynamic_pointer_cast<VqDoc>(item);
    return doc && doc->files().empty();
}

}  // namespace

std::shared_ptr<VQFileMoveView> VQFileMoveView::initWithFrame(const Rect& frame, const std::string& nibName) {
    std::shared_ptr<VQFileMoveView> card(new VQFileMoveView());
    card->setFrame(frame);
    card->setBackgroundColor(Color::white());
    auto loaded = Layouts::load(nibName);
    // Without the layout the card stays plain white with no outlets, which is why later code tests
    // each outlet before use.
    if (!loaded) return card;
    // The layout's first view lends the card its subviews and outlets.
    auto root = loaded->root;
    card->setBackgroundColor(root->backgroundColor());
    // Loops over a copy, because moving a subview changes the list being walked.
    for (auto& sub : std::vector<ViewPtr>(root->subviews())) {
        sub->removeFromSuperview();
        card->addSubview(sub);
    }
    auto& o = loaded->outlets;
    auto get = [&](const char* name) -> ViewPtr {
        auto it = o.find(name);
        return it == o.end() ? nullptr : it->second;
    };
    card->titleLbl = std::dynamic_pointer_cast<Label>(get("titleLbl"));
    card->pathLbl = std::dynamic_pointer_cast<Label>(get("pathLbl"));
    card->countLbl = std::dynamic_pointer_cast<Label>(get("countLbl"));
    card->cancelBtn = std::dynamic_pointer_cast<Button>(get("cancelBtn"));
    card->saveBtn = std::dynamic_pointer_cast<Button>(get("saveBtn"));
    card->singleView = get("singleView");
    card->singleBgImage = std::dynamic_pointer_cast<ImageView>(get("singleBgImage"));
    card->singleImage = std::dynamic_pointer_cast<ImageView>(get("singleImage"));
    card->singleStarIcon = std::dynamic_pointer_cast<ImageView>(get("singleStarIcon"));
    card->batchView = get("batchView");
    card->batchBgImage1 = std::dynamic_pointer_cast<ImageView>(get("batchBgImage1"));
    card->batchBgImage2 = std::dynamic_pointer_cast<ImageView>(get("batchBgImage2"));
    card->batchImage1 = std::dynamic_pointer_cast<ImageView>(get("batchImage1"));
    card->batchImage2 = std::dynamic_pointer_cast<ImageView>(get("batchImage2"));
    card->batchStarIcon1 = std::dynamic_pointer_cast<ImageView>(get("batchStarIcon1"));
    card->batchStarIcon2 = std::dynamic_pointer_cast<ImageView>(get("batchStarIcon2"));
    if (auto c = loaded->constraintOutlets.find("countLblBottom"); c != loaded->constraintOutlets.end())
        card->countLblBottom = c->second;
    if (auto c = loaded->constraintOutlets.find("titleLblHeight"); c != loaded->constraintOutlets.end())
        card->titleLblHeight = c->second;
    // The preview containers are placed by setDataArray, not by the layout.
    for (auto name : {"singleView", "batchView"}) {
        if (auto v = get(name)) {
            // The outlets to these containers are weak, so this strong reference keeps them alive
            // once they leave the card.
            card->containers_.push_back(v);
            v->removeFromSuperview();
        }
    }
    // The card owns the buttons and they own these closures; a strong capture would keep the card
    // alive forever.
    std::weak_ptr<VQFileMoveView> weak = card;
    if (card->cancelBtn)
        card->cancelBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto me = weak.lock()) me->cancelBtnAction();
        });
    if (card->saveBtn)
        card->saveBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto me = weak.lock()) me->saveBtnAction();
        });
    return card;
}

void VQFileMoveView::setDataArray(std::vector<std::shared_ptr<foundation::Object>> items) {
    dataArray_ = std::move(items);
    if (cancelBtn) cancelBtn->setTitle(localizedText("Button_Cancel"));
    if (saveBtn) saveBtn->setTitle(localizedText("Button_Save"));

    const double top = isDelete_ ? 45 : 74;
    // A starting position only: layoutSubviews later moves the preview to previewTop().
    const Rect containerFrame{0, top, frame().width(), 137};
    ViewPtr used;
    if (!dataArray_.empty()) {
        const auto& first = dataArray_.front();
        // The first item decides for the whole list: if it is a page, all are previewed as pages,
        // with the backdrop shown from two upwards.
        if (std::dynamic_pointer_cast<VqFile>(first)) {
            used = singleView.lock();
            if (auto bg = singleBgImage.lock()) bg->setHidden(dataArray_.size() < 2);
            if (auto image = singleImage.lock()) {
                image->setImage(uiImage(std::static_pointer_cast<VqFile>(first)->fileImage()));
                pictureStyle(*image);
            }
        } else if (dataArray_.size() == 1) {
            used = singleView.lock();
            if (auto star = singleStarIcon.lock()) star->setHidden(true);
            fillItem(first, singleImage.lock(), singleBgImage.lock(), singleStarIcon.lock());
        } else {
            if (auto s = batchStarIcon1.lock()) s->setHidden(true);
            if (auto s = batchStarIcon2.lock()) s->setHidden(true);
            std::shared_ptr<foundation::Object> a, b;
            // Prefers one document and one folder, so a mixed selection shows both kinds. With
            // documents only, the second slot falls back to the second item; this branch has at
            // least two, so index 1 exists.
            for (const auto& item : dataArray_) {
                if (!a && std::dynamic_pointer_cast<VqDoc>(item)) a = item;
                if (!b && std::dynamic_pointer_cast<VqFolder>(item)) b = item;
                if (a && b) break;
            }
            if (!a) a = dataArray_[0];
            if (!b) b = dataArray_[1];
            // An empty document has only a stock icon, so it gives up the first slot: an empty
            // document with a folder shows the folder first.
            if (isEmptyDoc(a)) std::swap(a, b);
            used = batchView.lock();
            fillItem(a, batchImage1.lock(), batchBgImage1.lock(), batchStarIcon1.lock());
            fillItem(b, batchImage2.lock(), batchBgImage2.lock(), batchStarIcon2.lock());
        }
    }
    if (used) {
        used->setFrame(containerFrame);
        used->removeFromSuperview();
        // Index 0 puts the preview beneath the card's other subviews.
        insertSubview(used, 0);
    }
    preview_ = used;

    if (countLbl) countLbl->setText(countText(dataArray_));

    if (isDelete_) {
        if (pathLbl) pathLbl->setHidden(true);
        // Must follow the general titles above, which would otherwise put "Save" back on the
        // button.
        if (saveBtn) saveBtn->setTitle(localizedText("Button_Delete"));
        // The gap between the count text and the buttons (the constraint
        // runs from the buttons' top, so the gap is its negative).
        if (countLblBottom) countLblBottom->setConstant(-18);
        if (titleLbl) {
            titleLbl->textAlignment = TextAlignment::Center;
            // The question takes two lines where it needs them.
            titleLbl->numberOfLines = 2;
        }
    }
    // The new texts can change the title's height and so everything placed under it.
    setNeedsLayout();
}

// Counts by type and joins folders and documents: 2 folders and 3 documents give both texts with "
// & " between them, or " 和 " when the language is 1. An empty list gives an empty string.
std::string VQFileMoveView::countText(const std::vector<std::shared_ptr<foundation::Object>>& items) {
    long pages = 0, docs = 0, folders = 0;
    for (const auto& item : items) {
        if (std::dynamic_pointer_cast<VqFile>(item)) ++pages;
        else if (std::dynamic_pointer_cast<VqDoc>(item)) ++docs;
        else if (std::dynamic_pointer_cast<VqFolder>(item)) ++folders;
    }
    std::string text;
    if (folders > 0) text = localizedCountText("count_folder", std::to_string(folders));
    if (docs > 0) {
        if (!text.empty()) text += VQPublic::appLanguage() == 1 ? " 和 " : " & ";
        text += localizedCountText("count_doc", std::to_string(docs));
    }
    // Assigns instead of appending, so once there is a page the text names pages only.
    if (pages > 0) text = localizedCountText("count_page", std::to_string(pages));
    return text;
}

void VQFileMoveView::answer(bool yes) {
    // With a callback set, the card does not close itself; closing is left to whoever receives the
    // answer.
    if (fileMoveResult) {
        fileMoveResult(yes);
        return;
    }
    // No one to tell: the card only goes away.
    if (auto p = presenter.lock()) p->dismiss();
    else removeFromSuperview();
}

void VQFileMoveView::saveBtnAction() { answer(true); }
void VQFileMoveView::cancelBtnAction() { answer(false); }

std::shared_ptr<PopupPresenter> VQFileMoveView::show(const std::shared_ptr<VQFileMoveView>& card, bool sliding) {
    // The height is settled first, so that the popup is presented at its final size.
    card->fitHeight();
    auto presenter = std::make_shared<PopupPresenter>(card);
    presenter->popStyle = PopupPopStyle::SlideFromTop;
    presenter->dismissStyle = PopupDismissStyle::SlideToBottom;
    // Without sliding, the card can also be closed by touching the mask, dragging or sweeping; the
    // sliding form leaves those settings at the presenter's defaults.
    if (!sliding) {
        presenter->popStyle = PopupPopStyle::None;
        presenter->dismissStyle = PopupDismissStyle::None;
        presenter->popDuration = presenter->dismissDuration = 1;
        presenter->dismissOnMaskTouched = true;
        presenter->dragDirections = PopupDirectionAll;
        presenter->sweepDirections = PopupDirectionAll;
        presenter->sweepDismissStyle = PopupDismissStyle::Fade;
    }
    presenter->keyControls = {card->cancelBtn, card->saveBtn};
    // Held weakly by the card, which answer() relies on: when the presenter is gone, the card just
    // leaves its superview.
    card->presenter = presenter;
    presenter->show();
    return presenter;
}

double VQFileMoveView::titleHeight() const {
    if (!titleLbl) return 0;
    const double width = bounds().width() - 2 * kSide;
    // One line is the minimum, so an empty title still takes up its row. Longer text is measured
    // at the card's inner width, up to the label's line limit, and rounded up.
    const double line = boundingRect("X", titleLbl->font(), {0, 0}, 1).height;
    const double lines = titleLbl->text().empty()
                             ? 0
                             : boundingRect(titleLbl->text(), titleLbl->font(), {width, 0}, titleLbl->numberOfLines).height;
    return std::ceil(std::max(line, lines));
}

// The fixed tops are minimums and a tall title pushes past them. With the title starting at 16, a
// delete title 21 high gives 16 + 21 + 12 = 49, and one 42 high gives 70.
double VQFileMoveView::previewTop() const {
    const double titleBottom = kTitleTop + titleHeight();
    if (isDelete_) return std::max(45.0, std::ceil(titleBottom + 12));
    return std::max(74.0, std::ceil(pathTop() + kPathHeight + 6));
}

// A title 21 high gives 39, so the minimum of 40 holds; one 42 high gives 60.
double VQFileMoveView::pathTop() const { return std::max(40.0, std::ceil(kTitleTop + titleHeight() + 2)); }

double VQFileMoveView::fittingHeight() const {
    // The preview's pictures are 130 high; under them the count line, its
    // gap to the buttons and the buttons.
    const double gap = countLblBottom ? -countLblBottom->constant() : 8;
    const double count = countLbl ? countLbl->bounds().height() : 20;
    const double buttons = cancelBtn ? cancelBtn->bounds().height() : 50;
    // For a delete card with its preview at 49 and the smallest count line and buttons: 49 + 130 +
    // 3 + 20 + 18 + 50 = 270.
    return previewTop() + 130 + 3 + std::max(count, 20.0) + gap + std::max(buttons, 50.0);
}

void VQFileMoveView::fitHeight() {
    // Lays out first because the title's width and the count and button heights are read from
    // current bounds.
    layoutIfNeeded();
    const double need = std::ceil(fittingHeight());
    // Only ever grows the card; the half point of slack ignores rounding differences.
    if (need > bounds().height() + 0.5) {
        const Rect f = frame();
        setFrame({f.x(), f.y(), f.width(), need});
        layoutIfNeeded();
    }
}

void VQFileMoveView::layoutSubviews() {
    // The title starts 16 below the card's top, as an alert's does, and is
    // as tall as its lines (the delete question takes two where it needs
    // them); the destination and the preview follow under it.
    const double titleH = titleHeight();
    // Set before the base layout so that its constraints already work with the new height, and
    // only when the value differs.
    if (titleLblHeight && titleLblHeight->constant() != titleH) titleLblHeight->setConstant(titleH);
    View::layoutSubviews();
    const double w = bounds().width();
    // These frames come after the base layout, which would otherwise place the views over them
    // again.
    if (titleLbl) titleLbl->setFrame({kSide, kTitleTop, w - 2 * kSide, titleH});
    if (pathLbl && !isDelete_) pathLbl->setFrame({kSide, pathTop(), w - 2 * kSide, kPathHeight});
    if (auto preview = preview_.lock()) {
        const Rect f = preview->frame();
        preview->setFrame({f.x(), previewTop(), f.width(), f.height()});
    }
    // The separators are rebuilt on each pass; without removing the old layer they would pile up.
    if (lines_) lines_->removeFromSuperlayer();
    if (!cancelBtn) return;
    const double y = cancelBtn->frame().minY(), h = bounds().height();
    lines_ = std::make_shared<ShapeLayer>();
    lines_->frame = bounds();
    // One device pixel: 0.5 at scale 2. The floor of 1 avoids dividing by zero.
    lines_->lineWidth = 1.0 / std::max(1.0, DeviceProfile::current().scale);
    lines_->strokeColor = Color::rgb255(60, 60, 67).withAlpha(0.15);
    lines_->fillColor.reset();
    // One line runs along the top of the buttons and another down the middle between them, so a
    // card 300 wide splits at 150.
    lines_->path.moveTo({0, y});
    lines_->path.lineTo({w, y});
    lines_->path.moveTo({w / 2, y});
    lines_->path.lineTo({w / 2, h});
    layer().contentsScale = DeviceProfile::current().scale;
    layer().addSublayer(lines_);
}
