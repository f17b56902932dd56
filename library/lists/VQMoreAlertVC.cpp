/*
 * Shows a small panel of icon and title rows over a clear full-screen view and reports the row
 * picked. The table is made on first use from imageArray and sourceRect, so these and titleArray
 * must be filled before viewDidAppear, which adds the table and fades it in. A tap on a row or
 * around the panel ends in close, which fades the table out, dismisses the controller and then
 * runs the row's callback, if there is one.
 */
#include "library/lists/VQMoreAlertVC.h"

#include "platform/uikit/Device.h"
#include "platform/uikit/KeyControls.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"

using namespace uikit;

namespace {
EdgeInsets windowInsets() {
    auto windows = Application::shared().windows();
    return windows.empty() ? DeviceProfile::current().safeAreaInsets : windows.front()->windowSafeAreaInsets();
}
}  // namespace

// The frame is worked out once, from the number of images at that moment; a later change to the
// array does not resize the panel.
const std::shared_ptr<TableView>& VQMoreAlertVC::tableView() {
    if (table_) return table_;
    double w = DeviceProfile::current().screenSize.width;
    table_ = std::make_shared<TableView>(
        Rect{w - 164, windowInsets().top + sourceRect.height(), kPanelWidth, kRowHeight * double(imageArray.size())},
        TableView::Style::Plain);
    table_->separatorStyle = TableView::SeparatorStyle::None;
    table_->scrollEnabled = false;
    table_->setBackgroundColor(Color::rgb255(120, 120, 120));
    table_->setAlpha(0);
    VQView::shadow(*table_, Color::clear(), 0.2f, 8, {0, 0}, 8);
    table_->rowHeight = kRowHeight;
    // Shares ownership with the controller while pointing at its data source part; a new shared
    // pointer made from this alone would count owners separately and delete the controller twice.
    table_->dataSource = std::shared_ptr<TableViewDataSource>(self(), static_cast<TableViewDataSource*>(this));
    table_->setDelegate(std::shared_ptr<TableViewDelegate>(self(), static_cast<TableViewDelegate*>(this)));
    return table_;
}

void VQMoreAlertVC::loadView() { setView(std::make_shared<View>(DeviceProfile::current().screenBounds())); }

void VQMoreAlertVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The back view catches taps around the panel (and Escape).
    std::weak_ptr<ViewController> weak = self();
    // The weak pointer is tested before close, since this may be gone by the time the tap is
    // handled.
    auto back = std::make_shared<Backdrop>(view()->bounds(), [this, weak] {
        if (weak.lock()) close(nullptr);
    });
    back->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    // At the very back, so that taps on the rows reach the table.
    view()->insertSubview(back, 0);
}

void VQMoreAlertVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    view()->setBackgroundColor(Color::clear());
}

void VQMoreAlertVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    auto& table = tableView();
    view()->addSubview(table);
    view()->bringSubviewToFront(table);
    table->reloadData();
    View::animate(0.3, [table] { table->setAlpha(1); });
}

TableViewCellPtr VQMoreAlertVC::cellForRow(TableView& tv, const IndexPath& ip) {
    // The id names the row, so a reused cell only returns to the same place.
    std::string id = "cell " + std::to_string(ip.section) + " " + std::to_string(ip.row);
    auto cell = tv.dequeueReusableCell(id);
    if (!cell) cell = std::make_shared<TableViewCell>(id);
    cell->selectionStyle = TableViewCell::SelectionStyle::None;
    cell->setBackgroundColor(Color::clear());
    cell->contentView()->setBackgroundColor(Color::clear());
    // A reused cell still has its old icon, title and line. The loop runs over a copy because each
    // removal changes the original list.
    for (auto& sub : std::vector<ViewPtr>(cell->contentView()->subviews())) sub->removeFromSuperview();
    auto image = Image::named(imageArray[size_t(ip.row)]);
    if (image) image = image->tinted(Color::white());
    auto icon = std::make_shared<ImageView>(image);
    // A missing image still takes up 22 points, so the title starts at 12 + 22 + 12 = 46 as it
    // would beside an icon of that width.
    Size s = image ? image->size() : Size{22, 22};
    icon->setFrame({12, 24 - s.height / 2, s.width, s.height});
    cell->contentView()->addSubview(icon);
    double right = 12 + s.width;
    auto title = std::make_shared<Label>(Rect{right + 12, 0, kPanelWidth - right - 16, 48});
    title->setTextColor(Color::white());
    title->setFont(Font::named("SFProText-Regular", 15));
    title->setText(titleArray[size_t(ip.row)]);
    cell->contentView()->addSubview(title);
    // The last row gets no line below it.
    if (ip.row + 1 < int(titleArray.size())) {
        // One device pixel: a third of a point at scale 3.
        double px = 1 / DeviceProfile::current().scale;
        auto line = std::make_shared<View>(Rect{0, kRowHeight - px, kPanelWidth, px});
        line->setBackgroundColor(VQColor::VQSegColor());
        cell->contentView()->addSubview(line);
    }
    return cell;
}

void VQMoreAlertVC::didSelectRow(TableView&, const IndexPath& ip) {
    std::string title = titleArray[size_t(ip.row)];
    std::weak_ptr<ViewController> weak = self();
    // The callback waits until the panel is dismissed, and is dropped if the controller is gone by
    // then.
    close([this, weak, ip, title] {
        if (weak.lock() && MoreAlertClick) MoreAlertClick(ip, title);
    });
}

void VQMoreAlertVC::close(std::function<void()> after) {
    // Taps during the fade are ignored, so the dismissal and the callback happen at most once, and
    // the first tap decides.
    if (closing_) return;
    closing_ = true;
    auto table = table_;
    // Keeps the controller alive until the fade has ended and dismiss is called.
    auto me = self();
    View::animate(0.2, [table] { table->setAlpha(0); }, [me, after = std::move(after)](bool) {
        me->dismiss(false, [after] {
            if (after) after();
        });
    });
}
