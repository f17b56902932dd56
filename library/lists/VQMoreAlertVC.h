#pragma once
// The drop-down menu of the library screens' More button: white icons and
// titles on a grey panel at the right edge below the navigation bar. The
// caller picks the rows and gets the chosen row's title back after the menu
// has gone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/TableView.h"
#include "shell/ui/BaseViewController.h"

class VQMoreAlertVC : public BaseViewController, public uikit::TableViewDataSource, public uikit::TableViewDelegate {
public:
    static constexpr double kPanelWidth = 156;
    static constexpr double kRowHeight = 45;
    std::string className() const override { return "VQMoreAlertVC"; }

    std::vector<std::string> titleArray;  // localised by the caller
    std::vector<std::string> imageArray;  // one image name per title
    uikit::Rect sourceRect;               // only its height is used
    std::function<void(const uikit::IndexPath&, const std::string& title)> MoreAlertClick;

    // The panel, made on first use.
    const std::shared_ptr<uikit::TableView>& tableView();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfRows(uikit::TableView&, int section) override { return int(titleArray.size()); }
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath& ip) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return kRowHeight; }
    void didSelectRow(uikit::TableView&, const uikit::IndexPath& ip) override;

private:
    void close(std::function<void()> after);
    std::shared_ptr<uikit::TableView> table_;
    bool closing_ = false;
};
