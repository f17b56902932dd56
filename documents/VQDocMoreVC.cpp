/*
 * Presents a list of options as a sheet that slides up on iPhone or as a rows-only pop-over on
 * iPad, and builds the card that shows a document's details. The opener fills the title and image
 * arrays before the view loads; the images set the number of rows and the titles are matched to
 * them by index. On iPhone the content waits below the screen, slides in once the view has
 * appeared, and slides out again before the controller is dismissed. A chosen row is reported
 * through a weak delegate, while cancelling reports nothing. The card gets its texts before its
 * views are built, and a popup presenter shows and closes it.
 */
#include "documents/VQDocMoreVC.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/PopupPresenter.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/VQString.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {

const Color kDark = Color::rgb255(51, 51, 51);
// A row: the icon, the title from x 56, and at its end the room the iPad
// pop-over keeps (the check mark's on the checked row).
constexpr double kTitleX = 56, kPadCheckRoom = 44, kPadEndRoom = 16;

// One font for both measuring and drawing: popoverSize() sizes the pop-over with it and
// cellForRow() draws with it. If the two differed, titles could be cut.
Font titleFont() { return Font::named("SFProText-Regular", 17); }

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

// The window's own inset comes first; the device profile stands in while the application has no
// window.
double bottomInset() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets().bottom;
    return DeviceProfile::current().safeAreaInsets.bottom;
}

}  // namespace

VQDocMoreVC::VQDocMoreVC() : BaseViewController(isPad() ? "VQDocMoreVC_iPad" : "VQDocMoreVC") {}

void VQDocMoreVC::loadView() {
    const auto screen = DeviceProfile::current().screenBounds();
    auto root = std::make_shared<View>(screen);
    setView(root);
    bgView = std::make_shared<View>(screen);
    bgView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    root->addSubview(bgView);
    titleLbl = std::make_shared<Label>(Rect{20, 0, screen.width() - 40, 60});
    titleLbl->textAlignment = TextAlignment::Center;
    cancelBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, screen.width(), 56});
    cancelBtn->accessibilityIdentifier = "cancelBtn";
    // The button belongs to this controller, so its action holds the controller weakly; a strong
    // pointer would keep both alive for good.
    std::weak_ptr<VQDocMoreVC> weak = std::static_pointer_cast<VQDocMoreVC>(self());
    cancelBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancenBtnAction();
    });
    keyControls.cancel = cancelBtn;  // on iPad, where it is hidden, Escape closes the pop-over
    tableView = std::make_shared<TableView>(Rect{0, 60, screen.width(), 0}, TableView::Style::Plain);
    tableView->separatorStyle = TableView::SeparatorStyle::None;
    tableView->rowHeight = 48;
    // Placed just below the screen with no height yet. On iPhone viewDidAppear() gives it the real
    // size, adds it to the view and slides it up.
    contentView = std::make_shared<View>(Rect{0, screen.height(), screen.width(), 0});
    contentView->setBackgroundColor(Color::white());
    contentView->addSubview(titleLbl);
    contentView->addSubview(tableView);
    contentView->addSubview(cancelBtn);
    // popoverSize() is read here, so the arrays, docMoreType and vqFile must be set before the
    // view loads; a longer title set later would not widen this frame. Adding the table to the
    // root takes it out of contentView, which viewDidAppear() does not show on iPad, so the title
    // and Cancel stay off the pop-over.
    if (isPad()) {
        // The pop-over shows the rows only.
        root->setFrame({0, 0, popoverSize().width, popoverSize().height});
        tableView->setFrame(root->bounds());
        tableView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        root->addSubview(tableView);
    }
}

void VQDocMoreVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    cancelBtn->setTitle(localizedText("Button_Cancel"));
    titleLbl->setTextColor(kDark);
    // A title that is already in the label wins; the default fills an empty one.
    if (titleLbl->text().empty()) titleLbl->setText(localizedText("Alert_MoreOptions"));
    if (docMoreType == 2 || docMoreType == 3) titleLbl->setFont(Font::named("SFProText-Medium", 17));
    auto me = std::static_pointer_cast<VQDocMoreVC>(self());
    tableView->dataSource = std::static_pointer_cast<TableViewDataSource>(me);
    tableView->setDelegate(std::static_pointer_cast<TableViewDelegate>(me));
}

void VQDocMoreVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Starts clear so that viewDidAppear() can fade the dimming in from nothing.
    view()->setBackgroundColor(Color::clear());
    cancelBtn->setTitleColor(kDark);
    tableView->reloadData();
}

// The 116 is the title's 60 plus the Cancel button's 56. Two rows with a bottom inset of 34 give
// 96 + 116 + 34 = 246. The rows are counted by images, as in numberOfRows().
double VQDocMoreVC::sheetHeight() const { return 48.0 * double(imageArray.size()) + 116 + bottomInset(); }

void VQDocMoreVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (isPad()) return;
    const auto screen = DeviceProfile::current().screenBounds();
    const double h = sheetHeight();
    // Set outside the animation: the sheet needs its full height below the screen first, so that
    // it moves up by h without also growing.
    contentView->setFrame({0, screen.height(), screen.width(), h});
    tableView->setFrame({0, 60, screen.width(), 48.0 * double(imageArray.size())});
    cancelBtn->setFrame({0, 60 + 48.0 * double(imageArray.size()), screen.width(), 56});
    // Top corners rounded; the bottom ones lie past the screen's edge.
    contentView->layer().cornerRadius = 12;
    contentView->setClipsToBounds(true);
    view()->addSubview(contentView);
    View::animate(0.3, [this, screen, h] {
        view()->setBackgroundColor(Color::rgb255(51, 51, 51, 0.3));
        contentView->setFrame({0, screen.height() - h, screen.width(), h});
    });
}

// Rows carry localised text, so the comparison is made with the localised title as well. The check
// for a null vqFile comes before isCover(), so an opener that sets no page gets no check mark.
bool VQDocMoreVC::isChecked(const std::string& title) const {
    return docMoreType == 2 && vqFile && title == localizedText("Button_SetasCover") && vqFile->isCover();
}

// Takes the widest title, with 200 as the least width. A title 150 wide needs 56 + 150 + 16 = 222,
// or 56 + 150 + 44 = 250 on the checked row. The huge measuring width keeps the text on one line,
// and rounding up stops a fraction of a point from cutting it.
Size VQDocMoreVC::popoverSize() const {
    double w = 200;
    for (const auto& text : titleArray) {
        const double room = isChecked(text) ? kPadCheckRoom : kPadEndRoom;
        w = std::max(w, std::ceil(kTitleX + boundingRect(text, titleFont(), {1e6, 48}, 1).width + room));
    }
    return {w, 48.0 * double(imageArray.size())};
}

// Builds a new cell on each call, so no colour, alpha or check mark is left over from another row.
TableViewCellPtr VQDocMoreVC::cellForRow(TableView&, const IndexPath& ip) {
    auto cell = std::make_shared<TableViewCell>();
    const double w = tableView->bounds().width();
    cell->setFrame({0, 0, w, 48});
    cell->selectionStyle = TableViewCell::SelectionStyle::None;
    auto logo = std::make_shared<ImageView>(Rect{20, 12, 24, 24});
    const size_t row = size_t(ip.row);
    if (row < imageArray.size()) logo->setImage(Image::named(imageArray[row]));
    // The images decide how many rows exist, so a row can lie past the last title; it then shows
    // empty text instead of reading out of range.
    const std::string text = row < titleArray.size() ? titleArray[row] : "";
    const bool checked = isChecked(text);
    // The sheet keeps room for the check mark on every row; the iPad's narrow
    // pop-over only on the row that shows it, so the titles are not cut.
    const double checkRoom = !isPad() ? 70 : checked ? kPadCheckRoom : kPadEndRoom;
    // On a sheet 390 wide the title gets 390 - 56 - 70 = 264; on a plain row of a 200 wide
    // pop-over, 200 - 56 - 16 = 128. The lower bound of 0 keeps a very narrow table from giving a
    // negative width.
    auto title = std::make_shared<Label>(Rect{kTitleX, 0, std::max(0.0, w - kTitleX - checkRoom), 48});
    title->setText(text);
    title->setFont(titleFont());
    title->setTextColor(kDark);
    title->accessibilityIdentifier = text;
    // This just dims the row; didSelectRow() is what refuses the tap.
    if (!InteractionEnabled) {
        logo->setAlpha(0.5);
        title->setAlpha(0.5);
    }
    if (checked) {
        // On iPad the 20 wide mark ends 16 from the edge and starts 8 after the title's frame,
        // which ends at w - 44. On iPhone it starts 10 after the title, which ends at w - 70.
        auto check = std::make_shared<ImageView>(Rect{isPad() ? w - 36 : w - 60, 14, 20, 20});
        check->setImage(Image::named("sort_sel"));
        check->accessibilityIdentifier = "sort_sel";
        cell->contentView()->addSubview(check);
        title->setTextColor(VQColor::VQMainColor());
    }
    // Comes after the check-mark colour, so red wins on the delete row.
    if (text == localizedText("Button_Delete")) title->setTextColor(Color::rgb255(240, 44, 44));
    cell->contentView()->addSubview(logo);
    cell->contentView()->addSubview(title);
    return cell;
}

// The reverse of the slide in viewDidAppear(). The callback runs when the animation ends, whether
// or not it reports that it finished, so an interrupted slide still leads to the dismissal. An
// empty callback is allowed.
void VQDocMoreVC::slideOut(std::function<void()> then) {
    const auto screen = DeviceProfile::current().screenBounds();
    const double h = sheetHeight();
    View::animate(
        0.3,
        [this, screen, h] {
            view()->setBackgroundColor(Color::clear());
            contentView->setFrame({0, screen.height(), screen.width(), h});
        },
        [then = std::move(then)](bool) {
            if (then) then();
        });
}

void VQDocMoreVC::didSelectRow(TableView&, const IndexPath& ip) {
    if (!InteractionEnabled) return;
    const std::string title = size_t(ip.row) < titleArray.size() ? titleArray[size_t(ip.row)] : "";
    auto me = std::static_pointer_cast<VQDocMoreVC>(self());
    // Holds the controller strongly, because the delegate is handed a reference to it after the
    // dismissal has begun. The delegate is locked at the moment of the call, so an opener that has
    // gone is skipped.
    auto tell = [me, ip, title] {
        if (auto d = me->delegate.lock()) d->DocMoreDidSelectedIndexPath(ip, title, me->docMoreType, *me);
    };
    // On iPad the delegate is told as soon as the dismissal has been started. On iPhone it is told
    // as the completion of the dismissal, after the slide, so the opener can show its next screen
    // without the sheet in the way.
    if (isPad()) {
        dismiss(true);
        tell();
        return;
    }
    slideOut([me, tell] { me->dismiss(false, tell); });
}

void VQDocMoreVC::cancenBtnAction() {
    auto me = std::static_pointer_cast<VQDocMoreVC>(self());
    if (isPad()) {
        dismiss(true);
        return;
    }
    slideOut([me] { me->dismiss(false); });
}

// ---- The information card ----

VQDocInfoView::VQDocInfoView(const Rect& frame) : View(frame) {}

// The arrays are filled before build(), which loads the table at its end. build() is separate from
// the constructor because it takes shared pointers to the card through self().
std::shared_ptr<VQDocInfoView> VQDocInfoView::make(const Rect& frame, const std::string&, std::vector<std::string> titles,
                                                   std::vector<std::string> values) {
    auto v = std::make_shared<VQDocInfoView>(frame);
    v->titleArray = std::move(titles);
    v->valueArray = std::move(values);
    v->build();
    return v;
}

void VQDocInfoView::build() {
    const double w = bounds().width(), h = bounds().height();
    setBackgroundColor(Color::white());
    titleLbl = std::make_shared<Label>(Rect{0, 16, w, 30});
    titleLbl->textAlignment = TextAlignment::Center;
    titleLbl->setFont(Font::named("SFProText-Medium", 17));
    titleLbl->setText(localizedText("title_DocInfo"));
    addSubview(titleLbl);
    // Six rows of 40 fill the 240 exactly. With a card height of 356 the table ends at 296 and the
    // close button starts at 300.
    tableView = std::make_shared<TableView>(Rect{0, 56, w, 240}, TableView::Style::Plain);
    tableView->separatorStyle = TableView::SeparatorStyle::None;
    tableView->rowHeight = 40;
    addSubview(tableView);
    closeBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, h - 56, w, 56});
    closeBtn->setTitle(localizedText("Button_Close"));
    closeBtn->setTitleColor(VQColor::VQMainColor());
    closeBtn->accessibilityIdentifier = "closeBtn";
    std::weak_ptr<VQDocInfoView> weak = std::static_pointer_cast<VQDocInfoView>(self());
    closeBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->closeBtnAction();
    });
    addSubview(closeBtn);
    auto me = std::static_pointer_cast<VQDocInfoView>(self());
    tableView->dataSource = std::static_pointer_cast<TableViewDataSource>(me);
    tableView->setDelegate(std::static_pointer_cast<TableViewDelegate>(me));
    tableView->reloadData();
}

TableViewCellPtr VQDocInfoView::cellForRow(TableView&, const IndexPath& ip) {
    auto cell = std::make_shared<TableViewCell>();
    const double w = bounds().width();
    cell->setFrame({0, 0, w, 40});
    cell->selectionStyle = TableViewCell::SelectionStyle::None;
    const size_t row = size_t(ip.row);
    auto title = std::make_shared<Label>();
    title->setText(row < titleArray.size() ? titleArray[row] : "");
    title->setFont(Font::named("SFProText-Regular", 17));
    title->setTextColor(Color::rgb255(69, 69, 69, 0.8));
    auto ts = title->intrinsicContentSize();
    title->setFrame({24, 0, ts.width, 44});
    // The value takes what the measured title leaves, with a gap of 12 and a margin of 24. On a
    // card 311 wide, a title 80 wide puts the value at 116 with a width of 311 - 24 - 116 = 171.
    auto value = std::make_shared<Label>(Rect{24 + ts.width + 12, 0, std::max(0.0, w - 24 - (24 + ts.width + 12)), 44});
    value->setText(row < valueArray.size() ? valueArray[row] : "", userParts);
    // Row 5 is the location, the last entry of titlesForDoc(), and usually the longest text, hence
    // the smaller size. Reordering the rows means changing this index.
    value->setFont(Font::named("SFProText-Regular", row == 5 ? 14 : 16));
    value->setTextColor(Color::rgb255(51, 51, 51));
    value->textAlignment = TextAlignment::Right;
    value->numberOfLines = 2;
    // Cutting in the middle keeps both ends of a long location: the top of the path and the
    // document's name.
    value->lineBreakMode = LineBreakMode::TruncateMiddle;
    cell->contentView()->addSubview(title);
    cell->contentView()->addSubview(value);
    return cell;
}

void VQDocInfoView::closeBtnAction() {
    if (InfoViewAction) InfoViewAction();
}

std::vector<std::string> VQDocInfoView::titlesForDoc() {
    std::vector<std::string> out;
    // The order must match valuesForDoc(), since title and value are paired by index alone.
    for (const char* k : {"Sort_Name", "title_added", "title_lastModify", "title_pages", "title_size", "title_location"})
        out.push_back(localizedText(k));
    return out;
}

std::vector<std::string> VQDocInfoView::namesForDoc(const VqDoc& doc) {
    // The folder chain from the top, as the user named it.
    std::vector<std::string> names;
    auto folder = doc.doc_folder();
    // Walks up from the document's folder and puts each parent in front, so a document C in folder
    // B inside A gives A, B, C. The limit of 64 ends the walk if the parent links form a loop; in
    // a deeper chain the topmost folders would be left out.
    for (int guard = 0; folder && guard < 64; ++guard) {
        names.insert(names.begin(), folder->name());
        folder = folder->father_folder();
    }
    names.push_back(doc.name());
    return names;
}

std::string VQDocInfoView::locationForDoc(const VqDoc& doc) {
    std::string out = localizedText("Home_All_Scan");
    for (auto& n : namesForDoc(doc)) out += "/" + n;
    return out;
}

std::vector<std::string> VQDocInfoView::valuesForDoc(VqDoc& doc) {
    // A date that is not set becomes an empty value, so the later rows keep their places.
    auto date = [](const std::optional<foundation::Date>& d) {
        return d ? VQString::stringFromDate(*d, "yyyy/MM/dd hh:mm") : std::string();
    };
    return {doc.name(), date(doc.createDate()), date(doc.modifyDate()), std::to_string(doc.files().size()),
            doc.docSize(), locationForDoc(doc)};
}

std::shared_ptr<VQDocInfoView> VQDocInfoView::showForDoc(VqDoc& doc) {
    auto card = make({0, 0, 311, 356}, "VQDocInfoView", titlesForDoc(), valuesForDoc(doc));
    card->userParts = namesForDoc(doc);
    // make() has already loaded the table while userParts was empty; the reload builds the rows
    // again with the names in place.
    card->tableView->reloadData();
    card->layer().cornerRadius = 12;
    card->setClipsToBounds(true);
    auto presenter = std::make_shared<PopupPresenter>(card);
    presenter->dismissOnMaskTouched = true;
    presenter->popStyle = PopupPopStyle::Scale;
    presenter->dismissStyle = PopupDismissStyle::Fade;
    // The presenter is built around the card and the card keeps this closure, so a strong pointer
    // here could tie the two together for good.
    std::weak_ptr<PopupPresenter> weak = presenter;
    card->InfoViewAction = [weak] {
        if (auto p = weak.lock()) p->dismiss();
    };
    presenter->show();
    return card;
}
