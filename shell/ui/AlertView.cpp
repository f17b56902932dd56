/*
 * Builds and shows modal alerts over a host view: a list of rows, a text-entry panel, or a
 * floating name card. A static factory records the settings, then Show() builds the list or panel
 * on first use and animates it in over a dimming backdrop, while pop() puts the name card up
 * through a PopupPresenter. Taps travel from the row or button through a stored callback to the
 * alert, which passes the result to its weakly held delegate. Dismiss() reverses Show(), finding
 * the backdrop by its tag. While visible, an alert is kept alive by its backdrop, or by itself for
 * the name card.
 */
#include "shell/ui/AlertView.h"

#include "platform/uikit/KeyControls.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"

using namespace uikit;

namespace {

// Alerts are laid out against the whole screen, not the bounds of the host, so they line up in a
// host that fills the screen.
Size screenSize() { return DeviceProfile::current().screenSize; }

// With no window yet, the device's own insets stand in for those of the first window.
EdgeInsets firstWindowInsets() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets();
    return DeviceProfile::current().safeAreaInsets;
}

// A mid grey (130/255 is about 0.51 white) at 60% opacity, which the backdrop fades to when an
// alert shows.
Color dimColor() { return Color::white(130.0 / 255, 0.6); }

// The icon's shape in black, or white in dark appearance.
ImagePtr coverImage(const ImagePtr& icon) {
    // A missing icon stays null, so a row whose image can't be found simply gets none.
    if (!icon) return nullptr;
    bool dark = DeviceProfile::current().userInterfaceStyle == UserInterfaceStyle::Dark;
    return icon->tinted(dark ? Color::white() : Color::black());
}

}  // namespace

// ---- AlertTableCell ----

AlertTableCell::AlertTableCell(const std::string& reuseIdentifier, int kind) : TableViewCell(reuseIdentifier) {
    // The kind decides which optional subview exists: ShowImage for 0, ShowBtn for 1, neither for
    // other values. The unused pointers stay unset, so cellForRow must touch only the one that
    // belongs to the kind it dequeued.
    setBackgroundColor(Color::clear());
    ContainView = std::make_shared<View>();
    contentView()->addSubview(ContainView);
    MainTitle = std::make_shared<Label>();
    ContainView->addSubview(MainTitle);
    if (kind == 0) {
        ShowImage = std::make_shared<ImageView>();
        ShowImage->setContentMode(ContentMode::ScaleAspectFit);
        ContainView->addSubview(ShowImage);
    } else if (kind == 1) {
        ShowBtn = std::make_shared<Button>();
        // The button is only a check mark. With interaction off it doesn't take the tap, which
        // then selects the row.
        ShowBtn->setUserInteractionEnabled(false);
        // The image is set for the selected state alone, so unselected rows show no mark.
        ShowBtn->setImage(Image::named("sort_sel"), ControlStateSelected);
        ContainView->addSubview(ShowBtn);
    } else {
        MainTitle->textAlignment = TextAlignment::Center;
    }
}

// ---- AlertTableView ----

AlertTableView::AlertTableView() : TableView(Style::Plain) {}

// A factory is needed because the table is its own data source and delegate: both need a
// shared_ptr to it, which its constructor can't yet provide.
std::shared_ptr<AlertTableView> AlertTableView::make() {
    std::shared_ptr<AlertTableView> t(new AlertTableView());
    t->separatorStyle = SeparatorStyle::None;
    t->setBackgroundColor(Color::clear());
    // Show() gives the table the full height of its rows, so there is nothing to scroll.
    t->scrollEnabled = false;
    t->dataSource = std::static_pointer_cast<TableViewDataSource>(t);
    t->setDelegate(std::static_pointer_cast<TableViewDelegate>(t));
    // The kind built for each identifier here must match what cellForRow expects from that
    // identifier.
    t->registerCell("AlertTableCellWithImageID", [](const std::string& id) { return std::make_shared<AlertTableCell>(id, 0); });
    t->registerCell("AlertTableCellWithButtonID", [](const std::string& id) { return std::make_shared<AlertTableCell>(id, 1); });
    t->registerCell("AlertTableCellWithOnlyTitleID",
                    [](const std::string& id) { return std::make_shared<AlertTableCell>(id, 2); });
    return t;
}

// Section 0 is the list; the other section is the single Cancel row.
int AlertTableView::numberOfRows(TableView&, int section) {
    return section == 0 ? static_cast<int>(TitleArray.size()) : 1;
}

// A clear header lets the dimmed backdrop show between the list card and the Cancel card.
ViewPtr AlertTableView::viewForHeader(TableView&, int) {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(Color::clear());
    return v;
}

TableViewCellPtr AlertTableView::cellForRow(TableView&, const IndexPath& ip) {
    const bool cancel = ip.section == 1;
    // Cancel uses the title-only cell whatever the Showstyle, since it has neither icon nor check
    // mark.
    const char* id = cancel || Showstyle == 2 ? "AlertTableCellWithOnlyTitleID"
                     : Showstyle == 1         ? "AlertTableCellWithButtonID"
                                              : "AlertTableCellWithImageID";
    auto cell = std::dynamic_pointer_cast<AlertTableCell>(dequeueReusableCell(id, ip));
    const double W = bounds().width();
    cell->setFrame({0, 0, W, 57});
    auto& box = *cell->ContainView;
    box.setFrame({20, 0, W - 40, 57});
    box.setBackgroundColor(VQColor::VQCellBgColor());
    // A dequeued cell may last have served another position. Its old separator and mask are
    // removed first, or lines would pile up and stale corners could remain.
    box.layer().removeAllSublayers();
    box.layer().mask.reset();
    cell->MainTitle->setTextColor(VQColor::VQTextColor());
    const double bw = W - 40;
    if (cancel) {
        cell->MainTitle->setText(localizedText("Button_Cancel"));
        cell->MainTitle->setFrame({0, 0, bw, 57});
    } else {
        // A row past the end of TitleArray gets an empty title rather than reading out of range.
        const std::string& title = ip.row < int(TitleArray.size()) ? TitleArray[ip.row] : std::string();
        cell->MainTitle->setText(title);
        if (Showstyle == 0) {
            ImagePtr icon = ip.row < int(ImageArray.size()) ? Image::named(ImageArray[ip.row]) : nullptr;
            cell->ShowImage->setImage(coverImage(icon));
            // The icon is centred in the 57-point row: (57 - 24) / 2 = 16.5. The title starts at
            // 51, 12 points after the icon ends at 39, and its width of bw - 66 leaves 15 points
            // free on the right.
            cell->ShowImage->setFrame({15, 16.5, 24, 24});
            cell->MainTitle->setFrame({51, 0, bw - 66, 57});
        } else if (Showstyle == 1) {
            cell->MainTitle->setFrame({15, 0, bw - 70, 57});
            // For a 390-point table bw is 350: the title spans 15 to 295 and the mark 305 to 335,
            // again 15 points from the edge.
            cell->ShowBtn->setFrame({bw - 45, 13.5, 30, 30});
            cell->ShowBtn->setSelected(ip.row == SelectIndex);
        } else {
            cell->MainTitle->setFrame({0, 0, bw, 57});
        }
    }
    // Curved corners: the list as one card, the Cancel row as another.
    const int rows = cancel ? 1 : static_cast<int>(TitleArray.size());
    // Only the outer rows are rounded. With three titles, row 0 gets the top corners, row 1 none
    // and row 2 the bottom ones; a lone row is first and last at once, so it gets all four.
    unsigned corners = 0;
    if (rows == 1) corners = RectCornerAllCorners;
    else if (ip.row == 0) corners = RectCornerTopLeft | RectCornerTopRight;
    else if (ip.row == rows - 1) corners = RectCornerBottomLeft | RectCornerBottomRight;
    if (corners) VQView::cornerRadius(box, 10, corners);
    // The separator lies along the top of every list row but the first, so n rows have n - 1 lines
    // and the Cancel card has none.
    if (!cancel && ip.row > 0) {
        auto line = std::make_shared<ShapeLayer>();
        line->frame = {0, 0, bw, 57};
        Path p;
        p.moveTo({0, 0});
        p.lineTo({bw, 0});
        line->path = p;
        line->lineWidth = 0.3;
        line->strokeColor = Color::gray();
        line->fillColor.reset();
        box.layer().addSublayer(line);
    }
    return cell;
}

void AlertTableView::didSelectRow(TableView&, const IndexPath& ip) {
    if (didSelect) didSelect(ip);
}

// ---- VQTextField ----

void VQTextField::draw(GraphicsContext& ctx, const Rect& rect) {
    // The base class draws first, so the dashed line lies on top of the field's own content. In
    // the 36-point field of VQAlertTextView it sits at y = 33.
    TextField::draw(ctx, rect);
    const double y = bounds().height() - 3;
    Path p;
    p.moveTo({0, y});
    p.lineTo({frame().maxX(), y});
    ctx.strokePath(p, Color::rgb255(0, 196, 180), 1, {12, 6});
}

// ---- VQAlertTextView ----

std::shared_ptr<VQAlertTextView> VQAlertTextView::initWithFrame(const Rect& frame, const std::string& placeholder,
                                                                const std::string& text, const std::string& title,
                                                                const std::string& confirmTitle,
                                                                const std::string& cancelTitle) {
    std::shared_ptr<VQAlertTextView> v(new VQAlertTextView());
    v->setFrame(frame);
    v->setBackgroundColor(VQColor::VQCellBgColor());
    v->TitleLabel = std::make_shared<Label>();
    v->TitleLabel->textAlignment = TextAlignment::Center;
    v->TextField = std::make_shared<VQTextField>();
    v->CancelBtn = std::make_shared<Button>();
    v->ConfirmBtn = std::make_shared<Button>();
    v->CancelBtn->setTitleColor(Color::gray());
    v->ConfirmBtn->setTitleColor(VQColor::VQMainColor());
    for (auto& s : std::vector<ViewPtr>{v->TitleLabel, v->TextField, v->CancelBtn, v->ConfirmBtn}) v->addSubview(s);
    // From the top: title 15 to 35, field 45 to 81, buttons 91 to 131. Show() reads the bottom of
    // ConfirmBtn to size the panel, so moving these rows changes its height too.
    v->TitleLabel->makeConstraints([](ConstraintMaker& m) {
        m.left().equalToSuperview().offset(15);
        m.right().equalToSuperview().offset(-15);
        m.top().equalToSuperview().offset(15);
        m.height().equalTo(20.0);
    });
    v->TextField->makeConstraints([](ConstraintMaker& m) {
        m.left().equalToSuperview().offset(15);
        m.right().equalToSuperview().offset(-15);
        m.top().equalToSuperview().offset(45);
        m.height().equalTo(36.0);
    });
    v->CancelBtn->makeConstraints([](ConstraintMaker& m) {
        m.left().equalToSuperview().offset(15);
        // Each button takes half the width less 22.5, which leaves 15 points at both edges and
        // between them. In a 350-point panel each is 152.5 wide: Cancel ends at 167.5 and Confirm
        // starts at 182.5.
        m.width().equalToSuperview().multipliedBy(0.5).offset(-22.5);
        m.top().equalToSuperview().offset(91);
        m.height().equalTo(40.0);
    });
    v->ConfirmBtn->makeConstraints([](ConstraintMaker& m) {
        m.right().equalToSuperview().offset(-15);
        m.width().equalToSuperview().multipliedBy(0.5).offset(-22.5);
        m.top().equalToSuperview().offset(91);
        m.height().equalTo(40.0);
    });

    v->TitleLabel->setText(title);
    v->TextField->placeholder = placeholder;
    if (!text.empty()) v->TextField->setText(text);
    v->ConfirmBtn->setTitle(confirmTitle);
    if (!cancelTitle.empty()) {
        v->CancelBtn->setTitle(cancelTitle);
    } else {
        // An empty cancel title means a panel with one button. The constraints of ConfirmBtn are
        // remade, not added to, because the old half width would conflict with the new left and
        // right edges.
        v->CancelBtn->setHidden(true);
        v->ConfirmBtn->remakeConstraints([](ConstraintMaker& m) {
            m.left().equalToSuperview().offset(0);
            m.right().equalToSuperview().offset(-22);
            m.top().equalToSuperview().offset(91);
            m.height().equalTo(40.0);
        });
    }
    v->layer().cornerRadius = 5;
    v->setClipsToBounds(true);
    // The buttons belong to the panel and store these closures, so a strong capture would form a
    // cycle and the panel would never be freed.
    std::weak_ptr<VQAlertTextView> weak = v;
    v->CancelBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock(); me && me->VQAlertTextViewCancelAction) me->VQAlertTextViewCancelAction(true);
    });
    v->ConfirmBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock(); me && me->VQAlertTextViewConfirmAction)
            me->VQAlertTextViewConfirmAction(me->TextField->text());
    });
    v->layoutIfNeeded();
    return v;
}

// ---- VQDocName ----

std::shared_ptr<VQDocName> VQDocName::initWithFrame(const Rect& frame, const std::string& nibName) {
    std::shared_ptr<VQDocName> v(new VQDocName());
    v->xibName = nibName;
    v->setFrame(frame);
    v->setBackgroundColor(VQColor::VQCellBgColor());
    // The layout is computed once from the given frame. For the 320 by 210 card of pop() the field
    // is 280 wide and the two buttons, each 160 wide, start at y = 160.
    const double W = frame.width(), H = frame.height();
    v->titleLbl = std::make_shared<Label>(Rect{0, 20, W, 24});
    v->titleLbl->textAlignment = TextAlignment::Center;
    v->titleLbl->setFont(Font::boldSystem(17));
    v->contentField = std::make_shared<TextField>(Rect{20, 70, W - 40, 40});
    v->cancelBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, H - 50, W / 2, 50});
    v->cancelBtn->setTitle(localizedText("Button_Cancel"));
    v->cancelBtn->setTitleColor(Color::gray());
    v->DoneBtn = std::make_shared<Button>(ButtonType::Custom, Rect{W / 2, H - 50, W / 2, 50});
    v->DoneBtn->setTitle(localizedText("Button_OK"));
    v->DoneBtn->setTitleColor(VQColor::VQMainColor());
    for (auto& s : std::vector<ViewPtr>{v->titleLbl, v->contentField, v->cancelBtn, v->DoneBtn}) v->addSubview(s);
    std::weak_ptr<VQDocName> weak = v;
    v->DoneBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->DoneBtnAction();
    });
    v->cancelBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancelBtnAction();
    });
    return v;
}

// An empty field confirms the placeholder: with "Notes" as placeholder and nothing typed,
// contentBlock receives "Notes".
void VQDocName::DoneBtnAction() {
    if (!contentBlock) return;
    const std::string& text = contentField->text();
    contentBlock(text.empty() ? contentField->placeholder : text);
}

// Cancel is reported through the same callback as an empty string, so the receiver must tell the
// two apart by the text.
void VQDocName::cancelBtnAction() {
    if (contentBlock) contentBlock("");
}

void VQDocName::draw(GraphicsContext& ctx, const Rect&) {
    // The divider lines belong to the "VQFolderName" layout; the card made by pop() is named
    // "VQDocName" and draws none.
    if (xibName != "VQFolderName") return;
    // One device pixel in points, for example 0.5 at scale 2, which gives the thinnest sharp line.
    const double px = 1 / DeviceProfile::current().scale;
    Rect f = contentField->frame();
    Rect c = cancelBtn->frame();
    const double W = bounds().width();
    ctx.fillRect({f.x(), f.maxY() + 5, f.width(), px}, Color::gray());
    ctx.fillRect({0, c.y(), W, px}, Color::gray());
    ctx.fillRect({W / 2, c.y(), px, bounds().height() - c.y()}, Color::gray());
}

// ---- AlertView ----

std::shared_ptr<AlertView> AlertView::initWithShowView(const std::shared_ptr<View>& host, std::vector<std::string> titles,
                                                       unsigned rowKind, std::vector<std::string> images, bool hasCancel,
                                                       int selectIndex, unsigned placement) {
    // istable selects the branch that Show() and Dismiss() take. The host is kept weakly, so an
    // alert never keeps its screen alive.
    std::shared_ptr<AlertView> a(new AlertView());
    a->ShowView = host;
    a->istable = "table";
    a->TitleArray = std::move(titles);
    a->Showstyle = rowKind;
    a->ImageArray = std::move(images);
    a->HasCancel = hasCancel;
    a->SelectIndex = selectIndex;
    a->style = placement;
    return a;
}

std::shared_ptr<AlertView> AlertView::initWithShowView(const std::shared_ptr<View>& host, const std::string& placeholder,
                                                       const std::string& content, const std::string& title,
                                                       const std::string& confirmTitle, const std::string& cancelTitle,
                                                       unsigned placement) {
    std::shared_ptr<AlertView> a(new AlertView());
    a->ShowView = host;
    a->istable = "text";
    a->Placeholder = placeholder;
    a->Content = content;
    a->Title = title;
    a->ConfirmTitle = confirmTitle;
    a->CancelTitle = cancelTitle;
    a->style = placement;
    return a;
}

std::shared_ptr<AlertView> AlertView::initWithShowView(const std::shared_ptr<View>& host,
                                                       std::vector<foundation::Value> data) {
    std::shared_ptr<AlertView> a(new AlertView());
    a->ShowView = host;
    a->DataArray = std::move(data);
    // Makes Dismiss() fade and remove the backdrop alone, before it looks at istable.
    a->shareStyle = true;
    return a;
}

// No host is set, so Show() and Dismiss() return at once for this alert; it is meant for pop().
std::shared_ptr<AlertView> AlertView::initWithNewDocWithPlaceholder(const std::string& placeholder) {
    std::shared_ptr<AlertView> a(new AlertView());
    a->Placeholder = placeholder;
    return a;
}

// 57 points a row plus 9 fixed points. Three titles with Cancel give 171 + 9 + 57 = 237.
double AlertView::listHeight() const { return 57.0 * TitleArray.size() + 9 + (HasCancel ? 57 : 0); }

// Built on first call from the settings of that moment. Later changes to the alert's TitleArray
// don't reach the table, though listHeight() would count them. The alert must already be owned by
// a shared_ptr, as the factories ensure, because shared_from_this() is used.
const std::shared_ptr<AlertTableView>& AlertView::tableView() {
    if (!table_) {
        table_ = AlertTableView::make();
        table_->TitleArray = TitleArray;
        table_->ImageArray = ImageArray;
        table_->Showstyle = Showstyle;
        table_->HasCancel = HasCancel;
        table_->SelectIndex = SelectIndex;
        std::weak_ptr<AlertView> weak = shared_from_this();
        table_->didSelect = [weak](const IndexPath& ip) {
            auto me = weak.lock();
            if (!me) return;
            // Only list rows are reported; Cancel just dismisses. The delegate is called before
            // the alert starts to close, and a delegate that no longer exists is skipped.
            if (ip.section == 0)
                if (auto d = me->delegte.lock()) d->DidselectIndex(ip.row, *me);
            me->Dismiss();
        };
    }
    return table_;
}

const std::shared_ptr<VQAlertTextView>& AlertView::textView() {
    if (!text_) {
        // The panel starts wholly above the screen, with its bottom edge at -68.5, so Show() makes
        // it drop in from the top.
        text_ = VQAlertTextView::initWithFrame({0, -168.5, screenSize().width, 100}, Placeholder, Content, Title,
                                               ConfirmTitle, CancelTitle);
        std::weak_ptr<AlertView> weak = shared_from_this();
        text_->VQAlertTextViewCancelAction = [weak](bool) {
            if (auto me = weak.lock()) me->Dismiss();
        };
        // Confirm only passes the text on. The panel stays open until Dismiss() is called, so a
        // delegate can keep it up after an answer it doesn't accept.
        text_->VQAlertTextViewConfirmAction = [weak](const std::string& text) {
            auto me = weak.lock();
            if (!me) return;
            if (auto d = me->delegte.lock()) d->AlertSaveContent(text, *me);
        };
    }
    return text_;
}

std::shared_ptr<View> AlertView::makeBackground(View& host) {
    // The background holds the alert while it shows: nothing else need keep it.
    auto keep = shared_from_this();
    // The closure holds the alert strongly and the host holds the backdrop, so the caller may drop
    // its own pointer after Show(). Removing the backdrop ends that ownership, which is why each
    // path through Dismiss() must remove it.
    auto bg = std::make_shared<Backdrop>(host.bounds(), [keep] { keep->Dismiss(); });
    bg->tag = kBackgroundTag;
    bg->setBackgroundColor(Color::clear());
    host.addSubview(bg);
    return bg;
}

void AlertView::Show() {
    auto host = ShowView.lock();
    if (!host) return;
    const Size screen = screenSize();
    // The backdrop is added before the list or panel, so that it lies beneath them and gets just
    // the taps outside.
    auto bg = makeBackground(*host);
    if (istable == "table") {
        auto& table = tableView();
        // The starting frame of the slide: at the bottom edge with no height.
        table->setFrame({0, screen.height, screen.width, 0});
        host->addSubview(table);
        const double h = listHeight();
        if (style == 0) {
            double b = firstWindowInsets().bottom;
            // Devices without a bottom inset still get a 10-point margin. On an 844-point screen
            // with an inset of 34, a 237-point list ends up at y = 573.
            if (b == 0) b = 10;
            View::animate(0.25, [&] {
                bg->setBackgroundColor(dimColor());
                table->setFrame({0, screen.height - h - b, screen.width, h});
            });
        } else {
            // Other placements put the list at its centred frame straight away and animate only
            // the dimming.
            table->setFrame({0, (screen.height - h) / 2, screen.width, h});
            View::animate(0.25, [&] { bg->setBackgroundColor(dimColor()); });
        }
        // Cells take their width from the table's bounds, so the reload comes after the frame is
        // set.
        table->reloadData();
    } else if (istable == "text") {
        auto& panel = textView();
        host->addSubview(panel);
        panel->layoutIfNeeded();
        // This frame is the result of constraints, so it is valid only after the layout pass
        // above. With the bottom at 131, the top panel is 140 points high and the centred one 149.
        const double confirmBottom = panel->ConfirmBtn->frame().maxY();
        View::animate(0.25, [&] {
            bg->setBackgroundColor(dimColor());
            if (style == 2)
                panel->setFrame({0, firstWindowInsets().top, screen.width, confirmBottom + 9});
            else
                panel->setFrame({20, (screen.height - confirmBottom - 9) / 2, screen.width - 40, confirmBottom + 18});
        });
    }
}

void AlertView::Dismiss() {
    auto host = ShowView.lock();
    if (!host) return;
    auto bg = host->viewWithTag(kBackgroundTag);
    const Size screen = screenSize();
    // Removing the backdrop may release the last other reference to the alert. This one, captured
    // by the completions too, keeps it alive until the animation ends.
    auto keep = shared_from_this();
    if (shareStyle) {
        View::animate(0.1, [&] {
            if (bg) bg->setBackgroundColor(Color::clear());
        }, [bg, keep](bool) {
            if (bg) bg->removeFromSuperview();
        });
        return;
    }
    if (istable == "table") {
        // Reads the member and not tableView(), so that dismissing never builds a table just to
        // remove it.
        auto table = table_;
        View::animate(0.25, [&] {
            if (bg) bg->setBackgroundColor(Color::clear());
            // Only the bottom list slides out; a centred one stays in place while the backdrop
            // fades and is removed at the end.
            if (table && style == 0) table->setFrame({0, screen.height, screen.width, 0});
        }, [bg, table, keep](bool) {
            if (bg) bg->removeFromSuperview();
            if (table) table->removeFromSuperview();
        });
    } else if (istable == "text") {
        auto panel = text_;
        // The keyboard is sent away first, so it leaves along with the panel.
        if (panel) panel->TextField->resignFirstResponder();
        View::animate(0.25, [&] {
            if (bg) bg->setBackgroundColor(Color::clear());
            if (panel) panel->setFrame({0, screen.height, screen.width, 0});
        }, [bg, panel, keep](bool) {
            if (bg) bg->removeFromSuperview();
            if (panel) panel->removeFromSuperview();
        });
    } else if (bg) {
        bg->removeFromSuperview();
    }
}

void AlertView::pop() {
    nameCard_ = VQDocName::initWithFrame({0, 0, 320, 210}, "VQDocName");
    nameCard_->layer().cornerRadius = 10;
    nameCard_->setClipsToBounds(true);
    nameCard_->contentField->placeholder = Placeholder;
    presenter_ = std::make_shared<PopupPresenter>(nameCard_);
    presenter_->popStyle = PopupPopStyle::None;
    presenter_->dismissStyle = PopupDismissStyle::None;
    presenter_->popDuration = presenter_->dismissDuration = 1.0;
    presenter_->dragDirections = PopupDirectionAll;
    presenter_->sweepDirections = PopupDirectionAll;
    presenter_->sweepDismissStyle = PopupDismissStyle::Fade;
    presenter_->dismissOnMaskTouched = true;
    // There is no backdrop here to own the alert, so it holds itself until didDismiss clears this
    // pointer. Without it, the weak captures below would find nothing once the caller lets go.
    keepAlive_ = shared_from_this();
    std::weak_ptr<AlertView> weak = shared_from_this();
    presenter_->didDismiss = [weak](PopupPresenter&) {
        if (auto me = weak.lock()) me->keepAlive_.reset();
    };
    // Both Done and Cancel arrive here, Cancel as an empty string. A dismissal by touching the
    // mask or dragging bypasses this callback, so the delegate gets no text.
    nameCard_->contentBlock = [weak](const std::string& text) {
        auto me = weak.lock();
        if (!me) return;
        // Dismissing can clear keepAlive_, so a strong reference is held until the delegate has
        // been called.
        auto keep = me;
        if (me->presenter_) me->presenter_->dismiss();
        if (auto d = me->delegte.lock()) d->AlertSaveContent(text, *me);
    };
    presenter_->show();
    // Focus is requested after show(), since a field can take the keyboard only once it is in a
    // window.
    nameCard_->contentField->becomeFirstResponder();
}

// Works on whichever field has been built, so call it after Show() or pop(); before that, and for
// lists, it does nothing.
void AlertView::textBecomeFirst() {
    if (text_) text_->TextField->becomeFirstResponder();
    else if (nameCard_) nameCard_->contentField->becomeFirstResponder();
}
