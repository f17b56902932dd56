/*
 * Builds the capture review and document screens by name through VQScreenMakers, passing the
 * document and its pages as named arguments; a null from the maker goes back to the caller.
 */
#include "editing/VQEditingHandOver.h"

#include "editing/EditingScreens.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "shell/ui/VQScreenMakers.h"

using namespace uikit;

ViewControllerPtr makeCaptureReview(const std::shared_ptr<VqDoc>& vqDoc, const std::vector<std::shared_ptr<VqFile>>& pages,
                                    std::uint64_t toolsType, bool setToolsType) {
    VQScreenMakers::Args args{{"vqDoc", foundation::Value(vqDoc)}, {"imageArray", pagesValue(pages)}};
    // Left out when the flag is false, so the maker can tell no type given from a type of 0.
    if (setToolsType) args["toolsType"] = foundation::Value(static_cast<std::int64_t>(toolsType));
    auto vc = VQScreenMakers::make("VQCameraDetailsVC", args);
    if (vc) vc->hidesBottomBarWhenPushed = true;
    return vc;
}

ViewControllerPtr makeDocDetails(const std::shared_ptr<VqDoc>& vqDoc, const std::vector<std::shared_ptr<VqFile>>& files) {
    return VQScreenMakers::make("VQDocDetailsVC", {{"vqDoc", foundation::Value(vqDoc)}, {"files", pagesValue(files)}});
}
