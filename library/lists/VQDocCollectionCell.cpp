/*
 * Fills and lays out a cell that shows either a document or a folder. setVqDoc and setVqFolder
 * each clear the other's content, set texts, pictures and hidden flags, and ask for a layout;
 * layoutSubviews then places everything from the measured width of the page count. For the starred
 * folder, setStarDocArray has to follow setVqFolder, which clears the starred documents and leaves
 * the picture unset. Frames follow listForm_, fixed at construction, while pictures and colours
 * follow isList(). A tap on the select button passes through SelectAction to the weakly held
 * delegate.
 */
#include "library/lists/VQDocCollectionCell.h"

#include "library/lists/VQImageLoader.h"
#include "library/lists/VQPageThumbView.h"
#include "library/model/VQPublicLists.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Layouts.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQStringMeasure.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/VQDate.h"
#include "store/VQPublic.h"
#include "store/VQString.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {
// The date line's size; a grid line too wide even when broken takes a smaller one.
constexpr double kDateFontSize = 11;

const Color kNoPageBlue = Color::rgb255(233, 243, 255);
const Color kFolderCream = Color::rgb255(255, 247, 225);
const Color kListBorder = Color::rgb255(194, 194, 194);
const Color kSelectedBg = Color::rgb255(0, 196, 180).withAlpha(0.07);

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

std::shared_ptr<Label> label(double size, const Color& color, bool medium = false) {
    auto l = std::make_shared<Label>();
    l->setFont(medium ? Font::named("SFProText-Medium", size) : Font::named("SFProText-Regular", size));
    l->setTextColor(color);
    return l;
}

}  // namespace

// Builds both forms from the same views; listForm changes only the name's size and the separator
// line here. Subviews are added back to front, so the shadow and the card lie under the thumbnail
// and the select button lies above the texts.
VQDocCollectionCell::VQDocCollectionCell(bool listForm) : listForm_(listForm) {
    auto& content = *contentView();
    shadowView = std::make_shared<View>();
    bgView = std::make_shared<View>();
    bgView->setBackgroundColor(Color::white());
    bgImageView = std::make_shared<ImageView>();
    bgImageView->setBackgroundColor(Color::rgb255(214, 214, 214));
    bgImageView->setHidden(true);
    docImage = std::make_shared<VQPageThumbView>();
    docImage->setClipsToBounds(true);
    NameLbl = label(listForm ? 15 : 14, Color::rgb255(33, 33, 33), true);
    DateLbl = label(kDateFontSize, Color::rgb255(153, 153, 153));
    folderDetailsLbl = label(11, Color::rgb255(153, 153, 153));
    docCount = std::make_shared<Button>();
    docCount->setImage(Image::named("icon_page"));
    docCount->titleLabel()->setFont(Font::named("SFProText-Regular", 11));
    docCount->setTitleColor(Color::rgb255(153, 153, 153));
    docCount->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    // The count is a button only for its symbol and title side by side; without this it would take
    // touches meant for the cell.
    docCount->setUserInteractionEnabled(false);
    segView = std::make_shared<View>();
    segView->setBackgroundColor(Color::rgb255(204, 204, 204));
    SelectBtn = std::make_shared<Button>();
    SelectBtn->setImage(Image::named("select_normal"));
    SelectBtn->setImage(Image::named("select_selected"), ControlStateSelected);
    SelectBtn->accessibilityIdentifier = "SelectBtn";
    SelectBtn->addAction(ControlEventTouchUpInside, [this](Control&) { SelectAction(); });
    starIcon = std::make_shared<ImageView>(Image::named("icon_star"));
    starIcon->setHidden(true);
    line_ = std::make_shared<View>();
    line_->setBackgroundColor(VQColor::VQSegColor());
    line_->setHidden(!listForm);
    for (auto v : std::initializer_list<ViewPtr>{shadowView, bgView, bgImageView, docImage, NameLbl, docCount,
                                                 segView, DateLbl, folderDetailsLbl, starIcon, SelectBtn, line_})
        content.addSubview(v);
}

// Registers one factory per form. Each captures its list flag by value, because it runs after the
// loop has ended, and publishes the cell's views under their outlet names.
void VQDocCollectionCell::registerLayouts() {
    for (bool list : {false, true})
        Layouts::registerLayout(list ? kList : kGrids, [list](Layouts::Result& out) {
            auto cell = std::make_shared<VQDocCollectionCell>(list);
            out.root = cell;
            out.outlets = {{"shadowView", cell->shadowView}, {"bgView", cell->bgView},
                           {"docImage", cell->docImage},     {"NameLbl", cell->NameLbl},
                           {"DateLbl", cell->DateLbl},       {"docCount", cell->docCount},
                           {"SelectBtn", cell->SelectBtn},   {"segView", cell->segView},
                           {"folderDetailsLbl", cell->folderDetailsLbl},
                           {"bgImageView", cell->bgImageView}, {"starIcon", cell->starIcon}};
        });
}

// Each form goes in under two identifiers, plain and "_star", that share one layout. The layouts
// are registered first, since the view refers to them by name.
void VQDocCollectionCell::registerOn(CollectionView& view) {
    registerLayouts();
    view.registerCellLayout(kGrids, kGrids);
    view.registerCellLayout(std::string(kGrids) + "_star", kGrids);
    view.registerCellLayout(kList, kList);
    view.registerCellLayout(std::string(kList) + "_star", kList);
}

// Only a true answer is kept: while isList_ is false, each call compares the widths again, so a
// cell asked before it has its size can still turn into a list cell later. setIsList(false)
// therefore does not pin the grid answer; a cell as wide as the screen goes back to true.
bool VQDocCollectionCell::isList() {
    if (!isList_) isList_ = bounds().width() == DeviceProfile::current().screenSize.width;
    return isList_;
}

bool VQDocCollectionCell::inSelectionScreen() const {
    auto vc = baseVC.lock();
    return vc && (vc->className() == "VQSelectVC" || vc->className() == "VQSelectVC_iPad");
}

// Cancels the pending load so that a late picture does not land on the next item's thumbnail.
// Texts, hidden flags and the star are left alone, as setVqDoc and setVqFolder overwrite them.
void VQDocCollectionCell::prepareForReuse() {
    VQImageLoader::shared().cancel(docImage.get());
    docImage->setImage(nullptr);
}

void VQDocCollectionCell::roundImageCorners(double radius, unsigned corners) {
    imageCorners_ = {radius, corners};
    VQView::cornerRadius(*docImage, radius, corners);
}

// Goes by listForm_, so a list cell gets no shadow or rounding here. Only the thumbnail's top
// corners are rounded, because the card's foot with the texts continues below it.
void VQDocCollectionCell::applyCardLook() {
    if (gridForm()) {
        VQView::shadow(*shadowView, Color::black().withAlpha(0.1), 1, 4, {0, 0}, 8);
        shadowView->setBackgroundColor(Color::white());
        shadowView->layer().cornerRadius = 8;
        VQView::cornerRadius(*bgView, 8);
        roundImageCorners(8, RectCornerTopLeft | RectCornerTopRight);
    }
}

std::string VQDocCollectionCell::dateLine(const std::optional<foundation::Date>& create,
                                          const std::optional<foundation::Date>& modify, const std::string& beforeTime) {
    // A missing creation date counts as the date of value 0, and a missing change date as the
    // creation date, so a document without a change date reads as added.
    auto c = create.value_or(foundation::Date{0});
    auto m = modify.value_or(c);
    bool added = VQDate::isSameTime(c, m);
    foundation::Date d = added ? c : m;
    // The order of the tests matters: today and yesterday can also fall in the current year and
    // must be caught first. On 1 January, 31 December still reads as yesterday, not as a date of
    // the year before.
    std::string day;
    if (VQDate::isToday(d)) day = localizedText("title_today");
    else if (VQDate::isYesterday(d)) day = localizedText("title_yesterday");
    else if (VQDate::isSameYearAsDate(d, VQDate::getInternetDate())) day = VQString::APMstringFromDate(d, "MMM dd");
    else day = VQString::APMstringFromDate(d, "yyyy/MM/dd");
    while (!day.empty() && day.back() == ' ') day.pop_back();
    // Trailing spaces were cut from the day, so beforeTime alone separates it from the time: " "
    // gives one line, "\n" a clean break.
    return localizedCountText(added ? "title_Added" : "title_Modified",
                              day + beforeTime + VQString::APMstringFromDate(d, "HH:mm"));
}

// An empty text from countText is what selects the wording for an empty folder; language 1 gets
// the Chinese word.
std::string VQDocCollectionCell::folderDetails(size_t subFolders, size_t docs) {
    std::string text = VQPublicLists::countText(subFolders, docs);
    if (text.empty()) return VQPublic::appLanguage() == 1 ? "空" : "0 item";
    return text;
}

// A null document only clears vqDoc_; the views and a folder set earlier stay as they are.
// Otherwise the folder is dropped first, so that SelectAction finds a single kind of content.
void VQDocCollectionCell::setVqDoc(const std::shared_ptr<VqDoc>& doc) {
    vqDoc_ = doc;
    if (!doc) return;
    vqFolder_.reset();
    starDocArray_.clear();
    auto pages = doc->files();
    bool list = isList();
    bool coverMissing = false;
    VQImageLoader::shared().cancel(docImage.get());
    if (!pages.empty()) {
        auto cover = doc->coverFile();
        std::string path = cover ? cover->fileImagePath() : "";
        coverMissing = path.empty() || !foundation::files::isRegularFile(path);
        // The thin strip at the thumbnail's edge hints at a stack of pages, so it needs at least
        // two.
        bgImageView->setHidden(pages.size() < 2);
        if (coverMissing) {
            // The page's own stand-in picture, as the page image reads without its file.
            docImage->setImage(Image::named("doc_loading"));
            docImage->setContentMode(ContentMode::ScaleAspectFit);
        } else {
            docImage->setContentMode(ContentMode::ScaleAspectFill);
            // The load may finish after the cell is gone, so the callback holds the image view
            // weakly.
            std::weak_ptr<ImageView> weakImage = docImage;
            // Decoded at the thumbnail's own size, so drawing it needs no further scaling.
            Size size = docImage->bounds().size;
            // Before the first layout the thumbnail has no size, so one is estimated. In the grid
            // on a 375-point screen, a cell without bounds counts as (375 - 17) / 2 = 179 wide and
            // 179 * 126 / 163 = 138.4 high, which gives 171 by 80.4. The 8 is the card's 4-point
            // inset on both sides. The list uses the fixed 40 by 52 that layoutSubviews sets.
            if (size.width <= 0 || size.height <= 0) {
                double w = DeviceProfile::current().screenSize.width;
                double cw = bounds().width() > 0 ? bounds().width() : (w - 17) / 2;
                double ch = bounds().height() > 0 ? bounds().height() : cw * 126 / 163;
                size = list ? Size{40, 52} : Size{cw - 8, ch - 8 - 50};
            }
            VQImageLoader::shared().setImage(docImage, path, uikit::ImagePtr(), size, [weakImage](bool loaded) {
                if (auto v = weakImage.lock(); v && !loaded) {
                    v->setImage(Image::named("doc_loading"));
                    v->setContentMode(ContentMode::ScaleAspectFit);
                    v->setBackgroundColor(kNoPageBlue);
                }
            });
        }
    } else {
        docImage->setImage(nullptr);
        docImage->setContentMode(ContentMode::ScaleAspectFit);
        bgImageView->setHidden(true);
        docImage->setImage(Image::named(list ? "icon_doc_list" : (isPad() ? "pad_icon_doc" : "icon_doc")));
    }
    SelectBtn->setHidden(false);
    NameLbl->setUserText(doc->name());
    docCount->setTitle(std::to_string(doc->doc_file().size()));
    // Both forms of the date line are prepared here, because which one fits is known only once
    // layoutSubviews has the width.
    dateText_ = dateLine(doc->createDate(), doc->modifyDate());
    dateTextTwoLines_ = dateLine(doc->createDate(), doc->modifyDate(), "\n");
    DateLbl->setText(dateText_);
    folderDetailsLbl->setHidden(true);
    DateLbl->setHidden(false);
    segView->setHidden(false);
    docCount->setHidden(false);

    bool framed = list && !pages.empty();
    docImage->layer().cornerRadius = framed ? 3 : 0;
    docImage->setClipsToBounds(true);
    docImage->layer().borderWidth = 0.6;
    docImage->layer().borderColor = framed ? kListBorder : Color::clear();
    // A reused cell may still be dimmed to 0.3 by the starred folder in a selection screen.
    docImage->setAlpha(1);
    NameLbl->setAlpha(1);
    if ((pages.empty() && !list) || (!pages.empty() && coverMissing)) docImage->setBackgroundColor(kNoPageBlue);
    else docImage->setBackgroundColor(Color::clear());
    starIcon->setHidden(!doc->isStar());
    // Replaces the radius chosen above, so list rows have 3.88 with or without pages; `framed`
    // still decides the border colour.
    if (list) {
        docImage->layer().cornerRadius = 3.88;
        docImage->setClipsToBounds(true);
    }
    applyCardLook();
    // The width of the count moves the separator and the date line, so new content needs new
    // frames.
    setNeedsLayout();
}

// The counterpart of setVqDoc: null only clears vqFolder_, anything else drops the document. The
// date, count and separator are hidden, because the contents text takes their row.
void VQDocCollectionCell::setVqFolder(const std::shared_ptr<VqFolder>& folder) {
    vqFolder_ = folder;
    if (!folder) return;
    vqDoc_.reset();
    starDocArray_.clear();
    bool list = isList();
    VQImageLoader::shared().cancel(docImage.get());
    starIcon->setHidden(true);
    bgImageView->setHidden(true);
    if (list) roundImageCorners(3, RectCornerTopLeft | RectCornerTopRight);
    applyCardLook();
    SelectBtn->setHidden(false);
    DateLbl->setHidden(true);
    segView->setHidden(true);
    docCount->setHidden(true);
    NameLbl->setUserText(folder->name());

    auto subs = folder->sub_folder();
    auto docs = folder->folder_doc();
    bool starred = VQPublicLists::isStarred(folder);
    // The starred folder shows a localized name and no select button. Its picture is not set here
    // but in setStarDocArray.
    if (starred) {
        NameLbl->setText(localizedText("Button_Starred"));
        docImage->setContentMode(ContentMode::ScaleAspectFit);
        SelectBtn->setHidden(true);
    } else {
        docImage->setImage(nullptr);
        bool full = !subs.empty() || !docs.empty();
        // The picture depends on the form, on phone or pad in the grid, and on whether the folder
        // holds any subfolder or document.
        std::string name = list ? (full ? "folder_normal_list" : "folder_nothing_list")
                                : isPad() ? (full ? "pad_folder_normal" : "pad_folder_nothing")
                                          : (full ? "folder_normal" : "folder_nothing");
        docImage->setImage(Image::named(name));
        docImage->setContentMode(ContentMode::ScaleAspectFit);
    }
    folderDetailsLbl->setHidden(false);
    folderDetailsLbl->setText(folderDetails(subs.size(), docs.size()));

    bool dim = starred && inSelectionScreen();
    if (dim) SelectBtn->setHidden(true);
    // Writes 1 as well as 0.3, so that a cell dimmed earlier comes back to full strength.
    for (auto v : std::initializer_list<ViewPtr>{docImage, NameLbl, folderDetailsLbl}) v->setAlpha(dim ? 0.3 : 1);

    docImage->setBackgroundColor(list ? Color::clear() : kFolderCream);
    docImage->layer().cornerRadius = 0;
    docImage->setClipsToBounds(true);
    docImage->layer().borderWidth = 0.6;
    docImage->layer().borderColor = Color::clear();
    setNeedsLayout();
}

void VQDocCollectionCell::setStarDocArray(const std::vector<std::shared_ptr<VqDoc>>& docs) {
    starDocArray_ = docs;
    bool list = isList();
    docImage->setImage(Image::named(list ? (docs.empty() ? "icon_list_folder_star_none" : "icon_folder_star_list")
                                         : (docs.empty() ? "icon_folder_star_none" : "icon_folder_star")));
    // With no starred documents the text from setVqFolder stays.
    if (!docs.empty()) folderDetailsLbl->setText(localizedCountText("count_doc", std::to_string(docs.size())));
}

void VQDocCollectionCell::setIsSelect(bool on) {
    isSelect_ = on;
    SelectBtn->setSelected(on);
    bgView->setBackgroundColor(on ? kSelectedBg : Color::white());
}

// The flag is stored on each device, but only a pad shows it. The list form tints bgView, as
// setIsSelect does, so the later of the two calls decides the colour; the grid form uses a 3-point
// border that turns clear when off.
void VQDocCollectionCell::setDocIsSelected(bool on) {
    docIsSelected_ = on;
    if (!isPad()) return;
    if (isList()) {
        bgView->setBackgroundColor(on ? kSelectedBg : Color::white());
    } else {
        bgView->layer().cornerRadius = 8;
        bgView->setClipsToBounds(true);
        bgView->layer().borderWidth = 3;
        bgView->layer().borderColor = on ? VQColor::VQMainColor() : Color::clear();
    }
}

void VQDocCollectionCell::SelectAction() {
    auto d = delegate.lock();
    if (!d) return;
    // The starred folder reports nothing: it fails this test, and setVqFolder has already cleared
    // vqDoc_.
    if (vqFolder_ && !VQPublicLists::isStarred(vqFolder_)) {
        d->docCellActionDelegate(1, vqFolder_, *this);
    } else if (vqDoc_) {
        d->docCellActionDelegate(0, vqDoc_, *this);
    }
}

void VQDocCollectionCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    Rect b = contentView()->bounds();
    double w = b.width(), h = b.height();
    // The count's text is measured on each pass, as the separator and the date line start after
    // it.
    double countWidth = VQStringMeasure::getStrWidthFont(docCount->currentTitle(), docCount->titleLabel()->font(), 16, 1);
    if (listForm_) {
        shadowView->setFrame(b);
        bgView->setFrame(b);
        docImage->setFrame({16, 10, 40, 52});
        bgImageView->setFrame({20, 7, 32, 3});
        NameLbl->setFrame({72, 13, w - 72 - 70, 22});
        starIcon->setFrame({w - 62, 17, 14, 14});
        double base = 56;  // the thumbnail's right edge
        docCount->setFrame({72, 41, countWidth + 20, 16});
        // With a count 7 points wide the separator stands at 56 + 7 + 33 = 96 and the date at 104;
        // in a row 375 wide that leaves the date 375 - 104 - 50 = 221 points.
        segView->setFrame({base + countWidth + 33, 44, 1, 10});
        DateLbl->setFrame({base + countWidth + 41, 41, w - (base + countWidth + 41) - 50, 16});
        folderDetailsLbl->setFrame({72, 41, w - 72 - 50, 16});
        SelectBtn->setFrame({w - 16 - SelectBtnWidth, (h - SelectBtnWidth) / 2, SelectBtnWidth, SelectBtnWidth});
        line_->setFrame({72, h - 0.5, w - 72, 0.5});
    } else {
        // The 4-point inset leaves room inside the cell for the card's shadow.
        Rect card = b.insetBy(4, 4);
        shadowView->setFrame(card);
        bgView->setFrame(card);
        // Whatever the foot does not need goes to the thumbnail: a cell 152 high has a card of
        // 144, and 144 - 50 - 14 leaves 80.
        double thumbH = card.height() - 50 - kGridFootExtra;
        docImage->setFrame({card.x(), card.y(), card.width(), thumbH});
        bgImageView->setFrame({card.x() + 8, card.y() + thumbH, card.width() - 16, 3});
        NameLbl->setFrame({card.x() + 10, card.y() + thumbH + 6, card.width() - 20 - SelectBtnWidth, 20});
        starIcon->setFrame({card.maxX() - 22, card.y() + 8, 14, 14});
        double segX = card.x() + 10 + countWidth + 23;  // after the page symbol, its spacing and the count
        docCount->setFrame({card.x() + 10, card.y() + thumbH + 28, countWidth + 20, 16});
        segView->setFrame({segX, card.y() + thumbH + 31, 1, 10});
        // The round select button stands beside the name and the date row:
        // the texts of those rows end 4 points before it. A date line too
        // long for that breaks before the time; the card's foot has room for
        // the second line (kGridFootExtra, in every grid's item size).
        const double textRight = card.maxX() - 8 - SelectBtnWidth - 4;
        // In a cell 179 wide the card ends at 175, so the texts end at 175 - 8 - 26 - 4 = 137. A
        // count 7 points wide puts segX at 44, which leaves 137 - 51 = 86 for the date.
        const double dateWidth = textRight - (segX + 7);
        Font dateFont = DateLbl->font();
        // Starts from the full size on each pass, since the label may still carry a size reduced
        // for an earlier text. The steps of 0.5 below end at 8, even if the line is still too
        // wide.
        dateFont.size = kDateFontSize;
        const bool twoLines =
            !dateText_.empty() && boundingRect(dateText_, dateFont, {0, 0}, 1).width > dateWidth;
        // A line of the broken form still too wide (a long day word beside a
        // wide count) takes a smaller size rather than losing its end.
        while (twoLines && dateFont.size > 8 && boundingRect(dateTextTwoLines_, dateFont, {0, 0}, 2).width > dateWidth)
            dateFont.size -= 0.5;
        DateLbl->setFont(dateFont);
        DateLbl->numberOfLines = twoLines ? 2 : 1;
        DateLbl->setText(twoLines ? dateTextTwoLines_ : dateText_);
        // Measured with the font just set, as a reduced size needs less height; rounding up keeps
        // the second line from being cut.
        const double dateHeight =
            twoLines ? std::ceil(boundingRect(dateTextTwoLines_, DateLbl->font(), {dateWidth, 0}, 2).height) : 16.0;
        DateLbl->setFrame({segX + 7, card.y() + thumbH + 28, dateWidth, dateHeight});
        // Shares its place with the count and the date; the setters keep one or the other hidden.
        folderDetailsLbl->setFrame({card.x() + 10, card.y() + thumbH + 28, textRight - (card.x() + 10), 16});
        SelectBtn->setFrame({card.maxX() - 8 - SelectBtnWidth, card.y() + thumbH + 12, SelectBtnWidth, SelectBtnWidth});
    }
    // A mask built before the thumbnail had this frame (a cell filled while
    // its list was off screen) would hide the picture: fit it to the frame.
    const auto& mask = docImage->layer().mask;
    // Skips cells whose corners were never rounded and masks that already fit, so a mask is
    // rebuilt only when the thumbnail's size has changed.
    if (imageCorners_ && mask && mask->frame.size != docImage->bounds().size)
        VQView::maskCorners(*docImage, imageCorners_->first, imageCorners_->second);
}
