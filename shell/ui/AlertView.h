#pragma once
// Pop-up views for picking from a short list, typing one line of text and
// entering a name: the controller object AlertView, its list body
// AlertTableView with the cell AlertTableCell, the text panel
// VQAlertTextView with its underlined field VQTextField, and the name card
// VQDocName.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/PopupPresenter.h"
#include "platform/uikit/TableView.h"

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void DidselectIndex(int row, AlertView& alert) {}
    virtual void AlertSaveContent(const std::string& text, AlertView& alert) {}
    virtual void ShareActionWithData(const foundation::Value& data, AlertView& alert) {}
};

// A row of the list: made from one of three cell layouts.
class AlertTableCell : public uikit::TableViewCell {
public:
    AlertTableCell(const std::string& reuseIdentifier, int kind);
    std::string className() const override { return "AlertTableCell"; }
    std::shared_ptr<uikit::ImageView> ShowImage;
    std::shared_ptr<uikit::Label> MainTitle;
    std::shared_ptr<uikit::Button> ShowBtn;
    std::shared_ptr<uikit::View> ContainView;
};

class AlertTableView : public uikit::TableView, public uikit::TableViewDataSource, public uikit::TableViewDelegate {
public:
    static std::shared_ptr<AlertTableView> make();
    std::string className() const override { return "AlertTableView"; }

    std::vector<std::string> TitleArray, ImageArray;
    unsigned Showstyle = 0;  // 0 image and title, 1 title with a check button, 2 title only
    bool HasCancel = false;
    int SelectIndex = -1;
    std::function<void(const uikit::IndexPath&)> didSelect;

    // The table's own questions stay reachable beside the data source's.
    using uikit::TableView::cellForRow;
    using uikit::TableView::numberOfRows;
    using uikit::TableView::numberOfSections;

    int numberOfSections(uikit::TableView&) override { return HasCancel ? 2 : 1; }
    int numberOfRows(uikit::TableView&, int section) override;
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath& ip) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 57; }
    double heightForHeader(uikit::TableView&, int section) override { return section == 1 ? 9 : 0.0001; }
    uikit::ViewPtr viewForHeader(uikit::TableView&, int) override;
    void didSelectRow(uikit::TableView&, const uikit::IndexPath& ip) override;

private:
    AlertTableView();
};

// A text field with a dashed underline 3 points above its bottom.
class VQTextField : public uikit::TextField {
public:
    using uikit::TextField::TextField;
    std::string className() const override { return "VQTextField"; }
    void draw(uikit::GraphicsContext& ctx, const uikit::Rect& rect) override;
};

class VQAlertTextView : public uikit::View {
public:
    static std::shared_ptr<VQAlertTextView> initWithFrame(const uikit::Rect& frame, const std::string& placeholder,
                                                          const std::string& text, const std::string& title,
                                                          const std::string& confirmTitle,
                                                          const std::string& cancelTitle);
    std::string className() const override { return "VQAlertTextView"; }
    std::shared_ptr<uikit::Label> TitleLabel;
    std::shared_ptr<VQTextField> TextField;
    std::shared_ptr<uikit::Button> CancelBtn, ConfirmBtn;
    std::function<void(bool)> VQAlertTextViewCancelAction;
    std::function<void(const std::string&)> VQAlertTextViewConfirmAction;

private:
    VQAlertTextView() = default;
};

class VQDocName : public uikit::View {
public:
    static std::shared_ptr<VQDocName> initWithFrame(const uikit::Rect& frame, const std::string& nibName);
    std::string className() const override { return "VQDocName"; }
    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::TextField> contentField;
    std::shared_ptr<uikit::Button> DoneBtn, cancelBtn;
    std::function<void(const std::string&)> contentBlock;
    std::string xibName;

    // The typed text, or the placeholder when the field is empty.
    void DoneBtnAction();
    // The empty string.
    void cancelBtnAction();
    void draw(uikit::GraphicsContext& ctx, const uikit::Rect& rect) override;

private:
    VQDocName() = default;
};

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static constexpr int kBackgroundTag = 1024;

    // List style: host, titles, row kind, image names, Cancel row, selected row, placement (0 bottom, 1 centred).
    static std::shared_ptr<AlertView> initWithShowView(const std::shared_ptr<uikit::View>& host,
                                                       std::vector<std::string> titles, unsigned rowKind,
                                                       std::vector<std::string> images, bool hasCancel,
                                                       int selectIndex, unsigned style);
    // Text style: placement 1 centred card, 2 top sheet.
    static std::shared_ptr<AlertView> initWithShowView(const std::shared_ptr<uikit::View>& host,
                                                       const std::string& placeholder, const std::string& content,
                                                       const std::string& title, const std::string& confirmTitle,
                                                       const std::string& cancelTitle, unsigned style);
    // Share style.
    static std::shared_ptr<AlertView> initWithShowView(const std::shared_ptr<uikit::View>& host,
                                                       std::vector<foundation::Value> data);
    // Name style.
    static std::shared_ptr<AlertView> initWithNewDocWithPlaceholder(const std::string& placeholder);

    std::weak_ptr<uikit::View> ShowView;
    std::string istable;  // "table" or "text"
    std::vector<std::string> TitleArray, ImageArray;
    unsigned Showstyle = 0;
    bool HasCancel = false;
    int SelectIndex = -1;
    unsigned style = 0;
    std::string Title, Placeholder, Content, ConfirmTitle, CancelTitle;
    std::vector<foundation::Value> DataArray;
    bool shareStyle = false;
    std::weak_ptr<AlertViewDelegate> delegte;

    const std::shared_ptr<AlertTableView>& tableView();
    const std::shared_ptr<VQAlertTextView>& textView();
    const std::shared_ptr<VQDocName>& nameCard() const { return nameCard_; }
    const std::shared_ptr<uikit::PopupPresenter>& presenter() const { return presenter_; }

    void Show();
    void pop();
    void Dismiss();
    void textBecomeFirst();
    void Share() {}

    // The height of the list: 57 a row, 9 below, 57 more for a Cancel row.
    double listHeight() const;

private:
    AlertView() = default;
    std::shared_ptr<uikit::View> makeBackground(uikit::View& host);
    std::shared_ptr<AlertTableView> table_;
    std::shared_ptr<VQAlertTextView> text_;
    std::shared_ptr<VQDocName> nameCard_;
    std::shared_ptr<uikit::PopupPresenter> presenter_;
    std::shared_ptr<AlertView> keepAlive_;  // held while the name card shows
};
