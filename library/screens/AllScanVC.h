#pragma once
// All Scans, the second tab: the top level of the library (the Starred
// folder, the top-level folders and documents) as a grid or a list, sorted
// and sectioned as the sort sheet says, with the large title and search
// field, the alphabet strip in name order and the count line.
#include <memory>
#include <string>
#include <vector>

#include "library/screens/VQLibraryListVC.h"
#include "platform/uikit/AlertController.h"

class VqDoc;

class AllScanVC : public VQSectionedListVC {
public:
    std::string className() const override { return "AllScanVC"; }

    std::vector<std::shared_ptr<VqDoc>> starredArray;
    uikit::AlertActionPtr newfolderAction;

    const std::shared_ptr<uikit::Button>& settingButton() const { return setting_; }
    const std::shared_ptr<uikit::Button>& addFolderButton() const { return addFolder_; }

    void viewDidLoad() override;
    void newFolder();
    void selectAction(const std::shared_ptr<coredata::ManagedObject>& chosen) override;

protected:
    std::shared_ptr<VqFolder> listFolder() const override { return nullptr; }
    std::string headerTitle() const override;
    void didReload() override;
    void decorateCell(VQDocCollectionCell& cell, const VQListItem& item) override;

private:
    void createFolder(const std::string& typed);
    std::shared_ptr<uikit::Button> setting_, addFolder_;
};
