#pragma once
// The filter screen: one page with the default filter applied, six mode
// buttons with live previews, a tune tab (brightness, contrast, saturation,
// sharpness on a centre-zero slider), Crop back to the crop screen, and Save,
// which writes the page (or every page of the capture) and ends the page's
// road: a new document, the capture review, or the saved document.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/MJSlider.h"
#include "editing/ModelView.h"
#include "platform/coreimage/Image.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQZoomImage.h"

class VqFile;
class VqDoc;

class VQFilterVC : public BaseViewController, public ModelViewDelegate, public MJSliderDelegate {
public:
    explicit VQFilterVC(std::string layoutName = "");
    std::string className() const override { return "VQFilterVC"; }

    // Set by the opener.
    std::shared_ptr<VqFile> vqFile;
    coreimage::ImagePtr OriginImage;
    coreimage::ImagePtr AdjustImage;
    std::vector<std::shared_ptr<VqFile>> dealFiles;
    std::vector<std::shared_ptr<VqFile>> retakeFileArray;
    std::string retakeFilePk;
    std::uint64_t toolsType = 0;
    std::string fromWhere;
    bool isAutoPhoto = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void saveAction();
    void cancelAction();
    void topAction(uikit::Button& sender);
    void tuneAction(uikit::Button& b);
    void applyBtnAction();
    void ModelViewSelectViewIndex(int index, ModelView& view) override;
    void MJSliderValueHaveChange(double value, MJSlider& slider) override;
    void MJSliderValueChangedEnd(double value, MJSlider& slider) override;
    // The new-document save with its name.
    void AlertSaveContent(const std::string& name);
    // The name prompt's text field.
    void textFieldDidBeginEditing(uikit::TextField& field);
    void textFieldDidChangeSelection(uikit::TextField& field);

    // State (tests).
    // Index 0 the original, 1..5 the full-size filter results once known.
    const std::array<coreimage::ImagePtr, 6>& filterImages() const { return filterImages_; }
    const coreimage::ImagePtr& tuneImage() const { return tuneImage_; }
    const std::array<double, 4>& tuneValues() const { return values_; }
    int selectedMode() const;
    // The image on screen now, and the mode it belongs to.
    const coreimage::ImagePtr& shownImage() const { return shownImage_; }
    const std::shared_ptr<uikit::AlertController>& namePrompt() const { return namePrompt_; }
    const std::shared_ptr<uikit::AlertAction>& okAction() const { return okAction_; }

    // Outlets.
    std::shared_ptr<VQZoomImage> ImageView() const { return outletAs<VQZoomImage>("ImageView"); }
    std::shared_ptr<uikit::Button> button(const std::string& outlet) const { return outletAs<uikit::Button>(outlet); }
    std::shared_ptr<MJSlider> slider() const { return outletAs<MJSlider>("slider"); }
    std::shared_ptr<ModelView> modeButton(int filter) const;

private:
    void startPreviews();
    void show(const coreimage::ImagePtr& image, std::optional<int> mode);
    // The four tunes share the width in quarters, the slider spans it (the screen may turn).
    void layoutTunes(double width);
    void fitSlider(double width, bool redraw);
    void placeLineUnder(const std::shared_ptr<uikit::Button>& tab);
    void setTuneTitles();
    std::shared_ptr<uikit::Button> tuneButtonForTag(int tag) const;
    std::string tuneNameKey(const uikit::Button& b) const;
    int tuneIndex(const uikit::Button& b) const;
    void applyTunes();
    // The image for the selected mode as the user sees it (the tune applied
    // when the tune tab shows), made now when its result has not arrived.
    coreimage::ImagePtr imageOfSelectedMode();

    // Save paths.
    void presentNamePrompt();
    bool writePages();
    bool writePage(const std::shared_ptr<VqFile>& page, const coreimage::ImagePtr& source);
    void replaceUnderReview();
    void retakeSavedPage();
    void directFinish();
    void returnToEarlier(const std::vector<uikit::ViewControllerPtr>& stack);
    void addToPhotos(const coreimage::ImagePtr& image);
    void addOriginalIfListed();
    void markSavedAndPost(const std::shared_ptr<VqDoc>& doc);
    void showSaveError();

    std::array<coreimage::ImagePtr, 6> filterImages_{};
    coreimage::ImagePtr tuneImage_, shownImage_;
    std::optional<int> shownMode_;
    std::shared_ptr<ModelView> selected_;
    std::shared_ptr<uikit::Button> activeTune_;
    std::array<double, 4> values_{0, 0, 0, 0};
    std::shared_ptr<uikit::AlertController> namePrompt_;
    std::shared_ptr<uikit::AlertAction> okAction_;
    std::shared_ptr<uikit::View> lineView_;
};
