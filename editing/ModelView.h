#pragma once
// A mode button of the filter screen: a preview image, the filter's name on
// a grey band at the bottom, and a selection frame. Its tag - 10 is the
// filter number it stands for.
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"

class ModelView;

class ModelViewDelegate {
public:
    virtual ~ModelViewDelegate() = default;
    virtual void ModelViewSelectViewIndex(int index, ModelView& view) {}
};

class ModelView : public uikit::View {
public:
    static std::shared_ptr<ModelView> initWithFrame(const uikit::Rect& frame);
    static std::shared_ptr<ModelView> initWithCoder(const foundation::Value& node);
    static void registerLayoutClass();
    std::string className() const override { return "ModelView"; }

    const uikit::ImagePtr& OriginImage() const { return originImage_; }
    void setOriginImage(uikit::ImagePtr image);
    const std::string& ModeText() const { return modeText_; }
    // Shows the text, then its localised name when it is one of the six modes.
    void setModeText(const std::string& text);
    bool Select() const { return select_; }
    void setSelect(bool on);
    std::weak_ptr<ModelViewDelegate> delegate;

    const std::shared_ptr<uikit::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<uikit::Label>& label() const { return label_; }
    const std::shared_ptr<uikit::Button>& button() const { return button_; }
    void setFrame(const uikit::Rect& frame) override;

    // The localisation key of a mode text ("" for none).
    static std::string labelKeyForModeText(const std::string& text);

private:
    ModelView() = default;
    void build();
    void placeParts();
    uikit::ImagePtr originImage_;
    std::string modeText_;
    bool select_ = false;
    std::shared_ptr<uikit::ImageView> imageView_;
    std::shared_ptr<uikit::Label> label_;
    std::shared_ptr<uikit::Button> button_;
};
