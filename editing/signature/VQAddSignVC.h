#pragma once
// The signature pad: the user draws the one signature the app keeps. Save
// stores the drawing and its image (or removes them for an empty pad) and,
// when opened for a page, goes on to place it there.
#include <cstdint>
#include <memory>

#include "platform/pencil/CanvasView.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VqFile;

// The left bar button of the signature screens: "Button_Cancel" (100 x 44,
// grey) when asked, else the screen's back arrow.
std::shared_ptr<uikit::Button> signLeftButton(BaseViewController& screen, bool cancelTitle);

class VQAddSignVC : public BaseViewController, public pencil::CanvasViewDelegate {
public:
    VQAddSignVC();
    std::string className() const override { return "VQAddSignVC"; }

    std::shared_ptr<VqFile> vqfile;
    std::int64_t currentIndex = 0;
    uikit::Rect viewFrame;

    std::shared_ptr<pencil::CanvasView> signView;
    std::shared_ptr<uikit::Button> ClearBtn, SaveBtn;
    std::shared_ptr<uikit::View> dashView;
    std::shared_ptr<uikit::ImageView> signHereImage;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return 16; }

    void canvasViewDidBeginUsingTool(pencil::CanvasView&) override;
    void ClearBtnAction();
    void SaveBtnAction();
    void backaction();

    // Longer than this, a drawing's data holds strokes.
    static constexpr std::size_t kEmptyDrawingMaxBytes = 49;
    // Stores or removes the signature for the drawing's data; true when stored.
    static bool storeSignature(const pencil::Drawing& drawing);

private:
    void close(bool animated);
    void layoutPad();
    void setLandscape(bool on);
    bool landscape_ = false;
};
