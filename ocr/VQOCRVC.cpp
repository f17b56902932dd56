/*
 * Shows a set of page files as a horizontal strip with the recognised text of the current page
 * beneath it, and lets the user edit, copy, export, redo or delete that text. fileArray must be
 * filled before the screen first appears, because models() then makes one model per page from it.
 * Recognition results travel from VQPublic through reloadTextData to storeText, which puts them in
 * the page's model; the text view mirrors the model of the page at currentIndex. Typed text goes
 * back to the model when editing ends, so actions end editing before they change the page or read
 * the texts. Texts reach the page files on SaveAction, or at once when the sole page's text is
 * deleted.
 */
#include "ocr/VQOCRVC.h"

#include "ocr/VQLocalOCRVC.h"
#include "ocr/VQOcrDetailsVC.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "export/ExportNames.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Handoff.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Window.h"
#include "platform/web/URLOpener.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQPublic.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

using namespace uikit;

namespace {

bool isPhone() { return DeviceProfile::current().idiom == Idiom::Phone; }

// The static flag makes the registration run once, however many of these screens are made. The
// constructor calls it, so that a layout loaded later can build a TextView by its class name.
void registerTextViewClass() {
    static bool done = false;
    if (done) return;
    done = true;
    Layouts::registerClass("TextView", [](const foundation::Value&) { return std::make_shared<TextView>(); });
}

}  // namespace

// ---- Strip cell ----

VQOCRImageCell::VQOCRImageCell() {
    reuseIdentifier = "VQOCRImageCell";
    shadowView = std::make_shared<View>();
    shadowView->setBackgroundColor(Color::white());
    shadowView->layer().shadowColor = Color::black().withAlpha(0.1);
    shadowView->layer().shadowOpacity = 1;
    shadowView->layer().shadowRadius = 3;
    imageView = std::make_shared<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFill);
    // The clipping is on the inner image view and the shadow on the outer view. Clipping the outer
    // one would cut off its own shadow.
    imageView->setClipsToBounds(true);
    contentView()->addSubview(shadowView);
    shadowView->addSubview(imageView);
}

void VQOCRImageCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const Rect b = contentView()->bounds();
    // The 4 point margin leaves room inside the cell for the shadow, whose radius is 3.
    shadowView->setFrame(b.insetBy(4, 4));
    imageView->setFrame({0, 0, shadowView->bounds().width(), shadowView->bounds().height()});
}

void VQOCRImageCell::setFile(std::shared_ptr<VqFile> f) {
    file_ = std::move(f);
    // The page file, else the page image (the loading picture when unreadable).
    ImagePtr image = file_ ? Image::fromFile(file_->fileImagePath()) : nullptr;
    if (!image && file_) image = Image::fromCoreImage(file_->fileImage());
    // A null file leaves the image null, which empties a reused cell instead of leaving the
    // previous page's picture in it.
    imageView->setImage(image);
}

// ---- Screen ----

VQOCRVC::VQOCRVC() : BaseViewController("VQOCRVC") {
    registerTextViewClass();
    hidesBottomBarWhenPushed = true;
}

// Built on the first call from fileArray as it is then, and not rebuilt afterwards. A page deleted
// later leaves fileArray but keeps its model here, marked isDelete, which is how SaveAction still
// finds it and clears its stored text.
std::vector<std::shared_ptr<VQOCRModel>>& VQOCRVC::models() {
    if (!modelsBuilt_) {
        modelsBuilt_ = true;
        for (auto& f : fileArray) {
            auto m = std::make_shared<VQOCRModel>();
            m->file = f;
            models_.push_back(m);
        }
    }
    return models_;
}

// Pages are matched by pointer, not by name or index, so a result finds its model even after a
// delete has shifted the positions. Callers must handle null, which comes back for a page that has
// no model.
std::shared_ptr<VQOCRModel> VQOCRVC::modelFor(const std::shared_ptr<VqFile>& file) {
    for (auto& m : models())
        if (m->file == file) return m;
    return nullptr;
}

// Gives null for an empty list or an index out of range; callers rely on this instead of checking
// currentIndex themselves.
std::shared_ptr<VqFile> VQOCRVC::currentFile() const {
    if (currentIndex < 0 || size_t(currentIndex) >= fileArray.size()) return nullptr;
    return fileArray[size_t(currentIndex)];
}

// The space on each side that puts one item in the middle of the view: were the view 400 wide and
// an item 200, it would be 100. The cast is needed because view() is not const. The strip's insets
// and all its scroll arithmetic use this value, so they must change together.
double VQOCRVC::sideInset() const {
    auto v = const_cast<VQOCRVC*>(this)->view();
    return (v->bounds().width() - kItemWidth) / 2;
}

void VQOCRVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    tapLbl = outletAs<Label>("tapLbl");
    topView = outlet("topView");
    topViewBtn = outletAs<Button>("topViewBtn");
    bottomView = outlet("bottomView");
    csBtn = outletAs<Button>("csBtn");
    exportBtn = outletAs<Button>("exportBtn");
    reOCRBtn = outletAs<Button>("reOCRBtn");
    localOCRBtn = outletAs<Button>("localOCRBtn");
    deleteBtn = outletAs<Button>("deleteBtn");
    batchOCRView = outlet("batchOCRView");
    batchShadowView = outlet("batchShadowView");
    batchOCRTextView = outletAs<TextView>("batchOCRTextView");
    batchScrollContentView = outlet("batchScrollContentView");
    pageCountLbl = outletAs<Label>("pageCountLbl");
    fixBtn = outletAs<Button>("fixBtn");
    leftBtn = outletAs<Button>("leftBtn");
    rightBtn = outletAs<Button>("rightBtn");
    closeKeyboardBtn = outletAs<Button>("closeKeyboardBtn");
    // Outlets may be null and are tested before use, but the text view is used without a test
    // throughout. This fallback keeps it non-null when the layout has none.
    if (!batchOCRTextView) batchOCRTextView = std::make_shared<TextView>();

    const std::pair<std::shared_ptr<Button>, const char*> tools[] = {
        {csBtn, "Button_OCRCS"}, {exportBtn, "Button_OCRExport"}, {reOCRBtn, "Button_OCRRe"},
        {localOCRBtn, "Button_OCRLocal"}, {deleteBtn, "Button_Delete"}};
    for (auto& [b, key] : tools) {
        if (!b) continue;
        b->setTitle(localizedText(key));
        b->titleLabel()->setFont(Font::named("SFProText-Regular", isPhone() ? 11 : 12));
        VQButton::layoutButtonWithEdgeInsetsStyle(*b, 2, 3);
    }
    if (tapLbl) tapLbl->setText(localizedText("title_OCRDes"));
    setTitle(localizedText("title_OCRResults"));
    hadChange = false;

    // The actions below are kept by buttons that the screen itself owns. A strong pointer in them
    // would form a cycle and keep the screen alive after it closes.
    std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
    // The close button, tapped by scripts through its image's name.
    auto close = std::make_shared<Button>(ButtonType::System, Rect{0, 0, 30, 44});
    close->setImage(Image::named("toolbar_icon_colse"));
    close->accessibilityIdentifier = "toolbar_icon_colse";
    close->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->BackAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(close));
    auto save = BarButtonItem::withTitle(localizedText("Button_Save"), [weak] {
        if (auto me = weak.lock()) me->SaveAction();
    });
    save->tintColor = VQColor::VQMainColor();
    navigationItem().setRightBarButtonItem(save);

    if (batchShadowView) {
        batchShadowView->layer().shadowColor = Color::black().withAlpha(0.2);
        batchShadowView->layer().shadowOpacity = 1;
        batchShadowView->layer().shadowRadius = 4;
        batchShadowView->layer().shadowOffset = {5, 5};
    }
    if (bottomView) {
        bottomView->layer().shadowColor = Color::rgb255(240, 240, 240);
        bottomView->layer().shadowOpacity = 1;
        bottomView->layer().shadowRadius = 3;
        bottomView->layer().shadowOffset = {1, 0};
        view()->bringSubviewToFront(bottomView);
    }
    // This is the way typed text gets into the page's model; without it, moving to another page or
    // saving would lose the edit.
    batchOCRTextView->didEndEditing = [weak](TextView&) {
        if (auto me = weak.lock()) me->textViewDidEndEditing();
    };
    wireActions();
}

void VQOCRVC::wireActions() {
    std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
    // The five tools share one handler that tells them apart by tag, 10 to 14.
    // viewDidLayoutSubviews uses the same tags for their places in the bar, so a changed tag
    // alters both the action and the position.
    for (auto& b : {csBtn, exportBtn, reOCRBtn, localOCRBtn, deleteBtn})
        if (b) b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            if (auto me = weak.lock()) me->toolAction(c.tag);
        });
    for (auto& b : {leftBtn, rightBtn, fixBtn})
        if (b) {
            // BottomViewAction recognises these buttons by pointer, so the button itself is passed
            // along. It is held weakly because a button whose own action owned it would never be
            // freed.
            std::weak_ptr<Button> wb = b;
            b->addAction(ControlEventTouchUpInside, [weak, wb](Control&) {
                if (auto me = weak.lock()) me->BottomViewAction(wb.lock());
            });
        }
    if (topViewBtn) topViewBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->topViewAction();
    });
    if (closeKeyboardBtn) closeKeyboardBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->keyboardDismiss();
    });
}

void VQOCRVC::buildStrip() {
    // viewWillAppear calls this each time the screen shows, so the flag stops a second strip from
    // being added on top of the first. With no container view nothing is built, and the other
    // methods test collectionView for null.
    if (stripBuilt_ || !batchScrollContentView) return;
    stripBuilt_ = true;
    CollectionViewFlowLayout layout;
    layout.scrollDirection = ScrollDirection::Horizontal;
    layout.itemSize = {kItemWidth, kItemHeight};
    layout.minimumLineSpacing = 20;
    layout.minimumInteritemSpacing = 0;
    collectionView = std::make_shared<CollectionView>(batchScrollContentView->bounds(), layout);
    collectionView->showsHorizontalScrollIndicator = false;
    collectionView->showsVerticalScrollIndicator = false;
    collectionView->setBackgroundColor(Color::clear());
    collectionView->decelerationRate = 0.99;
    // Without the side insets the first and last pages could not come to rest in the middle of the
    // strip.
    collectionView->contentInset = {0, sideInset(), 0, sideInset()};
    collectionView->registerCell("VQOCRImageCell", [] { return std::make_shared<VQOCRImageCell>(); });
    collectionView->dataSource = std::static_pointer_cast<VQOCRVC>(self());
    collectionView->setDelegate(std::static_pointer_cast<VQOCRVC>(self()));
    collectionView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    batchScrollContentView->addSubview(collectionView);
    collectionView->reloadData();
    // Item 0 begins at content position 0, so an offset of minus the inset shows it centred. It is
    // the same offset that scrollToCurrent works out for index 0.
    collectionView->setContentOffset({-sideInset(), 0});
}

void VQOCRVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const Rect b = view()->bounds();
    double top = 0;
    if (auto* nav = navigationController())
        if (!nav->isNavigationBarHidden() && nav->navigationBar().translucent) top = nav->navigationBar().frame().maxY();
    const double bottomInset = DeviceProfile::current().safeAreaInsets.bottom;
    const bool tipShown = topView && !topView->isHidden();
    // A hidden tip counts as zero height, so the page area below moves up into its place at the
    // next layout.
    const double tipH = tipShown ? topViewHeight : 0;
    if (topView) topView->setFrame({0, top, b.width(), tipH});
    if (tapLbl) tapLbl->setFrame({16, 0, b.width() - 60, tipH});
    if (topViewBtn) topViewBtn->setFrame({b.width() - 40, (tipH - 30) / 2, 30, 30});
    const double barH = bottomViewHeight + bottomInset;
    if (bottomView) {
        bottomView->setFrame({0, b.height() - barH, b.width(), barH});
        const double w = b.width() / 5;
        // The tag gives the slot: in a view 375 wide each slot is 75, and the button with tag 12
        // starts at 2 * 75 = 150.
        for (auto& t : {csBtn, exportBtn, reOCRBtn, localOCRBtn, deleteBtn})
            if (t) t->setFrame({w * (t->tag - 10), 4, w, bottomViewHeight - 8});
    }
    // The heights are kept at zero or more, since a short view or a tall tip could otherwise give
    // a negative frame.
    const double areaTop = top + tipH, areaH = std::max(0.0, b.height() - barH - areaTop);
    if (batchOCRView) batchOCRView->setFrame({0, areaTop, b.width(), areaH});
    const double stripH = kItemHeight + 20;
    if (batchScrollContentView) batchScrollContentView->setFrame({0, 8, b.width(), stripH});
    if (collectionView) {
        collectionView->setFrame({0, 0, b.width(), stripH});
        // A screen narrower than the device (the tablet's sheet) changes the
        // centring inset after the strip was built: keep the current page centred.
        const double inset = sideInset();
        // The half point of tolerance matters: layout passes that leave the width alone then do
        // not reset the offset, which would pull a strip being dragged back to the current page.
        if (std::fabs(collectionView->contentInset.left - inset) > 0.5) {
            collectionView->contentInset = {0, inset, 0, inset};
            scrollToCurrent(false);
        }
    }
    const double midY = 8 + stripH / 2;
    if (leftBtn) leftBtn->setFrame({8, midY - 20, 40, 40});
    if (rightBtn) rightBtn->setFrame({b.width() - 48, midY - 20, 40, 40});
    if (fixBtn) fixBtn->setFrame({b.width() / 2 + kItemWidth / 2 - 34, 8 + stripH - 44, 30, 30});
    if (pageCountLbl) pageCountLbl->setFrame({0, 8 + stripH, b.width(), 24});
    // Positions from here on are measured from the top of the page area, not of the whole view,
    // which is why areaTop is not added: 8 above the strip, the strip itself, then 28 for the page
    // count line.
    const double textTop = 8 + stripH + 28;
    const Rect textFrame{16, textTop, b.width() - 32, std::max(0.0, areaH - textTop - 12)};
    if (batchShadowView) batchShadowView->setFrame(textFrame);
    batchOCRTextView->setFrame({0, 0, textFrame.width(), textFrame.height()});
    // The close button keeps to the corner of the text's part above the keys.
    const double shownBottom = textFrame.maxY() - (batchShadowView ? keyboardOverlap(*batchShadowView) : 0);
    if (closeKeyboardBtn)
        closeKeyboardBtn->setFrame({textFrame.maxX() - 36, std::max(textFrame.minY(), shownBottom - 36), 32, 32});
    // The button shows only while the text is being edited, and this is decided during layout, so
    // a change of focus becomes visible with the next layout pass.
    if (closeKeyboardBtn) closeKeyboardBtn->setHidden(!batchOCRTextView->isFirstResponder());
}

void VQOCRVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        NavigationBarAppearance a;
        a.backgroundColor = Color::white();
        a.shadowColor = Color::clear();
        a.backgroundEffect = false;
        a.titleTextAttributes.color = Color::black();
        nav->navigationBar().standardAppearance = a;
        nav->navigationBar().compactAppearance = a;
        nav->navigationBar().scrollEdgeAppearance = a;
    }
    // The tip shows on the first opening of the screen only.
    if (topView) topView->setHidden(VQUserDefaults::HasDataforkey("HadOcrVC"));
    VQUserDefaults::SaveData(foundation::Value(true), "HadOcrVC");
    buildStrip();
    // Coming back from another screen with text on show keeps the current page and the results as
    // they are. The loading below is for an empty text view.
    if (!batchOCRTextView->text().empty()) return;
    models();
    currentIndex = 0;
    if (leftBtn) leftBtn->setHidden(true);
    if (rightBtn) rightBtn->setHidden(fileArray.size() <= 1);
    // Copy: recognising may shift nothing, but the list is the opener's.
    auto pages = fileArray;
    for (size_t i = 0; i < pages.size(); ++i) {
        // fileOther1 holds the text saved earlier for a page. Pages that have one take it into
        // their model; the others are each sent to recognition, without waiting for the page
        // before.
        const std::string stored = pages[i]->fileOther1();
        if (i == 0) {
            if (!stored.empty())
                batchOCRTextView->setText(stored);
            else
                VQLoadingView::sharedManager().showWithStatus(localizedText("title_Recognizing"));
        }
        if (!stored.empty()) {
            if (auto m = modelFor(pages[i])) m->ocrResult = stored;
        } else {
            // Pages recognised for the first time count as a change, so that BackAction asks
            // before their unsaved text is thrown away.
            hadChange = true;
            BatchOcr(pages[i], std::int64_t(i));
        }
    }
    // This has to come after the loop. By now a first page without text is marked recognizing, so
    // ReloadContent leaves it alone; called earlier, it would start a recognition that the loop
    // then starts again.
    ReloadContent();
}

// ---- Recognition ----

void VQOCRVC::BatchOcr(const std::shared_ptr<VqFile>& page, std::int64_t index) {
    auto model = modelFor(page);
    if (!model) return;
    // Each start takes a new generation number, and the callback brings it back for storeText to
    // compare. If a first run has 1 and a repeat makes it 2, the late result of run 1 no longer
    // matches and is dropped.
    const std::uint64_t generation = ++model->generation;
    model->recognizing = true;
    // The callback holds the screen weakly, so a recognition still running does not keep a closed
    // screen alive; its result is then ignored. The page pointer goes along to identify the page
    // when the result arrives.
    std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
    // The page file is decoded by the worker that recognises it.
    VQPublic::ocrByFile(page->fileImagePath(), index,
                        [weak, page, generation](std::vector<vision::TextObservation> results, std::int64_t idx) {
                            if (auto me = weak.lock()) me->reloadTextData(results, idx, page, generation);
                        });
}

void VQOCRVC::recognizeRegion(const coreimage::ImagePtr& image) {
    auto page = currentFile();
    auto model = modelFor(page);
    // A null image, or no current page, stops here before the loading view is shown, since no
    // result would come to take it down.
    if (!image || !model) return;
    hadChange = true;
    VQLoadingView::sharedManager().showWithStatus(localizedText("title_Recognizing"));
    // The region's result takes the same path as a whole page's and replaces its text. The new
    // generation also discards a whole-page recognition of the same page that is still running.
    const std::uint64_t generation = ++model->generation;
    model->recognizing = true;
    std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
    VQPublic::ocrByImage(image, currentIndex,
                         [weak, page, generation](std::vector<vision::TextObservation> results, std::int64_t idx) {
                             if (auto me = weak.lock()) me->reloadTextData(results, idx, page, generation);
                         });
}

void VQOCRVC::reloadTextData(const std::vector<vision::TextObservation>& results, std::int64_t,
                             const std::shared_ptr<VqFile>& page, std::uint64_t generation) {
    // The index that comes back is left unused: after a delete the same index can mean another
    // page, while the page pointer still means the right one.
    storeText(VQPublic::textFromObservations(results), page, generation);
}

void VQOCRVC::storeText(const std::string& text, const std::shared_ptr<VqFile>& page, std::uint64_t generation) {
    auto model = modelFor(page);
    // A later recognition or an edit of this page has overtaken this result.
    if (!model || model->generation != generation) return;
    model->recognizing = false;
    if (!text.empty()) model->ocrResult = text;
    // A result for a page not on show only goes into its model and appears when ReloadContent
    // reaches that page. Writing it to the text view here would put one page's text under
    // another's picture.
    if (page && page == currentFile()) {
        batchOCRTextView->setText(text);
        VQLoadingView::sharedManager().dismissLoad();
    }
}

void VQOCRVC::textViewDidEndEditing() {
    // The text is credited to the page at currentIndex, so editing must end before that index
    // moves. hadChange is not set here; BackAction notices an edit by comparing the model with the
    // stored text.
    auto model = modelFor(currentFile());
    if (!model) return;
    const std::string& text = batchOCRTextView->text();
    if (!model->ocrResult && text.empty()) return;  // nothing shown yet, nothing typed
    // Unchanged text must not reach the generation step below, or just opening and closing the
    // keyboard would discard a recognition that is still running.
    if (model->ocrResult && *model->ocrResult == text) return;
    model->ocrResult = text;
    model->recognizing = false;
    ++model->generation;  // a running recognition of this page no longer replaces the typed text
}

// Giving up focus ends the edit and so passes the typed text to textViewDidEndEditing. Methods
// that switch pages, save or share call this first for that reason.
void VQOCRVC::keyboardDismiss() { batchOCRTextView->resignFirstResponder(); }

// ---- Current page ----

void VQOCRVC::ReloadContent() {
    // Brings arrows, counter, text and selected cell into line with currentIndex, so it must be
    // called after that index or fileArray changes. The counter is one-based: index 0 of three
    // pages shows as 1/3.
    const std::int64_t count = std::int64_t(fileArray.size());
    if (leftBtn) leftBtn->setHidden(currentIndex <= 0 || count <= 1);
    if (rightBtn) rightBtn->setHidden(currentIndex >= count - 1 || count <= 1);
    if (pageCountLbl) pageCountLbl->setText(std::to_string(currentIndex + 1) + "/" + std::to_string(count));
    auto model = modelFor(currentFile());
    batchOCRTextView->setText(model && model->ocrResult ? *model->ocrResult : "");
    if (collectionView) {
        // Only cells on screen can be updated here; one that scrolls in later gets its selected
        // state from cellForItem.
        for (auto& c : collectionView->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<VQOCRImageCell>(c);
            if (!cell) continue;
            auto ip = collectionView->indexPathForCell(cell.get());
            const bool current = ip && ip->item() == currentIndex;
            cell->isSelect = current;
            if (current) currentCell = cell;
        }
    }
    // A page shown without text is recognised, unless its recognition is
    // already running (its result will show when it comes).
    if (batchOCRTextView->text().empty() && model && !model->recognizing && !model->isDelete)
        BatchOcr(currentFile(), currentIndex);
}

void VQOCRVC::scrollToCurrent(bool animated) {
    if (!collectionView || fileArray.empty()) return;
    // Items repeat every width plus gap, and the inset is taken off to centre the item. Were an
    // item 200 wide, with the gap of 20 and an inset of 90, index 2 would give 2 * 220 - 90 = 350.
    const double pitch = kItemWidth + collectionView->layout.minimumLineSpacing;
    collectionView->setContentOffset({double(currentIndex) * pitch - sideInset(), 0}, animated);
}

void VQOCRVC::BottomViewAction(const std::shared_ptr<Button>& sender) {
    // Ending the edit first credits the typed text to the page being left; after the index changes
    // it would be stored under the neighbour.
    keyboardDismiss();
    const std::int64_t count = std::int64_t(fileArray.size());
    if (sender && sender == leftBtn) {
        if (currentIndex > 0) {
            --currentIndex;
            scrollToCurrent(true);
        }
        ReloadContent();
    } else if (sender && sender == rightBtn) {
        if (currentIndex < count - 1) {
            ++currentIndex;
            scrollToCurrent(true);
        }
        ReloadContent();
    } else if (sender && sender == fixBtn) {
        auto page = currentFile();
        if (!page) return;
        if (!isPhone()) {
            auto vc = VQScreenMakers::make("VQOcrDetailsVC_iPad",
                                           {{"files", foundation::Value(foundation::Array{foundation::Value(page)})}});
            if (!vc) return;
            vc->modalPresentationStyle = ModalPresentationStyle::FormSheet;
            // Keeps the sheet from being swiped away, so it has to be closed from within.
            vc->modalInPresentation = true;
            present(vc, true);
        } else {
            auto cell = currentCell.lock();
            // Converting to a null view gives window coordinates, which the details screen
            // receives as the cell's place on screen. currentCell is weak, so if the cell has gone
            // an empty rectangle is passed instead.
            const Rect from = cell ? cell->convertRect(cell->bounds(), nullptr) : Rect{};
            auto vc = VQOcrDetailsVC::make({Image::fromCoreImage(page->fileImage())}, 0,
                                           {IndexPath::forItem(int(currentIndex), 0)}, {NSStringFromCGRect(from)},
                                           collectionView);
            present(vc, true);
        }
    }
}

void VQOCRVC::topViewAction() {
    if (topView) topView->setHidden(true);
    // The new layout is what hands the tip's height to the page area; hiding alone would leave a
    // gap.
    view()->setNeedsLayout();
}

// ---- Strip scrolling ----

int VQOCRVC::numberOfItems(CollectionView&, int) { return int(fileArray.size()); }

CollectionViewCellPtr VQOCRVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VQOCRImageCell>(cv.dequeueReusableCell("VQOCRImageCell", ip));
    if (!cell) return nullptr;
    if (ip.item() >= 0 && size_t(ip.item()) < fileArray.size()) cell->setFile(fileArray[size_t(ip.item())]);
    cell->isSelect = ip.item() == currentIndex;
    // A reused cell may carry the scale of its previous position, so the scale is set in both
    // cases.
    cell->setTransform(ip.item() == currentIndex ? AffineTransform::identity()
                                               : AffineTransform::makeScale(kSmallScale, kSmallScale));
    // Gives the details screen a starting cell before ReloadContent has found a current one among
    // the visible cells.
    if (ip.item() == 0 && !currentCell.lock()) currentCell = cell;
    return cell;
}

void VQOCRVC::scrollViewDidScroll(ScrollView& sv) {
    // Scales cells while the strip moves: the current page shrinks as it leaves the middle and the
    // neighbour coming in grows by the same amount. currentIndex stays put during this and is
    // settled in scrollViewDidEndDecelerating.
    if (!collectionView || &sv != collectionView.get() || !collectionView->window()) return;
    auto cellAt = [&](std::int64_t i) -> CollectionViewCellPtr {
        if (i < 0 || size_t(i) >= fileArray.size()) return nullptr;
        return collectionView->cellForItem({0, int(i)});
    };
    auto C = cellAt(currentIndex), P = cellAt(currentIndex - 1), N = cellAt(currentIndex + 1);
    if (!C) return;
    if (collectionView->visibleCells().size() == 1 && fileArray.size() == 1) return;
    // The middle of the strip in content coordinates. The inset plus half an item is half the
    // view's width, so this equals the offset plus that half.
    const double m = sv.contentOffset().x + kItemWidth * 0.5 + sideInset();
    const Rect cf = collectionView->frameForItem({0, int(currentIndex)});
    const double d = std::fabs(m - cf.midX()), r = d / kItemWidth;
    // Beyond one item width the ratio would exceed 1 and push the scales outside the range from
    // kSmallScale to kBigScale.
    if (d > kItemWidth) return;
    // At r = 0 the current page has kBigScale and the neighbour kSmallScale; at r = 0.25 each has
    // gone a quarter of the way towards the other's size, and at r = 1 they have swapped.
    const double big = kBigScale - r * (kBigScale - kSmallScale), small = kSmallScale + r * (kBigScale - kSmallScale);
    C->setTransform(AffineTransform::makeScale(big, big));
    // The middle lying right of the current page's centre means that the next page is coming in;
    // left of it, the previous one. When exactly centred both lines apply and both neighbours get
    // the small scale.
    if (cf.midX() <= m && N) N->setTransform(AffineTransform::makeScale(small, small));
    if (cf.midX() >= m && P) P->setTransform(AffineTransform::makeScale(small, small));
}

void VQOCRVC::scrollViewDidEndDecelerating(ScrollView& sv) {
    if (!collectionView || &sv != collectionView.get() || fileArray.empty()) return;
    // Must precede the new currentIndex, so that an edit in progress is stored for the page it was
    // typed on.
    keyboardDismiss();
    // The item whose centre is nearest the middle of the strip comes to rest there.
    const double pitch = kItemWidth + collectionView->layout.minimumLineSpacing;
    const double at = (sv.contentOffset().x + sideInset()) / pitch;
    // Were the pitch 220, an offset plus inset of 300 would give about 1.36 and settle on item 1,
    // while 340 gives about 1.55 and settles on item 2. The clamp covers a strip resting beyond
    // its first or last page.
    currentIndex = std::clamp<std::int64_t>(std::int64_t(std::lround(at)), 0, std::int64_t(fileArray.size()) - 1);
    scrollToCurrent(false);
    // The scroll handler scales no more than the current cell and its neighbours, and not after a
    // long flick, so the visible cells are all set to their final scale here.
    for (auto& c : collectionView->visibleCells()) {
        auto ip = collectionView->indexPathForCell(c.get());
        const double s = ip && ip->item() == currentIndex ? kBigScale : kSmallScale;
        c->setTransform(AffineTransform::makeScale(s, s));
    }
    ReloadContent();
}

// ---- Tools ----

std::string VQOCRVC::textOf(const std::shared_ptr<VqFile>& page) {
    auto m = modelFor(page);
    // A page with no model or no result yet gives an empty string, so copying or exporting it
    // yields empty text rather than failing.
    return m && m->ocrResult ? *m->ocrResult : std::string();
}

std::string VQOCRVC::allText() const {
    auto* me = const_cast<VQOCRVC*>(this);
    std::string all;
    for (size_t i = 0; i < fileArray.size(); ++i) {
        all += me->textOf(fileArray[i]);
        // The separator goes between pages and not after the last: texts A and B become "A -- ", a
        // line break, then "B". A page without text still keeps its separator, so the page
        // positions stay readable.
        if (i + 1 < fileArray.size()) all += " -- \n";
    }
    return all;
}

std::optional<std::filesystem::path> VQOCRVC::exportPath(const std::string& pageName) {
    std::string stem = pageName;
    // Removes ".jpg" wherever it occurs, not just at the end: "scan.jpg" leads to "scan.txt" and
    // "a.jpg.b.jpg" to "a.b.txt". The match is case-sensitive, so ".JPG" stays in the stem.
    for (size_t at; (at = stem.find(".jpg")) != std::string::npos;) stem.erase(at, 4);
    const std::string name = exportfiles::safeFileName(stem + ".txt");
    return foundation::files::checkedJoin(VQUserClass::ocrSharePath(), name);
}

std::vector<std::filesystem::path> VQOCRVC::exportTexts(const std::vector<std::shared_ptr<VqFile>>& pages) {
    std::vector<std::filesystem::path> out;
    for (auto& page : pages) {
        // A null page, or a name for which exportPath gives no path, is passed over, so the list
        // returned can be shorter than the one given.
        auto path = page ? exportPath(page->name()) : std::nullopt;
        if (!path) continue;
        // A failed write is not reported; the file's address is still offered.
        foundation::files::atomicWrite(*path, textOf(page));
        out.push_back(*path);
    }
    return out;
}

void VQOCRVC::presentShare(VQOCRShareItems items, const std::shared_ptr<Button>& anchor) {
    lastShare = items;
    // For texts just the length is noted, not the content; for files the path is.
    for (auto& t : items.texts) foundation::noteHandoff("share text " + std::to_string(t.size()) + " bytes");
    for (auto& f : items.files) foundation::noteHandoff("share file " + f.string());
    auto sheet = std::make_shared<AlertController>("", "", AlertController::Style::ActionSheet);
    if (!items.files.empty()) {
        // The actions run after this method has returned, so they take their own copy of the
        // items.
        sheet->addAction(localizedText("share_OpenWith"), AlertAction::Style::Default, [items](AlertAction&) {
            for (auto& f : items.files) web::URLOpener::open("file://" + f.string());
        });
    }
    sheet->addAction(localizedText("share_Copy"), AlertAction::Style::Default, [items](AlertAction&) {
        std::string text;
        for (auto& t : items.texts) text += t;
        for (auto& f : items.files) text += "file://" + f.string() + "\n";
        Pasteboard::general().setString(text);
    });
    sheet->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
    sheet->dismissOnTapOutside = true;
    // Off the phone the sheet is a popover that points at the tool button it came from, so it
    // needs that button as its source.
    if (!isPhone() && anchor) {
        sheet->modalPresentationStyle = ModalPresentationStyle::Popover;
        sheet->popoverSourceView = anchor;
        sheet->popoverSourceRect = anchor->bounds();
    }
    present(sheet, true);
}

void VQOCRVC::copyshare(const std::string& text) {
    // The text is on the pasteboard before the sheet opens, so cancelling the sheet still leaves
    // it copied.
    Pasteboard::general().setString(text);
    presentShare({{text}, {}}, csBtn);
}

void VQOCRVC::toolAction(int tag) {
    // Puts text still being typed into the model first, so that copy and export include it.
    keyboardDismiss();
    const bool one = fileArray.size() == 1;
    switch (tag) {
        case 10:
            if (one) {
                VQHUD::horizontalShowImage(Image::named("sort_sel"), localizedText("OCR_SingleCopy"));
                const std::string text = textOf(fileArray.front());
                Pasteboard::general().setString(text);
                presentShare({{text}, {}}, csBtn);
            } else {
                // Remembers which tool opened the chooser, because its two rows are the same for
                // copy and export and SingleOrAll has to tell them apart.
                chooserTool = csBtn;
                ChoosePage(csBtn);
            }
            break;
        case 11:
            if (one) {
                presentShare({{}, exportTexts({fileArray.front()})}, exportBtn);
            } else {
                chooserTool = exportBtn;
                ChoosePage(exportBtn);
            }
            break;
        case 12:
            // Recognises the page again even when it already has text. The new run outdates an
            // earlier one still under way, and storeText takes the loading view down when the
            // result comes.
            if (auto page = currentFile()) {
                hadChange = true;
                VQLoadingView::sharedManager().showWithStatus(localizedText("title_Recognizing"));
                BatchOcr(page, currentIndex);
            }
            break;
        case 13:
            if (auto page = currentFile()) {
                auto region = std::make_shared<VQLocalOCRVC>();
                region->localFile = page;
                std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
                // The region screen hands its straightened picture back through this block, and
                // recognizeRegion applies it to the page that is current at that moment.
                region->setRecognizeImage([weak](coreimage::ImagePtr image) {
                    if (auto me = weak.lock()) me->recognizeRegion(image);
                });
                if (auto* nav = navigationController(); nav && region) nav->push(region, true);
            }
            break;
        case 14: {
            if (fileArray.empty()) break;
            auto alert = std::make_shared<AlertController>(localizedText("alert_DeleteOCR1"), "", AlertController::Style::Alert);
            alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
            std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
            alert->addAction(localizedText("Button_Delete"), AlertAction::Style::Default, [weak](AlertAction&) {
                if (auto me = weak.lock()) me->deleteCurrentText();
            });
            ViewController* from = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
            from->present(alert, true);
            break;
        }
        default:
            break;
    }
}

void VQOCRVC::ChoosePage(const std::shared_ptr<Button>& tool) {
    auto pop = std::make_shared<ViewController>();
    pop->view()->setFrame({0, 0, 125, 100});
    pop->view()->setBackgroundColor(Color::rgb255(151, 151, 151));
    std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
    // The tags carry the choice to SingleOrAll: 1000 for the current page, 1001 for all of them.
    // The first also places its row at the top.
    const std::pair<int, const char*> rows[] = {{1000, "Button_SinglePage"}, {1001, "Button_AllPage"}};
    for (auto [tag, key] : rows) {
        auto b = std::make_shared<Button>();
        b->setFrame({0, tag == 1000 ? 0.0 : 50.0, 125, 50});
        b->tag = tag;
        b->setTitle(localizedText(key));
        b->setTitleColor(Color::white());
        b->titleLabel()->setFont(Font::named("SFProText-Regular", 14));
        b->setBackgroundColor(Color::clear());
        b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            if (auto me = weak.lock()) me->SingleOrAll(c.tag);
        });
        pop->view()->addSubview(b);
    }
    // One device pixel thick: at a scale of 2 this is half a point.
    auto line = std::make_shared<View>(Rect{0, 50, 125, 1.0 / DeviceProfile::current().scale});
    line->setBackgroundColor(Color::white());
    pop->view()->addSubview(line);
    pop->modalPresentationStyle = ModalPresentationStyle::Popover;
    pop->preferredContentSize = {125, 100};
    pop->popoverSourceView = tool;
    if (tool) pop->popoverSourceRect = {tool->bounds().width() / 2, 0, 1, 1};
    pop->permittedArrowDirections = PopoverArrowDirectionDown;
    // On a phone a popover would by default turn into a full-screen presentation; answering None
    // keeps it a small popover.
    pop->adaptivePresentationStyle = [] { return ModalPresentationStyle::None; };
    chooser = pop;
    present(pop, true);
}

void VQOCRVC::SingleOrAll(int tag) {
    // Prepared as a block so that it can run once the chooser has been told to go. It reads the
    // tool through a weak pointer and does nothing if that button no longer exists.
    auto finish = [this, tag] {
        auto tool = chooserTool.lock();
        if (tool && tool == csBtn) {
            if (tag == 1000) {
                copyshare(textOf(currentFile()));
                VQHUD::horizontalShowImage(Image::named("sort_sel"), localizedText("OCR_SingleCopy"));
            } else {
                copyshare(allText());
                VQHUD::horizontalShowImage(Image::named("sort_sel"), localizedText("OCR_AllCopy"));
            }
        } else if (tool && tool == exportBtn) {
            presentShare({{}, exportTexts(tag == 1000 ? std::vector{currentFile()} : fileArray)}, exportBtn);
        }
    };
    if (chooser) {
        chooser->dismiss(true);
        chooser = nullptr;
    }
    // The share sheet waits for the chooser to go before it shows.
    finish();
}

// ---- Delete, save, close ----

void VQOCRVC::deleteCurrentText() {
    hadChange = true;
    if (!fileArray.empty()) {
        if (auto doc = fileArray.front()->file_doc()) {
            doc->setModifyDate(foundation::Clock::now());
            DataManager::shareInstance()->save();
        }
    }
    auto page = currentFile();
    auto model = modelFor(page);
    if (!model) return;
    // With a single page there is nothing left to show, so the deletion is written to the page
    // file at once and the screen closes without waiting for Save.
    if (fileArray.size() == 1) {
        model->ocrResult = std::string();
        model->isDelete = true;
        ++model->generation;
        for (auto& m : models()) {
            m->file->setFileOther1(m->isDelete ? std::string() : m->ocrResult.value_or(std::string()));
            DataManager::shareInstance()->save();
        }
        VQNotification::PostNotificationWithName("VQNotiDocSelectedHadChanged");
        auto doc = models().front()->file->file_doc();
        close();
        // Off the phone the notification carries the document; on the phone, or when the page has
        // no document, it carries an empty value.
        VQNotification::PostNotificationWithName("VQNotiDocHadChanged",
                                                 isPhone() || !doc ? foundation::Value() : foundation::Value(doc));
        return;
    }
    // With several pages the text is cleared only in the model, and the page file keeps its text
    // until SaveAction. Leaving through BackAction therefore keeps the stored text.
    model->ocrResult = std::string();
    model->isDelete = true;
    // Outdates a recognition still running for this page, whose late result would otherwise bring
    // the deleted text back.
    ++model->generation;
    // The page leaves the strip but its model stays in models_. The index is valid here, since a
    // missing current page has already led to the return above.
    fileArray.erase(fileArray.begin() + currentIndex);
    if (collectionView) collectionView->reloadData();
    // Deleting the last page moves to the one before: with index 2 of three pages, two remain and
    // the index becomes 1. In other positions the index stays and now means the following page.
    if (currentIndex >= std::int64_t(fileArray.size())) currentIndex = std::int64_t(fileArray.size()) - 1;
    ReloadContent();
    scrollToCurrent(true);
    VQNotification::PostNotificationWithName("VQNotiDocSelectedHadChanged");
}

void VQOCRVC::SaveAction() {
    keyboardDismiss();
    // Goes through the models, not fileArray, because pages deleted on this screen are no longer
    // in fileArray and their stored text must still be cleared.
    for (auto& m : models()) {
        if (m->isDelete)
            m->file->setFileOther1(std::string());
        else if (m->ocrResult)
            m->file->setFileOther1(*m->ocrResult);
        else
            m->file->setFileOther1(std::string());  // recognition not finished: no text
        DataManager::shareInstance()->save();
    }
    std::shared_ptr<VqDoc> doc = fileArray.empty() ? nullptr : fileArray.front()->file_doc();
    if (doc) {
        doc->setModifyDate(foundation::Clock::now());
        DataManager::shareInstance()->save();
    }
    VQNotification::PostNotificationWithName("VQNotiDocSelectedHadChanged");
    close();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged",
                                             isPhone() || !doc ? foundation::Value() : foundation::Value(doc));
}

void VQOCRVC::BackAction() {
    keyboardDismiss();
    // Two questions are answered for all pages: whether any had stored text, which picks the
    // wording of the alert, and whether any differs from it. With stored texts "a" and none, the
    // alert is the discard one, because the second page counts as differing.
    bool someHasText = false, someDiffers = false;
    for (auto& m : models()) {
        const std::string stored = m->file->fileOther1();
        if (!stored.empty()) someHasText = true;
        if (stored.empty() || !m->ocrResult || *m->ocrResult != stored) someDiffers = true;
    }
    // The screen closes without asking only if each page still has its stored text unchanged and
    // nothing set hadChange.
    if (!someDiffers && !hadChange) {
        close();
        return;
    }
    auto alert = std::make_shared<AlertController>(localizedText(someHasText ? "alert_DiscardOCR" : "alert_DeleteOCR"), "",
                                                   AlertController::Style::Alert);
    alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
    std::weak_ptr<VQOCRVC> weak = std::static_pointer_cast<VQOCRVC>(self());
    alert->addAction(someHasText ? std::string("DISCARD") : localizedText("Button_Delete"), AlertAction::Style::Default,
                     [weak](AlertAction&) {
                         // Confirming just closes the screen: the models are dropped with it and
                         // nothing is written to the page files.
                         if (auto me = weak.lock()) me->close();
                     });
    ViewController* from = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    from->present(alert, true);
}

void VQOCRVC::close() {
    // The loading view is shared by the whole app, so it must be taken down here or it would stay
    // up after the screen has gone in mid-recognition.
    VQLoadingView::sharedManager().dismissLoad();
    auto* nav = navigationController();
    // Pushed on a stack over the screen it came from: back to that screen.
    if (nav && nav->viewControllers().size() > 1 && nav->viewControllers().front().get() != this) {
        nav->pop(true);
        return;
    }
    // The first screen of the pop-over container's stack: the container closes itself.
    auto* host = nav ? nav->parentViewController() : nullptr;
    if (host && host->className() == "VQPopContentVC_iPad") {
        VQNotification::PostNotificationWithName("popContentDismiss");
        return;
    }
    // Presented (on its own navigation stack, or bare): dismissed.
    if (nav && nav->presentingViewController()) {
        nav->dismiss(true);
        return;
    }
    if (presentingViewController()) dismiss(true);
}
