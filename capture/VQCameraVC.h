#pragma once
// The capture screen: the live preview of the camera with its page outline,
// the shutter, flash, single and batch modes, automatic detection with the
// automatic shutter, the thumbnail that hands the pages on, and the close
// button. Every way of adding pages ends here.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera/Camera.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/ScrollView.h"
#include "platform/vision/RectangleDetector.h"
#include "shell/ui/BaseViewController.h"
#include "capture/VQAutoDetectionDetailsVC.h"
#include "capture/VQPhotoPickerVC.h"
#include "shell/ui/VQArrowView.h"

class VqDoc;
class VqFolder;
class VqFile;

// The live preview: shows the session's frames, filling the view (aspect fill).
class AVCamPreviewView : public uikit::ImageView {
public:
    AVCamPreviewView();
    std::string className() const override { return "AVCamPreviewView"; }
    static void registerLayoutClass();
    const std::shared_ptr<camera::CaptureSession>& session() const { return session_; }
    void setSession(std::shared_ptr<camera::CaptureSession> session);
    // The layer the outline is drawn into.
    uikit::Layer& videoPreviewLayer() { return layer(); }
    // Frames shown so far (tests).
    int framesShown() const { return framesShown_; }

private:
    std::shared_ptr<camera::CaptureSession> session_;
    int framesShown_ = 0;
};

// An outline in preview coordinates; the corner names are the detector's.
struct VQOutline {
    uikit::Point topLeft, topRight, bottomLeft, bottomRight;
};

// Detector corner (normalised, origin at the lower left of the frame) to a
// preview point. The iPad's orientation (1 portrait, 2 upside down, 3
// landscape left, 4 landscape right) turns the mapping; a phone and an iPad
// in portrait or unknown orientation use (y x w, x x h).
uikit::Point scalepoint(cv::Point2f normalised, uikit::Size size, bool pad = false, int orientation = 1);
// The preview shows the upright picture aspect-filled: a point of the picture
// in unit coordinates (0..1 across and down) to a preview point, and back
// (for a picture of `picture`'s proportions). An empty picture size fills
// the preview exactly.
uikit::Point previewPointForUnit(uikit::Point unit, uikit::Size picture, uikit::Size preview);
uikit::Point unitForPreviewPoint(uikit::Point point, uikit::Size picture, uikit::Size preview);
// Every corner of `now` within 25 points of the same corner of `pre` (the
// box's left and top edges inside, its right and bottom edges outside).
bool rangeContainPoint(const VQOutline& now, const std::optional<VQOutline>& pre);

// Where one hand-off goes.
struct VQHandOffRoute {
    enum class Screen { Filter, Crop, Review } screen;
    std::string fromWhere;  // for the filter screen
    bool animated = true;   // for the crop screen's push
};
VQHandOffRoute handOffRoute(size_t pages, bool isAutoPhoto, std::uint64_t toolsType, bool pad,
                            const std::string& cameraFromWhere);

class VQCameraVC : public BaseViewController, public autoDetectionDetailsDelegate, public VQPhotoPickerDelegate {
public:
    explicit VQCameraVC(std::string nibName = "");
    ~VQCameraVC() override;
    std::string className() const override { return "VQCameraVC"; }

    // ---- Set by the opener ----
    void setVqDoc(std::shared_ptr<VqDoc> doc) { vqDoc_ = std::move(doc); }
    // Found or created on first read (an unsaved document).
    std::shared_ptr<VqDoc> vqDoc();
    std::shared_ptr<VqFolder> vqFolder;
    void setDocname(std::string name) { Docname_ = std::move(name); }
    // "Scan <MMM dd, yyyy>" made unique in the folder on first read.
    const std::string& Docname();
    std::string Foldername;
    bool isStar = false;
    std::uint64_t toolsType = 0;
    std::string retakeFilePk;
    std::int64_t fileOrder = 0;
    std::int64_t takeIndex = 0;
    std::string fromWhere;
    std::vector<std::shared_ptr<VqFile>> OriginFiles;
    std::vector<std::shared_ptr<VqFile>> lastSaveFiles;
    bool addPage = false;

    // ---- Outlets ----
    std::shared_ptr<AVCamPreviewView> previewView;
    std::shared_ptr<uikit::View> BottomView;
    std::shared_ptr<uikit::Button> PhotoBtn, CancelBtn, FlashBtn, singleBtn, batchBtn, autoDetectionBtn;
    std::shared_ptr<uikit::Label> CountLbl, holdLbl;
    // "Camera unavailable" over the preview while the session has no
    // pictures (made on first use).
    std::shared_ptr<uikit::Label> unavailableLbl;
    std::shared_ptr<uikit::ImageView> imageView;
    std::shared_ptr<uikit::TapGestureRecognizer> imageGes;
    std::shared_ptr<uikit::ScrollView> modeScrollView;
    std::shared_ptr<uikit::Constraint> CountLblWidth, bottomViewHeight, mode_FlashSpace, flash_ShotSpace,
        shot_ImageSpace, auto_FlashSpace, previewLeft, previewRight;

    // ---- Session state ----
    std::shared_ptr<camera::CaptureSession> session;
    std::shared_ptr<foundation::Queue> sessionQueue;
    std::shared_ptr<camera::CaptureDevice> videoDeviceInput;
    std::atomic<int> setupResult{0};  // 0 ready, 1 not authorised, 2 configuration failed
    bool sessionRunning = false;
    std::shared_ptr<uikit::View> shotView;
    long deviceOrientation = 0;
    std::shared_ptr<uikit::View> maskView, maskView1;

    // ---- Instance state ----
    bool batchMode = false;
    bool hadTake = false;
    std::atomic<bool> imgIsTake{false};
    bool hadclickImage = false;
    bool li = false;
    bool hadAddObserver = false;
    bool isflashon = false;
    std::shared_ptr<VQArrowView> arrowView;

    // ---- Detection state ----
    std::optional<VQOutline> boundsRect, preBoundsRect;
    long times = 0;
    std::shared_ptr<uikit::ShapeLayer> boundsLayer;
    uikit::Size size;
    bool hadAutoPhoto = false;
    bool isAutoPhoto = false;

    // ---- Lifecycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(uikit::Size size);
    unsigned supportedInterfaceOrientations() const override;
    int windowOrientation() const;

    void reloadAppear();
    void GetPolicy();
    void configureSession();
    void addObservers();
    void removeObservers();
    void sessionRuntimeError(int code, const std::string& message);
    void sessionWasInterrupted();
    void sessionInterruptionEnded();
    // While the camera gives no picture: the label shows, the live outline
    // and its streak are dropped (no automatic photo of a frozen picture).
    void showCameraUnavailable(bool unavailable);
    bool cameraUnavailableShown() const;
    static void hideCameraUnavailableWhileRunning(const std::weak_ptr<VQCameraVC>& weak,
                                                  const std::shared_ptr<camera::CaptureSession>& s);

    // ---- Actions ----
    void PhotoBtnAction();
    void CancelBtnAction();
    void FlashBtnAction();
    void batchBtnAction();
    void singleBtnAction();
    void scrollViewDidEndDecelerating();
    void autoDetectionAction();
    // The automatic-detection switch set without a tap (the review screen
    // restores it before going back here): the button's look and the switch
    // the frame queue reads, with the outline and mask gone when it is off.
    void setAutoDetection(bool on);
    bool isAutoDetectionOn() const { return autoDetectionOn_; }
    void imageAction();
    void focusAndExposeTap(uikit::Point pointInPreview);
    void takePhotoAction();

    // ---- Detection ----
    // The frame delegate (frame queue).
    void captureOutput(const camera::SampleBuffer& buffer);
    // A detector result on the main thread (empty: nothing found).
    void handleDetection(const std::vector<vision::RectangleObservation>& observations);
    void drawBoundingBox(const vision::RectangleObservation& observation);
    void resetDetection();
    void addMask();
    void removeMask();

    // ---- Hand-off ----
    // The photo delegate (the capture system's queue).
    // `batch`: the mode when the shutter was pressed.
    void didFinishProcessingPhoto(std::vector<std::uint8_t> jpeg, const std::string& error, bool automatic,
                                  std::optional<VQOutline> outline, uikit::Size previewSize, bool batch = false);
    coreimage::ImagePtr GetCropImage(const coreimage::ImagePtr& photo, const std::optional<VQOutline>& outline,
                                     uikit::Size previewSize);
    // A batch photo taken by hand cut to its page: the live outline when
    // there was one, else the outline the live detector finds in the photo.
    // Null when no page is found.
    static coreimage::ImagePtr cutToPage(const coreimage::ImagePtr& photo, const std::optional<VQOutline>& outline,
                                         uikit::Size previewSize);
    void autoDetectionDetailsActiontype(bool save, const coreimage::ImagePtr& image,
                                        const std::shared_ptr<VqFile>& file) override;
    // The photo-library picker's result.
    void photosViewController(uikit::ViewController& picker, const std::vector<coreimage::ImagePtr>& images,
                              const std::vector<foundation::Dictionary>& infos) override;
    void takeSinglePhoto();
    void DealImages(std::vector<std::shared_ptr<VqFile>> files);
    // Main-thread steps of a photo: a photo by hand saved as a page once
    // compressed (no image: it failed), and an automatic one saved and shown
    // in the sheet.
    // `pageData`, when given, is the page cut from the photo: the page image,
    // with the whole photo kept as the original.
    void saveHandPhoto(const coreimage::ImagePtr& compressed, const std::vector<std::uint8_t>& data,
                       const std::vector<std::uint8_t>& pageData = {});
    void handPhotoFailed();
    void presentAutoSheet(const coreimage::ImagePtr& cut, const std::vector<std::uint8_t>& original);

    // ---- Closing ----
    void cancelAlert();
    void Cancel();

    // The "next" flag: in the settings file for the app, mirrored here for
    // the frame and photo queues.
    void setNextFlag(bool on);
    bool nextFlag() const { return next_; }

    // The detector the frame queue runs (tests swap it).
    using Detector = std::function<std::vector<vision::RectangleObservation>(const cv::Mat&)>;
    static void setDetectorForTests(Detector detector);
    // The request of the live outline detection.
    static vision::DetectRectanglesRequest liveRequest();

private:
    void setMode(bool batch, bool scroll);
    void raiseCounter(int by);
    void showThumbnail(const coreimage::ImagePtr& image);
    void showCheckPhotoHint();
    void showScanFromHint();
    void showHint(const std::string& key, uikit::Size buttonSize, double seconds);
    void openAlbum();
    void routeToFilter(const std::shared_ptr<VqFile>& page, const std::vector<std::shared_ptr<VqFile>>& newPages,
                       const std::string& from);
    void routeToCrop(const std::shared_ptr<VqFile>& page, const std::vector<std::shared_ptr<VqFile>>& newPages,
                     bool animated);
    void routeToReview(const std::vector<std::shared_ptr<VqFile>>& newPages);
    void pushOrDismiss(const uikit::ViewControllerPtr& vc, bool animated);
    uikit::ViewControllerPtr makeReview(bool full);
    std::shared_ptr<VQCameraVC> me();
    std::shared_ptr<VqDoc> findOrCreateDoc();
    void clearRetakeKeys();

    void startSession();
    std::string nibName_;
    bool waitingForAccess_ = false, configureWhenAllowed_ = false;
    std::atomic<bool> sessionRunningAtomic_{false};
    uikit::Size laidOutSize_;  // the view's size at the last layout pass
    uikit::Size frameSize_;    // the upright size of the last analysed frame
    uikit::Size previewShape();
    void setPadSpacing(double screenHeight);
    std::shared_ptr<foundation::Queue> frameQueue_;
    std::shared_ptr<VqDoc> vqDoc_;
    std::string Docname_;
    std::atomic<bool> autoDetectionOn_{false};  // the switch, for the frame queue
    std::atomic<bool> next_{false};
    double time_ = 0;  // frame queue only
    // The live outline detection of this screen's frames (frame queue only):
    // it spreads its searches over the frames of the session.
    vision::LiveRectangleDetector liveDetector_{liveRequest()};
    std::int64_t sheetOrder_ = -1;  // the order the open sheet's page took
};
