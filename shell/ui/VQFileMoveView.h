#pragma once
// The confirmation card of a move, a copy or a delete: a preview of what is
// concerned (one page, one document or folder, or two pictures standing for
// several items), a count text, the caller's title, for a move or copy the
// destination, and Cancel with Save (Delete in delete mode). It reports the
// answer through fileMoveResult; the caller shows it through the pop-up
// presenter, dismisses it and carries out the operation.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/PopupPresenter.h"

class VQFileMoveView : public uikit::View {
public:
    // The first view of the layout `nibName` with this class's outlets, given the frame.
    static std::shared_ptr<VQFileMoveView> initWithFrame(const uikit::Rect& frame,
                                                         const std::string& nibName = "VQFileMoveView");
    std::string className() const override { return "VQFileMoveView"; }

    // Delete mode; set before setDataArray.
    bool isDelete() const { return isDelete_; }
    void setIsDelete(bool on) { isDelete_ = on; }
    // Pages (VqFile), or documents (VqDoc) and folders (VqFolder) in any mix:
    // builds the preview, the count text and the mode's layout.
    const std::vector<std::shared_ptr<foundation::Object>>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<std::shared_ptr<foundation::Object>> items);

    // YES for Save or Delete, NO for Cancel. Without one the buttons only
    // take the card down.
    std::function<void(bool)> fileMoveResult;
    // The presenter showing the card, for the buttons' fallback.
    std::weak_ptr<uikit::PopupPresenter> presenter;

    void saveBtnAction();
    void cancelBtnAction();

    // Shows the card centred over the key window: sliding (in from the top,
    // out through the bottom, only the buttons end it) or still (no
    // animation, a tap outside or a swipe dismisses it).
    static std::shared_ptr<uikit::PopupPresenter> show(const std::shared_ptr<VQFileMoveView>& card, bool sliding);

    std::shared_ptr<uikit::Label> titleLbl, pathLbl, countLbl;
    std::shared_ptr<uikit::Constraint> countLblBottom, titleLblHeight;
    std::shared_ptr<uikit::Button> cancelBtn, saveBtn;
    std::weak_ptr<uikit::View> singleView;
    std::weak_ptr<uikit::ImageView> singleBgImage, singleImage, singleStarIcon;
    std::weak_ptr<uikit::View> batchView;
    std::weak_ptr<uikit::ImageView> batchBgImage1, batchBgImage2, batchImage1, batchImage2, batchStarIcon1, batchStarIcon2;

    void layoutSubviews() override;
    // Grows the card (never shrinks it) to what its title's lines, the
    // preview under them, the count and the buttons need; show() does it
    // before the card goes up.
    void fitHeight();
    // The hairlines between the content and the buttons and between the buttons.
    const std::shared_ptr<uikit::ShapeLayer>& lineLayer() const { return lines_; }

    // The count text of items: "N Folder(s) & N Doc(s)" or "N Page(s)".
    static std::string countText(const std::vector<std::shared_ptr<foundation::Object>>& items);

private:
    static constexpr double kSide = 16, kTitleTop = 16, kPathHeight = 28;
    double titleHeight() const;
    double pathTop() const;
    double previewTop() const;
    double fittingHeight() const;
    void answer(bool yes);
    std::weak_ptr<uikit::View> preview_;  // the container setDataArray put up
    bool isDelete_ = false;
    std::vector<std::shared_ptr<foundation::Object>> dataArray_;
    std::vector<uikit::ViewPtr> containers_;  // keeps the unused preview container alive
    std::shared_ptr<uikit::ShapeLayer> lines_;
};
