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

ImagePtr uiImage(const coreimage::ImagePtr& image) { return image ? Image::fromCoreImage(image) : nullptr; }

// One document or folder into a picture, its backdrop and its star.
void fillItem(const std::shared_ptr<foundation::Object>& item, const std::shared_ptr<ImageView>& image,
              const std::shared_ptr<ImageView>& backdrop, const std::shared_ptr<ImageView>& star) {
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
    if (!loaded) return card;
    // The layout's first view lends the card its subviews and outlets.
    auto root = loaded->root;
    card->setBackgroundColor(root->backgroundColor());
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
            card->containers_.push_back(v);
            v->removeFromSuperview();
        }
    }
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
    const Rect containerFrame{0, top, frame().width(), 137};
    ViewPtr used;
    if (!dataArray_.empty()) {
        const auto& first = dataArray_.front();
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
            for (const auto& item : dataArray_) {
                if (!a && std::dynamic_pointer_cast<VqDoc>(item)) a = item;
                if (!b && std::dynamic_pointer_cast<VqFolder>(item)) b = item;
                if (a && b) break;
            }
            if (!a) a = dataArray_[0];
            if (!b) b = dataArray_[1];
            if (isEmptyDoc(a)) std::swap(a, b);
            used = batchView.lock();
            fillItem(a, batchImage1.lock(), batchBgImage1.lock(), batchStarIcon1.lock());
            fillItem(b, batchImage2.lock(), batchBgImage2.lock(), batchStarIcon2.lock());
        }
    }
    if (used) {
        used->setFrame(containerFrame);
        used->removeFromSuperview();
        insertSubview(used, 0);
    }

    if (countLbl) countLbl->setText(countText(dataArray_));

    if (isDelete_) {
        if (pathLbl) pathLbl->setHidden(true);
        if (saveBtn) saveBtn->setTitle(localizedText("Button_Delete"));
        // The gap between the count text and the buttons (the constraint
        // runs from the buttons' top, so the gap is its negative).
        if (countLblBottom) countLblBottom->setConstant(-18);
        if (titleLblHeight) titleLblHeight->setConstant(44);
        if (titleLbl) {
            titleLbl->textAlignment = TextAlignment::Center;
            // The 44-point title holds two lines: the question is not cut.
            titleLbl->numberOfLines = 2;
        }
    }
    setNeedsLayout();
}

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
    if (pages > 0) text = localizedCountText("count_page", std::to_string(pages));
    return text;
}

void VQFileMoveView::answer(bool yes) {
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
    auto presenter = std::make_shared<PopupPresenter>(card);
    presenter->popStyle = PopupPopStyle::SlideFromTop;
    presenter->dismissStyle = PopupDismissStyle::SlideToBottom;
    if (!sliding) {
        presenter->popStyle = PopupPopStyle::None;
        presenter->dismissStyle = PopupDismissStyle::None;
        presenter->popDuration = presenter->dismissDuration = 1;
        presenter->dismissOnMaskTouched = true;
        presenter->dragDirections = PopupDirectionAll;
        presenter->sweepDirections = PopupDirectionAll;
        presenter->sweepDismissStyle = PopupDismissStyle::Fade;
    }
    card->presenter = presenter;
    presenter->show();
    return presenter;
}

void VQFileMoveView::layoutSubviews() {
    // The delete question's two lines are taller than 44 points in the
    // Chinese font: the title grows to hold them (the preview below starts
    // with blank space, so nothing moves).
    if (isDelete_ && titleLbl && titleLblHeight) {
        const double height = std::max(44.0, titleLbl->sizeThatFits({titleLbl->bounds().width(), 0}).height);
        if (height != titleLblHeight->constant()) titleLblHeight->setConstant(height);
    }
    View::layoutSubviews();
    if (lines_) lines_->removeFromSuperlayer();
    if (!cancelBtn) return;
    const double y = cancelBtn->frame().minY(), w = bounds().width(), h = bounds().height();
    lines_ = std::make_shared<ShapeLayer>();
    lines_->frame = bounds();
    lines_->lineWidth = 1.0 / std::max(1.0, DeviceProfile::current().scale);
    lines_->strokeColor = Color::rgb255(60, 60, 67).withAlpha(0.15);
    lines_->fillColor.reset();
    lines_->path.moveTo({0, y});
    lines_->path.lineTo({w, y});
    lines_->path.moveTo({w / 2, y});
    lines_->path.lineTo({w / 2, h});
    layer().contentsScale = DeviceProfile::current().scale;
    layer().addSublayer(lines_);
}
