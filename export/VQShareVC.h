#pragma once
// The share sheet: the offered documents, folders or pages as tiles with
// ticks, a summary of what is ticked, the export choices (format, page size,
// size) with their options panel, a zip switch and five deliveries (E-mail,
// Print, Fax, More, Save to Photos); in e-mail-to-me mode a reduced panel
// with Send. Every delivery but Save stages the ticked items first and does
// nothing but show an error when staging fails.
//
// Opening it: VQScreenMakers::make("VQShareVC", args) with
//   "shareArray"   array of VqDoc / VqFolder / VqFile records, in display order
//   "selectArray"  array, the items ticked at first (none or empty: all of shareArray)
//   "isEmail"      bool, the e-mail-to-me panel with Send
//   "isPage"       bool, the items are pages of one document (page strip)
//   "currentIndex" integer, in page mode the tile brought into view
//   "layout"       optional: "VQShareVC" or "VQShareVC_iPad" (default: by device)
// The maker sets the presentation for the device: on a phone over full
// screen (present it without animation; the sheet slides its panel in), on
// iPad a form sheet 0.5213 x the screen's longer side wide and 500 high
// (present it animated). The sheet stays open after a delivery and closes
// itself from its Cancel.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/VQShareEstimate.h"
#include "export/VQShareRules.h"
#include "export/VQShareStaging.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/uikit/CollectionView.h"
#include "shell/ui/BaseViewController.h"

namespace uikit {
class AlertController;
}
class VQCompressVC;
class VQShareCell;
class VQPageStyleCell;

class VQShareVC : public BaseViewController,
                  public mail::MailComposeViewControllerDelegate,
                  public uikit::CollectionViewDataSource,
                  public uikit::CollectionViewDelegate {
public:
    explicit VQShareVC(std::string layout = "VQShareVC");
    std::string className() const override { return "VQShareVC"; }

    // Inputs, set before the view loads.
    std::vector<std::shared_ptr<coredata::ManagedObject>> shareArray;
    std::vector<std::shared_ptr<coredata::ManagedObject>> selectArray;
    bool isEmail = false;
    bool isPage = false;
    std::int64_t currentIndex = -1;

    // Choices.
    std::uint64_t selectFormatStyle = 0, selectPageStyle = 1, selectSizeStyle = 0;

    // Size estimate (sums of the latest finished run).
    double originSize = 0, mediumSize = 0, smallSize = 0;
    bool hadChangeSelect = false;
    bool shouldShowCompress = false;
    VQShareEstimate estimate;

    // Staging (its AttachmentPath / AttachmentData are read by the deliveries).
    VQShareStaging staging;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Actions.
    void btnActions(int tag);  // 1000 E-mail, 1001 Print, 1002 Fax, 1003 More, 1004 Save
    void sendBtnAction();
    void optionsAction();
    void doneBtnAction();
    void optionsCancelAction();
    void formatAction(std::uint64_t format);
    void sizeAction(int tag);  // 2000 Original, 2001 Medium, 2002 Small
    void chooseChip(std::uint64_t index);
    void tileTapped(size_t index);
    void compressSwitchBtnAction();
    void cancelAction();
    // Escape: the options panel's Cancel while it is open, else the sheet's.
    bool cancelKey() override;

    void setUpButtonType();
    void CalculateSize();

    // Deliveries.
    void SendMail();
    void printAction();
    void faxAction();
    void openinAction();
    void saveAction();
    void mailComposeControllerDidFinish(mail::MailComposeViewController& controller, mail::MailComposeResult result,
                                        const std::string& error) override;

    // The share panel ("More") actions on the staged files.
    void openWithDesktop();
    void saveToFolder();
    void copyToPasteboard();

    // Collections: the item tiles (main and e-mail panel) and the page-size chips.
    int numberOfItems(uikit::CollectionView& cv, int section) override;
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView& cv, const uikit::IndexPath& ip) override;
    void didSelectItem(uikit::CollectionView& cv, const uikit::IndexPath& ip) override;
    uikit::Size sizeForItem(uikit::CollectionView& cv, const uikit::IndexPath& ip) override;

    // Views from the layout (also for tests and scripts).
    std::shared_ptr<uikit::View> containView, emailView, optionsView, chipCover, btnContentView;
    std::shared_ptr<uikit::ScrollView> btnScrollView;
    std::shared_ptr<uikit::CollectionView> collectionView, emailCollectionView, chipCollectionView;
    std::shared_ptr<uikit::Label> selectCount, emailSelectCount, optionsValue, emailoptionsValue;
    std::shared_ptr<uikit::Switch> compressSwitchBtn, emailcompressSwitchBtn;
    std::shared_ptr<uikit::Button> emailBtn, printBtn, faxBtn, moreBtn, saveBtn, sendBtn;
    std::shared_ptr<uikit::Button> pdfBtn, jpegBtn;
    std::vector<std::shared_ptr<uikit::Button>> sizeRows;     // Original, Medium, Small
    std::vector<std::shared_ptr<uikit::ImageView>> sizeChecks;
    std::shared_ptr<uikit::AlertController> emailAlert, sharePanel;
    std::shared_ptr<VQCompressVC> compressHint;  // the hint pop-over while it shows
    bool optionsOpen() const { return optionsOpen_; }
    bool isTicked(const std::shared_ptr<coredata::ManagedObject>& item) const;
    // The item tile / chip cell at an index (laid out on demand).
    std::shared_ptr<VQShareCell> tileAt(size_t index);
    std::shared_ptr<VQPageStyleCell> chipAt(size_t index);
    bool isPad() const { return layoutName_ == "VQShareVC_iPad"; }

    // The message subject for today ("Lumadoc2026/12/14-PDF").
    std::string mailSubject() const;

    // Platform hooks, settable in tests.
    static void setSystemMajorVersion(int v);
    // Whether the fax app answers its scheme; unset: asks xdg-mime.
    static void setFaxAppPresent(std::optional<bool> present);
    static bool faxAppPresent();
    // The folder the fax app reads (<home>/Shared/TelvoraTemp).
    static std::filesystem::path faxFolder();
    // Where "Save to a folder" copies to (unset: <home>/Saved).
    static void setSaveFolder(std::optional<std::filesystem::path> folder);

private:
    std::weak_ptr<VQShareVC> weakSelf();
    // Runs the delivery at once when every page of the selection can be
    // read; otherwise names the pages that cannot and runs it (without them)
    // only when the user chooses to go on.
    void whenPagesReadable(std::function<void(VQShareVC&)> deliver);
    void deliver(int tag);
    void sendToMyAddress();
    bool stageOrFail();
    void bindOutlets();
    void applyChoicesToViews();
    void showHintIfDue(bool fromPanelClose);
    void showCompressHint();
    void dismissCompressHint();
    void showSizes(const std::string& origin, const std::string& medium, const std::string& small);
    void layoutButtonStrip();
    double bottomInset() const;
    double panelHeight() const;
    // The options panel on a phone: its layout's height and what its chip
    // rows needed beyond theirs.
    double optionsPanelHeight() const;
    // The page-size chips' size and rows for a sheet this wide.
    void layOutChips(double width);
    std::shared_ptr<uikit::View> modePanel() const { return isEmail ? emailView : containView; }
    std::shared_ptr<uikit::CollectionView> itemCollection() const { return isEmail ? emailCollectionView : collectionView; }
    std::string layoutName_;
    bool optionsOpen_ = false;
    double chipRowsGrowth_ = 0;
    bool animatedIn_ = false, firstLayoutDone_ = false, closing_ = false;
    std::uint64_t savedFormat_ = 0, savedPage_ = 1, savedSize_ = 0;
    bool estimateFinished_ = false;
};

// Registers the share sheet under "VQShareVC" (args above).
void installExportScreens();
