#pragma once
// The iPad destination picker for moving and copying, inside the pop-over
// container: type 0 copies documents, 1 moves documents, 2 copies pages,
// 3 moves pages. The user walks the folder tree from the top level, may make
// a folder (or, for pages, a document) on the way, and confirms; the items
// then move or copy in the store and on disk, the change is posted and the
// picker closes (back to the folder or document screen in the search panel,
// else the container).
#include <memory>
#include <string>
#include <vector>

#include "library/pickers/VQMoveCell.h"
#include "platform/uikit/AlertController.h"
#include "shell/ui/VQScreenMakers.h"

class VqDoc;
class VqFile;
class VqFolder;

class VQMoveVC_iPad : public VQPickerVC {
public:
    VQMoveVC_iPad();
    std::string className() const override { return "VQMoveVC_iPad"; }

    long type = 0;
    // Documents (types 0 and 1) or pages of one document (types 2 and 3).
    std::vector<std::shared_ptr<coredata::ManagedObject>> managerArray;
    // Types 0 and 1: the document of the document pane that opened the
    // picker; types 2 and 3: the chosen destination.
    std::shared_ptr<VqDoc> vqDoc;
    std::shared_ptr<VqFolder> vqFolder;
    std::shared_ptr<VqFile> vqFile;
    std::vector<std::shared_ptr<coredata::ManagedObject>> dataArray;
    bool newDoc = false;
    uikit::AlertActionPtr newfolderAction;

    std::shared_ptr<uikit::Button> btnPath, btnNew, btnSave;
    std::shared_ptr<uikit::Label> lblMoveTo, lblFolder;
    std::shared_ptr<uikit::Constraint> btnNewWidth, bottomViewHeight;

    bool forPages() const { return type == 2 || type == 3; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadFolder();
    void reloadData();
    void ToolsAction(const std::shared_ptr<uikit::Button>& sender);
    void cancelAction();
    void AlertCheck(const std::shared_ptr<VqDoc>& doc);
    void MoveAction();
    void moveAction();
    void createFolder(const std::string& typed);
    void createDoc(const std::string& typed);
    // The path text of a level: the All Scans text, then "/" and each folder name.
    static std::string pathText(const std::shared_ptr<VqFolder>& folder);

    int numberOfRows(uikit::TableView&, int) override { return int(dataArray.size()); }
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath&) override;
    void didSelectRow(uikit::TableView&, const uikit::IndexPath&) override;

private:
    void refill();
    // After a move or copy: back in the search panel, or the container closes.
    void close(bool pages);
};

// Registers "VQMoveVC_iPad" (type, managerArray, vqDoc).
void installMoveScreen_iPad();
