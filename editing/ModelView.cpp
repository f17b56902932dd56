/*
 * Builds a tappable preview tile from three stacked subviews: an image, a caption band and a clear
 * button over both. Both factories set the frame first, then call build, which creates the
 * subviews and must run before any setter that touches them. Later frame or selection changes go
 * through placeParts, so the caption follows the size and border width. A tap goes from the button
 * to the weakly held delegate.
 */
#include "editing/ModelView.h"

#include "platform/uikit/Layouts.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"

using namespace uikit;

std::shared_ptr<ModelView> ModelView::initWithFrame(const Rect& frame) {
    auto v = std::shared_ptr<ModelView>(new ModelView());
    v->View::setFrame(frame);
    v->build();
    return v;
}

std::shared_ptr<ModelView> ModelView::initWithCoder(const foundation::Value& node) {
    auto v = std::shared_ptr<ModelView>(new ModelView());
    const auto& f = node["frame"].array();
    // A frame without exactly four numbers is ignored, and the view keeps its default one.
    if (f.size() == 4) v->View::setFrame({f[0].asDouble(), f[1].asDouble(), f[2].asDouble(), f[3].asDouble()});
    v->build();
    // Comes after build because setModeText writes to the label and button.
    if (node["ModeText"].isString()) v->setModeText(node["ModeText"].asString());
    return v;
}

void ModelView::registerLayoutClass() {
    Layouts::registerClass("ModelView", [](const foundation::Value& node) -> ViewPtr { return initWithCoder(node); });
}

void ModelView::build() {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    addSubview(imageView_);
    label_ = std::make_shared<Label>();
    label_->setBackgroundColor(Color::rgb255(97, 97, 97, 0.8));
    label_->setTextColor(Color::white());
    label_->setFont(Font::named("SFProText-Regular", 12));
    label_->textAlignment = TextAlignment::Center;
    addSubview(label_);
    button_ = std::make_shared<Button>();
    button_->setBackgroundColor(Color::clear());
    // The view owns the button and the button owns this closure, so a strong capture would form a
    // cycle and keep the view alive.
    std::weak_ptr<ModelView> weak = std::static_pointer_cast<ModelView>(self());
    button_->addAction(ControlEventTouchUpInside, [weak](Control&) {
        auto me = weak.lock();
        if (!me) return;
        // The tag is read at tap time, so it may be set after creation; tag 12 reports index 2.
        if (auto d = me->delegate.lock()) d->ModelViewSelectViewIndex(me->tag - 10, *me);
    });
    addSubview(button_);
    layer().cornerRadius = 0;
    setClipsToBounds(true);
    layer().borderWidth = 0.5;
    layer().borderColor = Color::rgb255(208, 208, 208);
    placeParts();
}

void ModelView::placeParts() {
    // Lets setFrame run before build has made the subviews.
    if (!imageView_) return;
    const double w = bounds().width(), h = bounds().height();
    imageView_->setFrame({0, 0, w, h});
    // The name's band sits inside the border (2 pt when selected), so that a
    // taller script's line stays off the selection's line.
    const double border = layer().borderWidth;
    // In an 80 x 100 view with a border of 2, the band is at (2, 78), 76 wide.
    label_->setFrame({border, h - 20 - border, w - 2 * border, 20});
    button_->setFrame({0, 0, w, h});
}

void ModelView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    placeParts();
}

void ModelView::setOriginImage(ImagePtr image) {
    originImage_ = std::move(image);
    imageView_->setImage(originImage_);
}

std::string ModelView::labelKeyForModeText(const std::string& text) {
    if (text == "Original") return "Setting_Original";
    if (text == "B&W 1") return "Setting_B&W1";
    if (text == "B&W 2") return "Setting_B&W2";
    if (text == "Color 1") return "Setting_Color1";
    if (text == "Color 2") return "Setting_Color2";
    if (text == "Gray") return "Setting_Gray";
    return "";
}

void ModelView::setModeText(const std::string& text) {
    modeText_ = text;
    label_->setText(text);
    // The identifier keeps the untranslated text, so it stays the same in every language.
    button_->accessibilityIdentifier = text;
    auto key = labelKeyForModeText(text);
    if (!key.empty()) label_->setText(localizedText(key));
}

void ModelView::setSelect(bool on) {
    select_ = on;
    layer().borderWidth = on ? 2 : 0.5;
    layer().borderColor = on ? VQColor::VQMainColor() : Color::rgb255(208, 208, 208);
    // The new border width changes the band's inset, so the parts are laid out again.
    placeParts();
    markDisplayDirty();
}
