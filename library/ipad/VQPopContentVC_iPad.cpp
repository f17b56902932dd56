/*
 * Hosts one task screen in a centred panel over the shell. Arguments from the maker are copied
 * into a container, and its first layout pass sizes the panel, builds the hosted screen in a
 * navigation stack and registers the container with VQControllerClass. viewDidAppear fades the
 * panel in. A matching "popContentDismiss" takes the container out of the registry, fades it out
 * and then dismisses it. The views made in viewDidLoad must exist before the layout pass, which
 * fills contentView.
 */
#include "library/ipad/VQPopContentVC_iPad.h"

#include <algorithm>

#include "library/ipad/VQIPadArgs.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/BaseNavigationController.h"
#include "store/VQNotification.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using foundation::Value;
using namespace uikit;

VQPopContentVC_iPad::VQPopContentVC_iPad() : BaseViewController("VQPopContentVC_iPad") {}

std::shared_ptr<VQPopContentVC_iPad> VQPopContentVC_iPad::fromArgs(const VQScreenMakers::Args& args) {
    using namespace VQIPadArgs;
    auto vc = std::make_shared<VQPopContentVC_iPad>();
    // A negative number becomes 0, a type for which makeHostedScreen returns null; -3 would
    // otherwise wrap to a huge unsigned value.
    vc->contentType = std::uint64_t(std::max<std::int64_t>(0, arg(args, "contentType").asInt()));
    vc->vqFolder = object<VqFolder>(args, "vqFolder");
    vc->vqDoc = object<VqDoc>(args, "vqDoc");
    vc->vqFile = object<VqFile>(args, "vqFile");
    // Whether a list was passed at all is kept apart from its contents, so type 6 can tell an
    // empty list from a missing one.
    vc->hasVqFiles = arg(args, "vqFiles").isArray();
    vc->vqFiles = objects<VqFile>(args, "vqFiles");
    vc->currentIndex = arg(args, "currentIndex").asInt();
    vc->isGrid = arg(args, "isGrid").asBool();
    vc->hasDataArray = arg(args, "dataArray").isArray();
    vc->dataArray = items(args, "dataArray");
    for (auto& k : arg(args, "titleArray").array()) vc->titleArray.push_back(k);
    vc->dataDic = sections(args, "dataDic");
    vc->selectIndexPath = indexPath(args, "selectIndexPath");
    vc->whereFrom = arg(args, "whereFrom").asString();
    vc->selectArray = items(args, "selectArray");
    vc->ocrFiles = objects<VqFile>(args, "ocrFiles");
    vc->reorderResult = arg(args, "reorderResult");
    vc->signResult = arg(args, "signResult");
    return vc;
}

Size VQPopContentVC_iPad::panelSize(Size screen) {
    // Sorting the two sides first makes the result independent of orientation: 1024 x 768 and 768
    // x 1024 both give about 533.8 x 606.8.
    double s = std::min(screen.width, screen.height);
    double l = std::max(screen.width, screen.height);
    return {l * 563 / 1080, s * 64 / 81};
}

Size VQPopContentVC_iPad::panelSize(Size screen, Size window) {
    const Size full = panelSize(screen);
    // Each side is the smaller of the full size and the window less both margins: in a window 500
    // wide, 533.8 becomes 460. The outer max stops a window under 40 points from giving a negative
    // size.
    return {std::max(0.0, std::min(full.width, window.width - 2 * kMargin)),
            std::max(0.0, std::min(full.height, window.height - 2 * kMargin))};
}

Size VQPopContentVC_iPad::openingPanelSize() {
    const Size screen = DeviceProfile::current().screenSize;
    const auto* window = Application::shared().keyWindow();
    // With no key window there is nothing to hold the panel inside, so the screen alone decides.
    return window ? panelSize(screen, window->bounds().size) : panelSize(screen);
}

void VQPopContentVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    bgView = outlet("bgView");
    contentView = outlet("contentView");
    contentCenterY = constraintOutlet("contentCenterY");
    if (!bgView) {
        bgView = std::make_shared<View>(view()->bounds());
        bgView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        view()->addSubview(bgView);
    }
    // Only a panel that the layout does not supply is built here. Its width and height constraints
    // hold constants, which the first layout pass sets again.
    if (!contentView) {
        auto size = openingPanelSize();
        contentView = std::make_shared<View>(Rect{0, 0, size.width, size.height});
        view()->addSubview(contentView);
        contentView->makeConstraints([&](ConstraintMaker& make) {
            make.width().equalTo(size.width);
            make.height().equalTo(size.height);
            make.centerX().equalToSuperview();
            contentCenterY = make.centerY().equalToSuperview().constraint();
        });
        // Starts transparent, for viewDidAppear to fade in.
        contentView->setAlpha(0);
    }
    view()->setBackgroundColor(Color::clear());
    contentView->layer().cornerRadius = 12;
    contentView->setClipsToBounds(true);
    // The observer block holds the container weakly, so the subscription does not keep a closed
    // panel alive.
    std::weak_ptr<VQPopContentVC_iPad> weak = std::static_pointer_cast<VQPopContentVC_iPad>(self());
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto me = weak.lock()) me->popContentDismiss(n);
        },
        "popContentDismiss");
}

void VQPopContentVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Layout passes repeat, and each run of AddView would put another hosted screen into the
    // panel, so the work is done on the first pass only.
    if (viewDidLayout) return;
    viewDidLayout = true;
    // The size comes from the screen's two sides, so it is the same in both
    // orientations and is not worked out again on rotation; a window
    // narrower than the panel holds it inside.
    auto size = openingPanelSize();
    for (auto& c : contentView->constraints()) {
        // Skips constraints tied to another view or to the superview; what remains are the panel's
        // own fixed sizes, the ones whose constant is the size itself.
        if (c->hasTarget || c->toSuperview) continue;
        if (c->attribute == LayoutAttribute::Height) c->setConstant(size.height);
        if (c->attribute == LayoutAttribute::Width) c->setConstant(size.width);
    }
    // The panel takes its size before the hosted screen is laid out in it.
    view()->layoutSubviews();
    AddView();
}

// Turns the container's fields into the argument keys of the hosted screen. The field names and
// the keys can differ, as with ocrFiles, which travels as "fileArray". An unknown type gives null,
// which AddView accepts.
ViewControllerPtr VQPopContentVC_iPad::makeHostedScreen() {
    using namespace VQIPadArgs;
    VQScreenMakers::Args a;
    switch (contentType) {
        case 1:
            if (vqFolder) a["vqFolder"] = Value(vqFolder);
            a["layout"] = Value("VQSearchVC_iPad");
            return VQIPadScreen("VQSearchVC", a);
        case 2:
            a["vqDoc"] = Value(vqDoc);
            a["vqFolder"] = Value(vqFolder);
            a["isGrid"] = Value(isGrid);
            // The list and its sections travel only as a set, when a dataArray was given; the
            // selection below is sent in either case.
            if (hasDataArray) {
                a["dataArray"] = toArray(dataArray);
                a["selectIndexPath"] = toValue(selectIndexPath);
                a["titleArray"] = toArray(titleArray);
                a["dataDic"] = toArray(dataDic);
                a["whereFrom"] = Value(whereFrom);
            }
            a["selectArray"] = toArray(selectArray);
            return VQIPadScreen("VQSelectVC_iPad", a);
        case 3:
        case 4:
            // Without a document the picker is still made, but with no arguments.
            if (vqDoc) {
                a["type"] = Value(std::int64_t(contentType == 3 ? 1 : 0));
                a["managerArray"] = foundation::Array{Value(vqDoc)};
                a["vqDoc"] = Value(vqDoc);
            }
            return VQIPadScreen("VQMoveVC_iPad", a);
        case 5:
            a["vqDoc"] = Value(vqDoc);
            a["currentIndex"] = Value(currentIndex);
            return VQIPadScreen("VQPageDetailsVC_iPad", a);
        case 6:
            a["vqDoc"] = Value(vqDoc);
            // A list that was passed wins even when empty. The test of vqDoc also keeps a missing
            // document from being dereferenced.
            a["vqFiles"] = toArray(hasVqFiles || !vqDoc ? vqFiles : vqDoc->files());
            if (!reorderResult.isNil()) a["reorderResult"] = reorderResult;
            return VQIPadScreen("VQReorderDocVC", a);
        case 7:
            a["fileArray"] = toArray(ocrFiles);
            return VQIPadScreen("VQOCRVC", a);
        case 8: {
            // The frame is that of the container's whole view, not of the panel inside it.
            auto f = view()->frame();
            a["viewFrame"] = foundation::Array{f.x(), f.y(), f.width(), f.height()};
            // The page goes in under both spellings of the key.
            a["vqfile"] = Value(vqFile);
            a["vqFile"] = Value(vqFile);
            a["currentIndex"] = Value(currentIndex);
            return VQIPadScreen("VQAddSignVC", a);
        }
        case 9:
            a["vqFile"] = Value(vqFile);
            a["currentIndex"] = Value(currentIndex);
            if (!signResult.isNil()) a["signResult"] = signResult;
            return VQIPadScreen("VQFileAddSignVC", a);
        default:
            return nullptr;
    }
}

void VQPopContentVC_iPad::AddView() {
    hosted_ = makeHostedScreen();
    if (hosted_) {
        nav_ = std::make_shared<NavigationController_iPad>(hosted_);
        // Follows UIKit's containment order: add the child, insert its view, then tell it that the
        // move is done.
        addChildViewController(nav_);
        auto v = nav_->view();
        v->setFrame(contentView->bounds());
        contentView->addSubview(v);
        v->makeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });
        nav_->didMoveToParentViewController(this);
        // Embedded while the container is still coming on screen: the stack
        // appears with it.
        if (appearance() == Appearance::Appearing && nav_->appearance() == Appearance::Disappeared)
            nav_->beginAppearanceTransition(true, false);
    }
    // A type outside 1 to 9 hosts nothing and is registered all the same.
    VQControllerClass::instance()->registerPopContent(self());
}

void VQPopContentVC_iPad::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // The animation block holds the two views themselves, so it needs no reference to the
    // container.
    auto bg = bgView;
    auto content = contentView;
    View::animate(0.3, [bg, content] {
        bg->setBackgroundColor(Color::black().withAlpha(0.2));
        content->setAlpha(1);
    });
}

void VQPopContentVC_iPad::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    auto bg = bgView;
    View::animate(0.3, [bg] { bg->setBackgroundColor(Color::clear()); });
}

void VQPopContentVC_iPad::popContentDismiss(const foundation::Notification& note) {
    // A second request during the 0.3 second fade is dropped, so the container is unregistered and
    // dismissed once.
    if (closing_) return;
    if (!note.object.isNil()) {
        const auto& type = note.object["contentType"];
        // An object without a numeric contentType closes nothing. The number is clamped as in
        // fromArgs, so the two compare alike: {"contentType": 2} closes a type 2 panel and leaves
        // a type 1 panel open.
        if (!type.isNumber() || std::uint64_t(std::max<std::int64_t>(0, type.asInt())) != contentType) return;
    }
    closing_ = true;
    // The registry goes back to the container that was open before this one
    // (null when none), whoever presented this one.
    VQControllerClass::instance()->unregisterPopContent(this);
    auto bg = bgView;
    auto content = contentView;
    // Held weakly: if the container is gone before the fade ends, the completion block does
    // nothing.
    std::weak_ptr<VQPopContentVC_iPad> weak = std::static_pointer_cast<VQPopContentVC_iPad>(self());
    View::animate(
        0.3,
        [bg, content] {
            bg->setBackgroundColor(Color::clear());
            content->setAlpha(0);
        },
        [weak](bool) {
            auto me = weak.lock();
            if (!me) return;
            // Through the presenter, so that a panel that itself presents
            // another one (already closing too) goes as well.
            if (auto* presenter = me->presentingViewController()) presenter->dismiss(false);
            else me->dismiss(false);
        });
}

void installPopContentScreen() {
    VQScreenMakers::set("VQPopContentVC_iPad", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        auto vc = VQPopContentVC_iPad::fromArgs(args);
        // This style leaves the presenting screen in view behind the panel, which the dimming
        // relies on.
        vc->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        return vc;
    });
}
