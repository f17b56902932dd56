#pragma once
// The "More options" sheet: rows of a title and an icon; the opener decides
// the rows and answers the chosen one. A bottom sheet on iPhone, a pop-over
// on iPad.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/TableView.h"
#include "shell/ui/BaseViewController.h"

class VqFile;
class VQDocMoreVC;

class DocMoreDelegate {
public:
    virtual ~DocMoreDelegate() = default;
    virtual void DocMoreDidSelectedIndexPath(const uikit::IndexPath& indexPath, const std::string& title,
                                             std::uint64_t docMoreType, VQDocMoreVC& vc) = 0;
};

class VQDocMoreVC : public BaseViewController, public uikit::TableViewDataSource, public uikit::TableViewDelegate {
public:
    VQDocMoreVC();
    std::string className() const override { return "VQDocMoreVC"; }

    std::vector<std::string> titleArray;
    std::vector<std::string> imageArray;
    std::weak_ptr<DocMoreDelegate> delegate;
    std::uint64_t docMoreType = 0;
    bool InteractionEnabled = true;
    std::shared_ptr<VqFile> vqFile;
    std::weak_ptr<uikit::ViewController> baseVC;
    std::vector<std::shared_ptr<coredata::ManagedObject>> dataArray;

    // Outlets.
    std::shared_ptr<uikit::View> contentView, bgView;
    std::shared_ptr<uikit::Button> cancelBtn;
    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::TableView> tableView;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The iPhone sheet's height: 48 per row, 116, the bottom safe-area inset.
    double sheetHeight() const;
    // The iPad pop-over's size: 200 x 48 per row, wider where a title and
    // the room at its end (the check mark's on the checked row) need more.
    uikit::Size popoverSize() const;

    int numberOfRows(uikit::TableView&, int) override { return int(imageArray.size()); }
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath& ip) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 48; }
    void didSelectRow(uikit::TableView&, const uikit::IndexPath& ip) override;
    void cancenBtnAction();

private:
    void slideOut(std::function<void()> then);
    // The row that shows the check mark: the page's cover row when it is the cover.
    bool isChecked(const std::string& title) const;
};

// The information card of a document: six rows of a title and a value.
class VqDoc;
class VQDocInfoView : public uikit::View, public uikit::TableViewDataSource, public uikit::TableViewDelegate {
public:
    static std::shared_ptr<VQDocInfoView> make(const uikit::Rect& frame, const std::string& nibName,
                                               std::vector<std::string> titles, std::vector<std::string> values);
    explicit VQDocInfoView(const uikit::Rect& frame);
    std::string className() const override { return "VQDocInfoView"; }

    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::TableView> tableView;
    std::shared_ptr<uikit::Button> closeBtn;
    std::vector<std::string> titleArray, valueArray;
    std::vector<std::string> userParts;  // the names among the values (the document's, its folders')
    std::function<void()> InfoViewAction;

    // The six title keys, localised, and the document's values.
    static std::vector<std::string> titlesForDoc();
    static std::vector<std::string> valuesForDoc(VqDoc& doc);
    // "Home_All_Scan", the folder names from the top, the document name, by "/".
    static std::string locationForDoc(const VqDoc& doc);
    // The document's name and its folders' names.
    static std::vector<std::string> namesForDoc(const VqDoc& doc);
    // The card (311 x 356, corners 12) shown over the window; closes on a tap
    // outside or its close button.
    static std::shared_ptr<VQDocInfoView> showForDoc(VqDoc& doc);

    int numberOfRows(uikit::TableView&, int) override { return 6; }
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath& ip) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 40; }
    void closeBtnAction();

private:
    void build();
};
