#pragma once
// A richer section index for a collection view: a column of round title
// badges at the right edge, a highlight that follows the list as it
// scrolls, a bubble beside the finger with the touched title, a tick of the
// impact feedback on every change of title, and a jump of the list to the
// touched section. The titles come from the process-wide `dataSource`.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Layer.h"

struct VQCollectionIndexViewConfiguration {
    uikit::Size itemSize{15, 15};
    double itemSpacing = 0;
    uikit::Color itemBackgroundColor = uikit::Color::clear();
    uikit::Color itemTextColor = uikit::Color::rgb255(0, 0, 0);
    uikit::Color itemSelectedBackgroundColor = uikit::Color::rgb255(211, 211, 211);
    uikit::Color itemSelectedTextColor = uikit::Color::white();
    double indicatorRadius = 30;
    uikit::Color indicatorBackgroundColor = uikit::Color::rgb255(211, 211, 211);
    uikit::Color indicatorTextColor = uikit::Color::white();
};

// A title layer that knows its position in `dataSource`.
class VQTextLayer : public uikit::TextLayer {
public:
    long index = 0;
};

// The impact feedback: Linux has no haptic engine, so this counts the ticks
// (and hands them to a hook when one is set).
class VQImpactFeedbackGenerator {
public:
    void impactOccurred();
    int impacts = 0;
    std::function<void()> hook;
};

class VQCollectionIndexView : public uikit::View {
public:
    // The titles every bar shows; empty at start.
    static std::vector<std::string>& dataSource();

    VQCollectionIndexView(const std::shared_ptr<uikit::CollectionView>& collectionView,
                          std::shared_ptr<VQCollectionIndexViewConfiguration> config);
    ~VQCollectionIndexView() override;
    std::string className() const override { return "VQCollectionIndexView"; }
    // Starts following the list's offset (call once the bar is owned by a shared pointer).
    static std::shared_ptr<VQCollectionIndexView> make(const std::shared_ptr<uikit::CollectionView>& collectionView,
                                                       std::shared_ptr<VQCollectionIndexViewConfiguration> config);

    const std::shared_ptr<VQCollectionIndexViewConfiguration>& config() const { return config_; }
    // A different configuration drops the built titles; the next layout builds them again.
    void setConfig(std::shared_ptr<VQCollectionIndexViewConfiguration> config);

    std::weak_ptr<uikit::CollectionView> collectionView;
    std::vector<std::shared_ptr<VQTextLayer>> textLayerArray;
    bool isTouched = false;
    long touchedIndex = 0;
    const std::shared_ptr<uikit::View>& indicator();
    const std::shared_ptr<uikit::Label>& bigTextLabel();
    VQImpactFeedbackGenerator& impactFeedbackGenerator() { return impact_; }

    // The frame of the title at index i in a bar of this size.
    uikit::Rect titleFrame(long i) const;
    void selectTitle(long index);
    void scrollToSection(long section);
    void contentOffsetChanged();

    void layoutSubviews() override;
    void touchesBegan(const uikit::Touch& t) override;
    void touchesMoved(const uikit::Touch& t) override;
    void touchesEnded(const uikit::Touch& t) override;
    void touchesCancelled(const uikit::Touch& t) override;
    uikit::ViewPtr hitTest(uikit::Point p) override;

private:
    double freeSpace() const;
    void touched(const uikit::Touch& t);
    std::shared_ptr<VQCollectionIndexViewConfiguration> config_;
    std::shared_ptr<uikit::View> indicator_;
    std::shared_ptr<uikit::Label> bigTextLabel_;
    VQImpactFeedbackGenerator impact_;
};
