#pragma once
// The folder picker of a move or copy of documents: one level of the folder
// tree at a time (never the Starred folder), a path button up, a new folder
// on the spot, and Save, which confirms and then moves or copies every
// document into the folder shown.
#include <memory>
#include <string>
#include <vector>

#include "library/pickers/VQMoveCell.h"
#include "platform/uikit/AlertController.h"

class VqDoc;
class VqFolder;

class VQMoveVC : public VQPickerVC {
public:
    std::string className() const override { return "VQMoveVC"; }

    std::vector<std::shared_ptr<VqDoc>> managerArray;
    long type = 0;  // 0 copy, 1 move
    std::shared_ptr<VqFolder> vqFolder;
    std::vector<std::shared_ptr<VqFolder>> dataArray;
    std::shared_ptr<uikit::Button> backBtn, addFolderBtn, saveBtn;
    std::shared_ptr<uikit::Label> moveLbl, folderNameLbl;
    uikit::AlertActionPtr newFolderAction;

    void viewDidLoad() override;
    void ReloadFolder();
    void saveAction();
    void moveAction();
    // Tells the lists and goes back once the documents moved or were copied.
    void afterMove();
    void newFolderBtnAction();
    void backBtnAction();
    void createFolder(const std::string& typed);
    // The path button's title: the All Scans text and the folder names down to the folder.
    static std::string pathTitle(const std::shared_ptr<VqFolder>& folder);
    // The names of the folder and those around it, outermost first.
    static std::vector<std::string> pathNames(const std::shared_ptr<VqFolder>& folder);

    int numberOfRows(uikit::TableView&, int) override { return int(dataArray.size()); }
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath&) override;
    void didSelectRow(uikit::TableView&, const uikit::IndexPath&) override;
};
