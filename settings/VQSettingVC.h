#pragma once
// The settings list: backup, iCloud, Wi-Fi drive; scan and file defaults;
// security; feedback and about. On iPhone the rows push their screens; on iPad
// the list lives in the left pane and the rows switch the right pane.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/TableView.h"
#include "settings/VQSettingsCells.h"
#include "shell/ui/BaseViewController.h"

class VQSettingVC : public BaseViewController,
                    public uikit::TableViewDataSource,
                    public uikit::TableViewDelegate,
                    public VQSwitchCell_StyleDelegate {
public:
    VQSettingVC() : BaseViewController("VQSettingVC") {}
    std::string className() const override { return "VQSettingVC"; }

    std::vector<std::vector<std::string>> titleAttay, imageArray;
    std::vector<std::vector<std::string>> keys;  // the localisation key of every row
    std::shared_ptr<VQDefaultCell_Style> preCell;
    std::shared_ptr<VQSettingAlertView> AlertViewcontentview;
    std::shared_ptr<uikit::TableView> tableView;

    void viewDidLoad() override;
    void SettingHasChanged();
    void buildLists();
    void backaction();

    int numberOfSections(uikit::TableView&) override { return int(titleAttay.size()); }
    int numberOfRows(uikit::TableView&, int section) override;
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath&) override;
    double heightForRow(uikit::TableView& table, const uikit::IndexPath& ip) override;
    double heightForHeader(uikit::TableView&, int) override { return 16; }
    double heightForFooter(uikit::TableView&, int) override { return 0.01; }
    uikit::ViewPtr viewForHeader(uikit::TableView&, int) override;
    void willDisplayCell(uikit::TableView&, uikit::TableViewCell&, const uikit::IndexPath&) override;
    void didSelectRow(uikit::TableView&, const uikit::IndexPath&) override;

    void SwitchValueHasChanged(uikit::Switch& sender, VQSwitchCell_Style& cell) override;
    // The switch-over itself (iCloud reachable or not).
    void SwitchValueHasChanged(uikit::Switch& sender);
    void SendMail();
    void showBackupSheet();
    void tapges(uikit::ViewController& sheet);
    // What a chosen backup service leads to (0 Dropbox, 1 Google Drive).
    void backupServiceChosen(int value);
    // The row's right-pane code (0 for none).
    static int codeForKey(const std::string& key);
    const std::string& keyAt(const uikit::IndexPath& ip) const { return keys[ip.section][ip.row]; }

private:
    void push(const uikit::ViewControllerPtr& vc);
    std::shared_ptr<uikit::View> sheetDim_;
};

// The iCloud switch's change: marks "iCloudStateHadChange", moves the library
// between the local and the iCloud-mirrored store and flips "iCloudIsOn" once
// it is whole there (VQiCloudSync::switchiCloud).
bool VQSettingsMoveLibraryForiCloud(bool iCloudOn);
