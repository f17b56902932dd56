#pragma once
// The sort sheet: sort key (name, created, modified, kind), direction and
// section titles, written to the settings file on Save ("SortHadChange"
// follows), nothing on Cancel. On a phone a panel slides up from the bottom;
// on iPad it is a pop-over's content.
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VQLayoutandSortVC : public BaseViewController {
public:
    static constexpr double kPanelHeight = 336;
    // The iPad pop-over's size.
    static constexpr double kPadWidth = 254, kPadHeight = 345;
    std::string className() const override { return "VQLayoutandSortVC"; }

    // "search": the Search key set; anything else: the All Scans set.
    std::string from;

    // Controls (outlets of the sheet's layout).
    uikit::ViewPtr sortView;
    std::shared_ptr<uikit::Label> sortSortbyTitle, showsubtitleLbl, sequenceLbl;
    std::shared_ptr<uikit::Switch> switchBtn;
    std::shared_ptr<uikit::Button> nameBtn, createBtn, modifyBtn, kindBtn;
    std::shared_ptr<uikit::Button> nameAD, createAD, modifyAD, kindAD;
    std::shared_ptr<uikit::Button> ascendingBtn, desecndingBtn;
    std::shared_ptr<uikit::Button> saveBtn, CancelBtn, ipadCancelBtn;

    // State while editing.
    std::shared_ptr<uikit::Button> sortBtn, ADBtn, layoutBtn;
    bool adType = true;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void sortKindAction(const std::shared_ptr<uikit::Button>& sender);
    void sortADAction(const std::shared_ptr<uikit::Button>& sender);
    void sortADActioniPad(const std::shared_ptr<uikit::Button>& sender);
    void sortClick(const std::shared_ptr<uikit::Button>& sender);
    void saveAction();
    void cancelAction();
    void switchBtnAction() {}
    void ADBtnType(bool ascending);

private:
    bool pad() const;
    bool search() const { return from == "search"; }
    void buildPhone();
    void buildPad();
    void slideOut();
    std::shared_ptr<uikit::Button> sortButton(int tag, const std::string& key);
};
