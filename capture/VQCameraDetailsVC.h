#pragma once
// The review of one capture: its pages in a pager with a "current/total"
// title, five tools (add page, rotate, adjust, delete or retake, more), and
// Save, which names a new document or adds the pages to the document they
// were taken for.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/ImagePreview.h"
#include "documents/VQDocMoreVC.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/PopupPresenter.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFile;

class VQCameraDetailsVC : public BaseViewController, public ImagePreviewDelegate, public DocMoreDelegate {
public:
    VQCameraDetailsVC();
    std::string className() const override { return "VQCameraDetailsVC"; }
    // A review from screen arguments: vqDoc, imageArray, toolsType,
    // retakeIndex, fromWhere, retakeFilePk.
    static std::shared_ptr<VQCameraDetailsVC> fromArgs(const foundation::Dictionary& args);

    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> imageArray;
    std::uint64_t toolsType = 0;
    std::int64_t retakeIndex = 0;
    std::string fromWhere, retakeFilePk;
    std::int64_t currentIndex = 0;

    // The pager, made on first use.
    const std::shared_ptr<ImagePreview>& ImageView();
    std::shared_ptr<uikit::View> toolsView;
    std::shared_ptr<uikit::Button> addBtn, filterBtn, cropBtn, deleteBtn, moreBtn;
    std::shared_ptr<uikit::ImageView> coverImage;
    double toolsHeight = 49;
    uikit::AlertActionPtr newdocAction;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void reloadImageView();
    void toolsAction(int tag);
    void BackAction();
    void SaveAction();

    // Pager and More sheet answers.
    void ReturnCurrentIndex(std::int64_t index, std::int64_t total, const std::shared_ptr<VqFile>& file) override;
    bool implementsImagePreviewTap() const override { return false; }
    void DocMoreDidSelectedIndexPath(const uikit::IndexPath& indexPath, const std::string& title,
                                     std::uint64_t docMoreType, VQDocMoreVC& vc) override;
    void FileHadAddSignAction(const foundation::Value& object);

    // The tools one by one.
    void addPageAction();
    void rotateAction();
    void adjustAction();
    void deleteOrRetakeAction();
    void moreAction();
    void retakeAction();
    void deleteAction();
    void reorderRow();
    void setCoverRow();
    void addSignatureRow();

    // Saving (the Save button's rules). Each store rule can run on its own:
    // the photo-library copies, then the new-document, retake or pages-added
    // rule; each returns whether it changed anything.
    void copyToPhotos();
    bool saveNewDocument(const std::string& typedName);
    bool saveRetake();
    bool saveAddedPages();
    // The rule Save takes now: 0 new document, 1 retake, 2 pages added.
    int saveRule() const;
    // The new-document name alert (tests reach its field and actions).
    std::shared_ptr<uikit::AlertController> nameAlert() const { return nameAlert_.lock(); }
    void nameFieldChanged(uikit::TextField& field);

    // The delete confirmation of Back while it shows.
    std::shared_ptr<uikit::PopupPresenter> backConfirmation() const { return backPopup_.lock(); }
    // The pages Back deletes after the confirmation.
    void discardCapture();

    // The crop frame for the adjust tool (points, window coordinates).
    uikit::Rect cropFrameFor(const std::shared_ptr<VqFile>& page) const;

private:
    void showCoverBadge();
    // The first camera on the stack (the app's camera, or a stand-in in
    // tests), handed to `use`; false when there is none.
    template <class Use>
    bool withFirstCamera(Use use) const;
    template <class Camera>
    void restoreAutoDetection(Camera& camera) const;
    void leaveCapture();
    void afterNewDocument();
    void afterRetake();
    void afterAddedPages();
    void showNewDocumentAlert();
    std::shared_ptr<ImagePreview> imageView_;
    std::weak_ptr<uikit::AlertController> nameAlert_;
    std::weak_ptr<uikit::PopupPresenter> backPopup_;
    bool needsReload_ = true;
};
