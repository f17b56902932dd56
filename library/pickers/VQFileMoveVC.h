#pragma once
// The document picker of a move or copy of pages: the folders and documents
// of one level, a path button up, a new document on the spot; choosing a
// document confirms and then appends the pages to it, and the document
// screen below is reloaded and shown again.
#include <memory>
#include <string>
#include <vector>

#include "library/pickers/VQMoveCell.h"
#include "platform/uikit/AlertController.h"

class VqDoc;
class VqFile;
class VqFolder;

class VQFileMoveVC : public VQPickerVC {
public:
    std::string className() const override { return "VQFileMoveVC"; }

    std::vector<std::shared_ptr<VqFile>> managerArray;
    long type = 3;  // 2 copy, 3 move
    std::shared_ptr<VqFile> vqFile;
    std::shared_ptr<VqFolder> vqFolder;
    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<coredata::ManagedObject>> resultArray;
    std::shared_ptr<uikit::Button> pathBtn, createBtn;
    std::shared_ptr<uikit::Label> titleType, titleSubLbl;
    bool newDoc = false;
    uikit::AlertActionPtr newDocAction;

    void viewDidLoad() override;
    void reloadData();
    void pathBtnAction();
    void createBtnAction();
    void createDoc(const std::string& typed);
    void AlertCheck(const std::shared_ptr<VqDoc>& target);
    void MoveAction();

    int numberOfRows(uikit::TableView&, int) override { return int(resultArray.size()); }
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath&) override;
    void didSelectRow(uikit::TableView&, const uikit::IndexPath&) override;
};
