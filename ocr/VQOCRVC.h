#pragma once
// The recognised text of one or more pages: a strip of page pictures, the
// editable text of the current page, and tools to copy and share it, export
// it as text files, recognise the page again (whole or a chosen region) and
// delete it; Save writes every text into its page.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextView.h"
#include "platform/vision/TextRecognizer.h"
#include "shell/ui/BaseViewController.h"

class VqFile;

// One page's text while the screen is open.
class VQOCRModel {
public:
    std::shared_ptr<VqFile> file;
    // Absent while the page's first recognition is still running.
    std::optional<std::string> ocrResult;
    bool isDelete = false;
    // Bumped by every recognition started for the page and by every edit of
    // its text; only a result of the latest generation is stored.
    std::uint64_t generation = 0;
    // A recognition of the page is running whose result would be stored.
    bool recognizing = false;
};

class VQOCRImageCell : public uikit::CollectionViewCell {
public:
    VQOCRImageCell();
    std::string className() const override { return "VQOCRImageCell"; }
    void setFile(std::shared_ptr<VqFile> f);
    const std::shared_ptr<VqFile>& file() const { return file_; }
    bool isSelect = false;
    std::shared_ptr<uikit::View> shadowView;
    std::shared_ptr<uikit::ImageView> imageView;
    void layoutSubviews() override;

private:
    std::shared_ptr<VqFile> file_;
};

// What a share sheet of this screen was handed: text items or file paths.
struct VQOCRShareItems {
    std::vector<std::string> texts;
    std::vector<std::filesystem::path> files;
};

class VQOCRVC : public BaseViewController,
                public uikit::CollectionViewDataSource,
                public uikit::CollectionViewDelegate {
public:
    VQOCRVC();
    std::string className() const override { return "VQOCRVC"; }

    std::vector<std::shared_ptr<VqFile>> fileArray;
    void setFileArray(std::vector<std::shared_ptr<VqFile>> files) { fileArray = std::move(files); }

    // State.
    std::vector<std::shared_ptr<VQOCRModel>>& models();
    std::shared_ptr<VQOCRModel> modelFor(const std::shared_ptr<VqFile>& file);
    std::int64_t currentIndex = 0;
    bool hadChange = false;
    static constexpr double kItemWidth = 140, kItemHeight = 185, kBigScale = 1.0, kSmallScale = 0.7;
    double sideInset() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Actions.
    void toolAction(int tag);
    void BottomViewAction(const std::shared_ptr<uikit::Button>& sender);
    void topViewAction();
    void BackAction();
    void SaveAction();
    void ChoosePage(const std::shared_ptr<uikit::Button>& tool);
    void SingleOrAll(int tag);
    void copyshare(const std::string& text);
    void keyboardDismiss();
    void textViewDidEndEditing();
    void ReloadContent();

    // Recognition: the page's file, or a region image for the page; the
    // result comes back through the storing step.
    void BatchOcr(const std::shared_ptr<VqFile>& page, std::int64_t index);
    void recognizeRegion(const coreimage::ImagePtr& image);
    void reloadTextData(const std::vector<vision::TextObservation>& results, std::int64_t index,
                        const std::shared_ptr<VqFile>& page, std::uint64_t generation);
    void storeText(const std::string& text, const std::shared_ptr<VqFile>& page, std::uint64_t generation);

    // The delete alert's Delete action.
    void deleteCurrentText();
    // Closes without further effect.
    void close();

    // Text export: <ocrShare>/<page name without ".jpg">.txt, the name made
    // safe as one path component; nothing when no path can be made.
    static std::optional<std::filesystem::path> exportPath(const std::string& pageName);
    std::vector<std::filesystem::path> exportTexts(const std::vector<std::shared_ptr<VqFile>>& pages);
    // The pages' texts joined, each but the last followed by " -- \n".
    std::string allText() const;
    std::string textOf(const std::shared_ptr<VqFile>& page);

    // Strip.
    int numberOfItems(uikit::CollectionView&, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath&) override;
    void scrollViewDidScroll(uikit::ScrollView&) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView&) override;
    void scrollToCurrent(bool animated);

    // Views.
    std::shared_ptr<uikit::CollectionView> collectionView;
    std::shared_ptr<uikit::TextView> batchOCRTextView;
    std::shared_ptr<uikit::Label> tapLbl, pageCountLbl;
    std::shared_ptr<uikit::View> topView, bottomView, batchOCRView, batchShadowView, batchScrollContentView;
    std::shared_ptr<uikit::Button> topViewBtn, csBtn, exportBtn, reOCRBtn, localOCRBtn, deleteBtn, fixBtn, leftBtn,
        rightBtn, closeKeyboardBtn;
    std::weak_ptr<VQOCRImageCell> currentCell;
    std::shared_ptr<uikit::ViewController> chooser;
    std::weak_ptr<uikit::Button> chooserTool;
    double topViewHeight = 44, bottomViewHeight = 64;

    // The last share sheet's items (the sheet itself is a presented action sheet).
    VQOCRShareItems lastShare;

private:
    void presentShare(VQOCRShareItems items, const std::shared_ptr<uikit::Button>& anchor);
    void buildStrip();
    void wireActions();
    std::shared_ptr<VqFile> currentFile() const;
    std::vector<std::shared_ptr<VQOCRModel>> models_;
    bool modelsBuilt_ = false;
    bool stripBuilt_ = false;
};

// Registers "VQOCRVC" (args: fileArray; the bare screen: pushed on a stack, or
// presented as the root of a navigation stack of its own), "VQLocalOCRVC",
// "VQOcrDetailsVC" and "VQOcrDetailsVC_iPad".
void installOcrScreens();
