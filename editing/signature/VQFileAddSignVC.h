#pragma once
// Placing the stored signature on a page: a sticker the user drags, resizes
// and rotates over the page; Save burns it into the page image.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"

class VqFile;

class VQPasterViewDelegate {
public:
    virtual ~VQPasterViewDelegate() = default;
    virtual void makePasterBecomeFirstRespond(std::int64_t pasterID) = 0;
    virtual void removePaster(std::int64_t pasterID) = 0;
};

class VQPasterView : public uikit::View {
public:
    // Made centred in the background view and added to it.
    static std::shared_ptr<VQPasterView> make(const std::shared_ptr<uikit::View>& bgView, std::int64_t pasterID,
                                              uikit::ImagePtr image);
    VQPasterView() = default;
    std::string className() const override { return "VQPasterView"; }

    std::int64_t pasterID = 0;
    uikit::ImagePtr imagePaster;
    std::shared_ptr<uikit::ImageView> imgContentView, btSizeCtrl, btRotate, btDelete;
    bool isOnFirst() const { return onFirst_; }
    void setIsOnFirst(bool on);
    std::weak_ptr<VQPasterViewDelegate> delegate;
    double OriginWidth = 0, OriginHeight = 0, minWidth = 0, minHeight = 0, deltaAngle = 0;
    uikit::Point prevPoint, touchStart;

    void setFrame(const uikit::Rect& frame) override;
    void touchesBegan(const uikit::Touch& t) override;
    void touchesMoved(const uikit::Touch& t) override;
    void tap();
    // The handles' pans, with the touch in the sticker's own coordinates
    // (resize) or the owner's (rotate).
    void resizeTranslate(uikit::GestureState state, uikit::Point touchInSticker);
    void rotateTranslate(uikit::GestureState state, uikit::Point touchInOwner);
    void placeHandles();

private:
    bool onFirst_ = false;
    std::shared_ptr<uikit::PanGestureRecognizer> resizePan_, rotatePan_;
    std::shared_ptr<uikit::TapGestureRecognizer> tap_;
};

// The signed page's result as it travels in screen arguments.
using VQSignResultHolder = VQResultHolder<std::function<void(std::int64_t index, const std::shared_ptr<VqFile>& page)>>;

class VQFileAddSignVC : public BaseViewController, public VQPasterViewDelegate {
public:
    static std::shared_ptr<VQFileAddSignVC> make() { return std::make_shared<VQFileAddSignVC>(); }
    VQFileAddSignVC();
    std::string className() const override { return "VQFileAddSignVC"; }

    std::shared_ptr<VqFile> vqFile;
    std::int64_t currentIndex = 0;
    VQSignResultHolder::Block signResult;
    std::shared_ptr<uikit::ImageView> imageView;
    std::shared_ptr<uikit::Button> deleteBtn;

    const std::shared_ptr<uikit::View>& bgView();
    const std::shared_ptr<VQPasterView>& pasterCurrent();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void makePasterBecomeFirstRespond(std::int64_t pasterID) override;
    void removePaster(std::int64_t) override {}
    void bgViewTapGesAction();
    // Composes, stores and reports; false when nothing was written.
    bool saveAction();
    void backAction();
    // The page with the overlay drawn over it (nullptr without a sticker image).
    uikit::ImagePtr buildImage(const uikit::ImagePtr& page);

private:
    void placeOverlay();
    std::shared_ptr<uikit::View> bgView_;
    std::shared_ptr<VQPasterView> paster_;
    bool firstLayout_ = true;
};
