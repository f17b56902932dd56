#pragma once
// The row of the destination pickers (folders, and documents for pages) and
// the base both iPhone pickers share: the table with its empty state, the
// Cancel button, the confirmation card and the outcome message.
#include <memory>
#include <optional>
#include <string>

#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/PopupPresenter.h"
#include "platform/uikit/TableView.h"
#include "shell/ui/BaseViewController.h"

class VqDoc;
class VqFolder;
class VQFileMoveView;

class VQMoveCell : public uikit::TableViewCell {
public:
    VQMoveCell();
    std::string className() const override { return "VQMoveCell"; }
    std::shared_ptr<uikit::ImageView> fileImage, bgImageView, starIcon, rightMoreImage;
    std::shared_ptr<uikit::Label> titleLbl, subTitleLbl;
    double centerBottom = -3;
    std::shared_ptr<coredata::ManagedObject> object;
    std::shared_ptr<VqFolder> folderObject;

    // A folder of the document picker: its sub-folder count when it may hold folders.
    void setFolderObject(const std::shared_ptr<VqFolder>& folder);
    // A folder or a document of the page picker.
    void setObject(const std::shared_ptr<coredata::ManagedObject>& item);
    void layoutSubviews() override;

private:
    void folderIcon(const std::shared_ptr<VqFolder>& folder);
};

class VQPickerVC : public BaseViewController,
                   public uikit::TableViewDataSource,
                   public uikit::TableViewDelegate {
public:
    using BaseViewController::BaseViewController;
    std::shared_ptr<uikit::TableView> tableView;
    // The confirmation while it shows.
    std::shared_ptr<uikit::PopupPresenter> confirmPopup;
    void CancelAction();
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 80; }

protected:
    void setUpTable(const uikit::Rect& frame);
    // Shows the still confirmation card with the items, title and
    // destination: the name of the user's folder or document they go to,
    // none for the top of the library ("All Scans"); `confirmed` runs after
    // a YES.
    void confirm(const std::vector<std::shared_ptr<foundation::Object>>& items, const std::string& titleKey,
                 const std::optional<std::string>& destinationName, double height, std::function<void()> confirmed);
    // The outcome message, shown at most 1 s.
    static void showOutcome(bool ok, const std::string& successKey, const std::string& failureKey);
};
