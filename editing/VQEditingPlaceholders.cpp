/*
 * Asks VQScreenMakers for the capture review and document screens and, when it returns null,
 * builds a bare screen that shows its class name instead and holds the same document and pages in
 * its fields.
 */
#include "editing/VQEditingPlaceholders.h"

#include "editing/EditingScreens.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/VQScreenMakers.h"

using namespace uikit;

namespace {
// className() gives the name of the screen being stood in for, so the capture review's label reads
// VQCameraDetailsVC. The label takes the view's width at load time and isn't resized here.
void showName(ViewController& vc) {
    auto label = std::make_shared<Label>();
    label->setText(vc.className());
    label->textAlignment = TextAlignment::Center;
    label->setFrame({0, 200, vc.view()->bounds().width(), 40});
    vc.view()->addSubview(label);
}
}  // namespace

void VQCameraDetailsPlaceholderVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showName(*this);
}

void VQDocDetailsPlaceholderVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    showName(*this);
}

ViewControllerPtr makeCaptureReview(const std::shared_ptr<VqDoc>& vqDoc, const std::vector<std::shared_ptr<VqFile>>& pages,
                                    std::uint64_t toolsType, bool setToolsType) {
    VQScreenMakers::Args args{{"vqDoc", foundation::Value(vqDoc)}, {"imageArray", pagesValue(pages)}};
    if (setToolsType) args["toolsType"] = foundation::Value(static_cast<std::int64_t>(toolsType));
    if (auto vc = VQScreenMakers::make("VQCameraDetailsVC", args)) {
        vc->hidesBottomBarWhenPushed = true;
        return vc;
    }
    auto vc = std::make_shared<VQCameraDetailsPlaceholderVC>();
    vc->hidesBottomBarWhenPushed = true;
    vc->vqDoc = vqDoc;
    vc->imageArray = pages;
    // When the flag is false the field keeps its initial 0, just as the maker route leaves the key
    // out of its arguments.
    if (setToolsType) vc->toolsType = toolsType;
    return vc;
}

ViewControllerPtr makeDocDetails(const std::shared_ptr<VqDoc>& vqDoc, const std::vector<std::shared_ptr<VqFile>>& files) {
    if (auto vc = VQScreenMakers::make("VQDocDetailsVC", {{"vqDoc", foundation::Value(vqDoc)}, {"files", pagesValue(files)}}))
        return vc;
    auto vc = std::make_shared<VQDocDetailsPlaceholderVC>();
    vc->vqDoc = vqDoc;
    vc->files = files;
    return vc;
}
