/*
 * Builds the delete pop-up and reports its outcome through one callback, true for confirm and
 * false for cancel. Create it with make, since the constructor alone leaves the labels and buttons
 * null and setDataArray writes to countLbl.
 */
#include "capture/VQCaptureStandIns.h"

#include "shell/ui/VQColor.h"
#include "store/Localization.h"

using namespace uikit;

std::shared_ptr<VQFileMoveViewPlaceholder> VQFileMoveViewPlaceholder::make(const Rect& frame) {
    auto v = std::make_shared<VQFileMoveViewPlaceholder>(frame);
    v->setBackgroundColor(Color::white());
    const double w = frame.width(), h = frame.height();
    v->titleLbl = std::make_shared<Label>(Rect{16, 24, w - 32, 48});
    v->titleLbl->textAlignment = TextAlignment::Center;
    v->titleLbl->numberOfLines = 2;
    v->titleLbl->setFont(Font::boldSystem(17));
    v->countLbl = std::make_shared<Label>(Rect{16, 80, w - 32, 30});
    v->countLbl->textAlignment = TextAlignment::Center;
    v->countLbl->setTextColor(Color::rgb255(102, 102, 102));
    // The buttons split the bottom 56 points: in a 300 by 200 frame both start at y 144, cancel at
    // x 0 and confirm at x 150.
    v->cancelBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, h - 56, w / 2, 56});
    v->cancelBtn->setTitle(localizedText("Button_Cancel"));
    v->cancelBtn->setTitleColor(Color::rgb255(51, 51, 51));
    v->saveBtn = std::make_shared<Button>(ButtonType::Custom, Rect{w / 2, h - 56, w / 2, 56});
    v->saveBtn->setTitle(localizedText("Button_Delete"));
    v->saveBtn->setTitleColor(Color::rgb255(240, 44, 44));
    v->saveBtn->accessibilityIdentifier = "saveBtn";
    // The view keeps its buttons, so a strong capture in their actions would form a cycle.
    // fileMoveResult is read at tap time and may be set after make; while empty, taps do nothing.
    std::weak_ptr<VQFileMoveViewPlaceholder> weak = v;
    v->saveBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock(); me && me->fileMoveResult) me->fileMoveResult(true);
    });
    v->cancelBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock(); me && me->fileMoveResult) me->fileMoveResult(false);
    });
    for (auto s : std::vector<ViewPtr>{v->titleLbl, v->countLbl, v->cancelBtn, v->saveBtn}) v->addSubview(s);
    return v;
}

void VQFileMoveViewPlaceholder::setDataArray(std::vector<std::shared_ptr<VqFile>> pages) {
    dataArray = std::move(pages);
    // Counts dataArray because pages has been moved from.
    countLbl->setText(localizedCountText("count_page", std::to_string(dataArray.size())));
}
