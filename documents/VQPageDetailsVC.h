#pragma once
// The iPhone's full-screen page viewer: the pages of one document in the
// image browser, black behind them, growing out of the tapped thumbnail and
// shrinking back into it. A translucent top bar (back, position, crop) and a
// bottom bar (recognise, rotate, share, save, More); a single tap hides or
// shows both; a pull downwards closes the viewer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/VQDocMoreVC.h"
#include "documents/VQPageTools.h"
#include "documents/YYPhotoBrowserTranslation.h"
#include "documents/YYPhotoBrowserViews.h"
#include "editing/VQEditingHandOver.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFile;

class VQPageDetailsVC : public BaseViewController,
                        public YYPhotoBrowserMainScrollViewDelegate,
                        public uikit::ViewControllerTransitioningDelegate,
                        public DocMoreDelegate,
                        public VQPageViewerScreen {
public:
    // Tags of the tool buttons.
    enum Tool { Rotate = 10, Share = 11, Adjust = 12, Save = 13, More = 14, Ocr = 15 };
    static constexpr double kBottomBarHeight = 76;

    static std::shared_ptr<VQPageDetailsVC> make(std::int64_t currentImageIndex, std::vector<uikit::IndexPath> imageViewArray,
                                                 std::vector<std::string> imageViewFrameArray,
                                                 const std::shared_ptr<uikit::CollectionView>& collectionView);
    VQPageDetailsVC();
    ~VQPageDetailsVC() override;
    std::string className() const override { return "VQPageDetailsVC"; }

    std::shared_ptr<VqDoc> vqDoc;
    std::int64_t currentIndex = 0;
    VQPageTools::Pages files;
    std::vector<YYPhotoBrowserImagePtr> imageNameArray;
    std::vector<uikit::IndexPath> imageViewArray;
    std::vector<std::string> imageViewFrameArray;
    std::weak_ptr<uikit::CollectionView> collectionView;
    double topViewHeight = 91;

    const std::shared_ptr<YYPhotoBrowserMainScrollView>& mainScrollView();
    const std::shared_ptr<YYPhotoBrowserTranslation>& translation();
    std::shared_ptr<uikit::View> topView, bottomView;
    std::shared_ptr<uikit::Button> backBtn, adjustBtn, ocrBtn, rotateBtn, shareBtn, saveBtn, moreBtn;
    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::AlertController> deleteAlert;

    // The More rows (title keys and icons) for a page count, with the page's cover state.
    static std::pair<std::vector<std::string>, std::vector<std::string>> moreRows(std::size_t pageCount, bool isCover);
    // The page on screen, or null.
    std::shared_ptr<VqFile> currentFile() const { return VQPageTools::pageAt(files, currentIndex); }

    void loadView() override;
    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }

    void reloadImageView() override;
    void toolsAction(int tag);
    void BackAction();
    void FileHadAddSignAction(const foundation::Value& object);
    void deleteCurrentPage();
    void retakeCurrentPage();
    // The page's turns (tests wait on them).
    const std::shared_ptr<VQPageTools::Rotator>& rotator() { return rotator_; }

    void YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame(uikit::Rect imageFrame) override;
    void YYPhotoBrowserMainScrollViewChangeCurrentIndex(std::int64_t index) override;
    void YYPhotoBrowserMainScrollViewDoingDownDrag(double progress) override;
    void YYPhotoBrowserMainScrollViewNeedBackWithImageFrame(uikit::Rect imageFrame) override;

    uikit::AnimatedTransitioningPtr animationControllerForPresentedController(uikit::ViewController&, uikit::ViewController&,
                                                                             uikit::ViewController&) override;
    uikit::AnimatedTransitioningPtr animationControllerForDismissedController(uikit::ViewController&) override;

    void DocMoreDidSelectedIndexPath(const uikit::IndexPath& indexPath, const std::string& title,
                                     std::uint64_t docMoreType, VQDocMoreVC& vc) override;

private:
    std::shared_ptr<VQPageDetailsVC> me();
    void buildBars();
    void updateOcrButton();
    void updateTitle();
    void showGridCells();
    void presentInNavigation(const uikit::ViewControllerPtr& vc, bool animated);
    void reorder();
    void addSignature();
    std::shared_ptr<YYPhotoBrowserMainScrollView> mainScrollView_;
    std::shared_ptr<YYPhotoBrowserTranslation> translation_;
    std::shared_ptr<VQPageTools::Rotator> rotator_;
    bool observingChanges_ = false;
};

// Registers the page viewers and the iPad document panes.
void installPageViewerScreens();
