#pragma once
// The folder screen: what one folder holds (its subfolders and documents),
// or, for the Starred collection, every starred document, in the shared
// layout of All Scans. From here the user opens items, searches inside the
// folder, switches grid and list, sorts, selects, renames or deletes the
// folder, makes a subfolder within the depth limit and scans into it.
#include <memory>
#include <string>

#include "library/screens/VQLibraryListVC.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/PopupPresenter.h"

class VqFolder;

class VQFolderDetailsVC : public VQSectionedListVC {
public:
    std::string className() const override { return "VQFolderDetailsVC"; }

    std::shared_ptr<VqFolder> vqFolder;
    bool isStar = false;
    std::string fromWhere;  // "searchVC" when opened from search (handed down)
    uikit::AlertActionPtr renameAction;

    const std::shared_ptr<uikit::Button>& newFolderButton() const { return newFolder_; }
    // The pop-up of the delete confirmation while it shows.
    std::shared_ptr<uikit::PopupPresenter> deletePopup;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backAction();
    void newFolder();
    void AddpageAction();
    void rename();
    void deleteFolder();
    // What the alerts and the confirmation do once answered.
    void renameConfirmed(const std::string& typed);
    void createFolder(const std::string& typed);
    void deleteConfirmed();
    void selectAction(const std::shared_ptr<coredata::ManagedObject>& chosen) override;

protected:
    std::shared_ptr<VqFolder> listFolder() const override { return vqFolder; }
    std::string headerTitle() const override;
    std::vector<std::string> titleUserParts() const override;
    bool fromSearch() const override { return fromWhere == "searchVC"; }
    std::shared_ptr<VqFolder> searchFolder() const override { return vqFolder; }
    std::string fromWhereForChildren() const override { return fromWhere; }
    std::vector<std::pair<std::string, std::string>> moreRowsBefore() const override;
    std::vector<std::pair<std::string, std::string>> moreRowsAfter() const override;
    void moreRowChosen(const std::string& title) override;
    void layoutChanged() override;

private:
    bool starred() const;
    std::shared_ptr<uikit::Button> newFolder_;
};
