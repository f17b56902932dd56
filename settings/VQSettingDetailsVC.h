#pragma once
// A settings page: 1 scan defaults, 2 file defaults, 3 security, 4 about, and
// the choice lists 5 default filter, 6 default page size, 7 camera mode,
// 8 automatic detection. Pages write the settings row at once, except the
// filter and page-size lists, which store on Save.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/TableView.h"
#include "settings/VQSettingsCells.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/BaseViewController.h"

class VQSettingDetailsVC : public BaseViewController,
                           public VQSettingDetailsTyped,
                           public uikit::TableViewDataSource,
                           public uikit::TableViewDelegate,
                           public VQSwitchCell_StyleDelegate {
public:
    VQSettingDetailsVC() : BaseViewController("VQSettingDetailsVC") {}
    std::string className() const override { return "VQSettingDetailsVC"; }
    int settingDetailType() const override { return type_; }
    // Set by the creator before the page loads.
    void setSettingDetailType(int type) { type_ = type; }
    std::vector<std::string> titleArray;
    std::shared_ptr<VQDefaultCell_Style> preCell;
    uikit::AlertActionPtr EmailAction;
    std::shared_ptr<uikit::AlertController> emailAlert;
    std::shared_ptr<VQSettingAlertView> AlertViewcontentview;
    std::shared_ptr<uikit::TableView> tableView;
    std::shared_ptr<uikit::View> aboutHeaderView;
    std::shared_ptr<uikit::ImageView> appLogo;
    std::shared_ptr<uikit::Label> appName, appVersion;

    void viewDidLoad() override;
    void backaction();
    void SaveAction();

    int numberOfSections(uikit::TableView&) override;
    int numberOfRows(uikit::TableView&, int section) override;
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath&) override;
    double heightForRow(uikit::TableView& table, const uikit::IndexPath& ip) override;
    double heightForHeader(uikit::TableView&, int section) override;
    double heightForFooter(uikit::TableView&, int) override { return 0.01; }
    uikit::ViewPtr viewForHeader(uikit::TableView&, int section) override;
    void willDisplayCell(uikit::TableView&, uikit::TableViewCell&, const uikit::IndexPath&) override;
    void didSelectRow(uikit::TableView&, const uikit::IndexPath&) override;
    void SwitchValueHasChanged(uikit::Switch& sender, VQSwitchCell_Style& cell) override;

    // The biometric row exists (can evaluate, or refused with -6, -4 or -2).
    static bool CanevaluateAuthenticate();
    // Localisation keys of the biometric row and of its "not available" alert,
    // by the kind getBiometryType reports (0 none, 1 Touch ID, 2 Face ID).
    struct BiometryTexts {
        const char *title, *subtitle, *unavailable, *unavailableDes;
    };
    static BiometryTexts biometryTexts(std::int64_t kind);
    void evaluateAuthenticate(const std::shared_ptr<uikit::Switch>& sender);
    void showEmailAlert();
    void textFieldDidChangeSelection(uikit::TextField& field);
    void showCameraModeSheet();
    void openSignaturePad();

    // Labels of the choice tables.
    static std::vector<std::string> filterKeys();
    static std::vector<std::string> pdfSizeLabels();
    static std::string detectionTitleKey(const std::string& other1);

private:
    void reload();
    std::shared_ptr<uikit::View> sheetDim_;
    std::weak_ptr<uikit::ViewController> sheetHolder_;
    int type_ = 0;
};
