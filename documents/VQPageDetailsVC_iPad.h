#pragma once
// The iPad's page viewer, inside the pop-over container's navigation stack:
// the pages in the page preview control, a top bar (close, position, crop), a
// cover badge, and a bottom bar (More, delete, save, share, rotate,
// recognise). The More sheet is a pop-over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/ImagePreview.h"
#include "documents/VQDocMoreVC.h"
#include "documents/VQPageTools.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFile;

class VQPageDetailsVC_iPad : public BaseViewController, public ImagePreviewDelegate, public DocMoreDelegate {
public:
    VQPageDetailsVC_iPad();
    ~VQPageDetailsVC_iPad() override;
    std::string className() const override { return "VQPageDetailsVC_iPad"; }
    // The layout "VQPageDetailsVC_iPad", built in code.
    static void registerLayout();

    std::shared_ptr<VqDoc> vqDoc;
    std::int64_t currentIndex = 0;
    VQPageTools::Pages files;
    std::shared_ptr<VqFile> currentFile;

    // Outlets.
    std::shared_ptr<ImagePreview> ImageView;
    std::shared_ptr<uikit::ImageView> coverImage;
    std::shared_ptr<uikit::View> topView, bottomView;
    std::shared_ptr<uikit::Button> cancelBtn, filterBtn, moreBtn, deleteBtn, saveBtn, shareBtn, rotationBtn, ocrBtn;
    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::AlertController> deleteAlert;

    // The More rows (title keys and icons) for a page count and the page's cover state.
    static std::pair<std::vector<std::string>, std::vector<std::string>> moreRows(std::size_t pageCount, bool isCover);
    // The rectangle the crop screen shows the page in: the page's aspect
    // fitted into the box below the top inset s within a container cw wide.
    static uikit::Rect cropContentRect(uikit::Size image, double s, double cw, double screenHeight);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void reloadDocs();
    void toolsAction(const uikit::Button* button);
    void cancelAction();
    void deleteCurrentPage();
    void retakeCurrentPage();
    const std::shared_ptr<VQPageTools::Rotator>& rotator() { return rotator_; }

    void ReturnCurrentIndex(std::int64_t index, std::int64_t total, const std::shared_ptr<VqFile>& file) override;
    void ImagePreviewTap(int count) override;
    void DocMoreDidSelectedIndexPath(const uikit::IndexPath& indexPath, const std::string& title,
                                     std::uint64_t docMoreType, VQDocMoreVC& vc) override;

private:
    std::shared_ptr<VQPageDetailsVC_iPad> me();
    void showPage();
    void pushOrPresent(const uikit::ViewControllerPtr& vc);
    std::shared_ptr<VQPageTools::Rotator> rotator_;
};
