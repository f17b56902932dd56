#pragma once
// The settings rows and the two-choice bottom sheet: the general row cell
// (icon, title, value, check mark, signature, arrow), the switch cell and
// VQSettingAlertView, the camera-mode or backup-service chooser.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

// The general row. Its look follows the layout it was made from:
// "VQDefaultCell_Style" icon, title, arrow; "VQDefaultCell_Style2" title and
// value; "VQDefaultCell_Style3" title and check mark; "VQDefaultCell_Style4"
// title and signature image.
class VQDefaultCell_Style : public uikit::TableViewCell {
public:
    explicit VQDefaultCell_Style(const std::string& layout);
    std::string className() const override { return "VQDefaultCell_Style"; }
    const std::string& layoutName() const { return layout_; }

    std::shared_ptr<uikit::ImageView> logo, SelectImage, signImage, intoImage;
    std::shared_ptr<uikit::Label> MainTitle, SubTitle;

    bool isSelect() const { return isSelect_; }
    void setIsSelect(bool on);
    bool isChoose() const { return isChoose_; }
    void setIsChoose(bool on);
    void layoutSubviews() override;

private:
    std::string layout_;
    bool isSelect_ = false, isChoose_ = false;
};

class VQSwitchCell_Style;
class VQSwitchCell_StyleDelegate {
public:
    virtual ~VQSwitchCell_StyleDelegate() = default;
    virtual void SwitchValueHasChanged(uikit::Switch& sender, VQSwitchCell_Style& cell) = 0;
};

// "VQSwitchCell_Style" title and switch; "VQSwitchCell_Style1" with a
// subtitle; "VQSwitchCell_Style2" with an icon and a subtitle.
class VQSwitchCell_Style : public uikit::TableViewCell {
public:
    explicit VQSwitchCell_Style(const std::string& layout);
    std::string className() const override { return "VQSwitchCell_Style"; }
    std::shared_ptr<uikit::ImageView> logo;
    std::shared_ptr<uikit::Label> MainTitle, SubTitle;
    std::shared_ptr<uikit::Switch> SwitchBtn;
    std::weak_ptr<VQSwitchCell_StyleDelegate> delegte;
    void SwitchAction();
    void layoutSubviews() override;
    // The row's height: 52 points, or more when the title's line and the
    // subtitle's lines (two at most) need it, with room above and below so
    // that no line runs onto the row's separator.
    double rowHeight(double width) const;

private:
    std::string layout_;
};

// Removes the separator lines a reused cell kept, and, when `width` is
// positive, draws one from the row title's left edge to the right edge at the
// bottom of a row `height` high.
void removeRowSeparators(uikit::TableViewCell& cell);
// The height of a settings row showing this cell in a table this wide.
double settingsRowHeight(const uikit::TableViewCellPtr& cell, double width);
void addRowSeparator(uikit::TableViewCell& cell, double width, double height);

// Registers the cell layouts of both kinds on a table under their names.
void registerSettingsCells(uikit::TableView& table);

// The bottom sheet of two choices and Cancel.
class VQSettingAlertView : public uikit::View {
public:
    // The sheet of the layout "VQCameraModeView"; set up as the camera-mode chooser.
    static std::shared_ptr<VQSettingAlertView> make(const uikit::Rect& frame, const std::string& nibName);
    std::string className() const override { return "VQSettingAlertView"; }
    static constexpr double kHeight = 204;

    std::shared_ptr<uikit::View> topBgView;
    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::Button> singleBtn, batchBtn, cancelBtn, SaveBtn;
    std::shared_ptr<uikit::ImageView> singleImage, batchImage;
    std::shared_ptr<uikit::TextField> emailField;
    std::function<void(int)> clickBlock;
    std::function<void(const std::string&)> contentBlock;

    const std::string& name() const { return name_; }
    void setName(const std::string& name);
    void BtnAction(uikit::Button& sender);
    void SaveAction();

private:
    VQSettingAlertView() = default;
    void build();
    void setupCameraMode();
    std::string name_;
};
