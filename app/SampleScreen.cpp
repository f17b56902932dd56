/*
 * Builds a demonstration interface of two tabs, each a navigation stack around the same list
 * screen. The screen lays out a banner, two buttons, a text field and a grid from top to bottom,
 * and serves as the grid's data source and delegate. Tapping a cell pushes a plain detail screen
 * onto the tab's own stack. All content is made up on the spot from item numbers, and nothing is
 * loaded or saved.
 */
#include "app/SampleScreen.h"

#include "platform/uikit/AlertController.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"

using namespace uikit;

namespace {

const Color kAccent = Color::rgb255(0, 196, 180);

// `path` is SVG path data in a 24 x 24 coordinate box, drawn as an outline and rendered at 25 x 25
// points for the device's scale. It is pasted into a single-quoted attribute, so it must not
// contain a single quote.
ImagePtr icon(const char* path) {
    std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='25' height='25' viewBox='0 0 24 24'>") +
                      "<path d='" + path + "' fill='none' stroke='black' stroke-width='2' stroke-linejoin='round'/></svg>";
    return Image::fromSVGData(svg, {25, 25}, DeviceProfile::current().scale);
}

// A card whose title is a subview while the page picture above it is painted in draw. Both work
// from the cell's bounds, so the two sets of margins have to be kept in step.
class PageCell : public CollectionViewCell {
public:
    std::shared_ptr<Label> title = std::make_shared<Label>();
    PageCell() {
        setBackgroundColor(Color::white());
        layer().cornerRadius = 8;
        layer().shadowOpacity = 0.15;
        layer().shadowRadius = 3;
        layer().shadowOffset = {0, 1};
        title->textAlignment = TextAlignment::Center;
        title->setFont(Font::system(13));
        title->setTextColor(Color::rgb255(69, 69, 69));
        contentView()->addSubview(title);
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        Rect b = bounds();
        // Measured from the bottom edge: in a cell of 104 x 140 the title is 96 wide, starts at
        // 116 and leaves 6 points below it.
        title->setFrame({4, b.height() - 24, b.width() - 8, 18});
    }
    void draw(GraphicsContext& ctx, const Rect&) override {
        // A page outline with a few lines of "text".
        Rect b = bounds();
        // The 44 points taken off the height are the top margin of 10 plus 34 for the title strip.
        // In a cell 140 high the page ends at 106, ten points above the title.
        Rect page{b.width() * 0.2, 10, b.width() * 0.6, b.height() - 44};
        ctx.strokePath(Path::rect(page), Color::rgb255(200, 200, 200), 1);
        // Five bars 8 points apart, alternately long and short: on a page 62.4 wide they measure
        // 43.92 and 25.2.
        for (int i = 0; i < 5; ++i)
            ctx.fillRect({page.x() + 6, page.y() + 8 + i * 8, page.width() * (i % 2 ? 0.5 : 0.8) - 6, 2},
                         Color::rgb255(220, 220, 220));
    }
};

class SampleListScreen : public ViewController, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    explicit SampleListScreen(std::string title) : screenTitle_(std::move(title)) {}

    void viewDidLoad() override {
        setTitle(screenTitle_);
        auto v = view();
        v->setBackgroundColor(Color::rgb255(247, 249, 250));
        // Frames are worked out once from the bounds at load time; later changes of size are left
        // to the autoresizing masks.
        Rect b = v->bounds();
        double top = 0;  // the view starts under the opaque navigation bar

        auto banner = std::make_shared<Label>(Rect{16, top + 8, b.width() - 32, 40});
        banner->setText("UI platform sample — placeholder until the app shell lands · 界面平台示例");
        banner->numberOfLines = 2;
        banner->setFont(Font::system(13));
        banner->setTextColor(Color::rgb255(120, 120, 120));
        banner->autoresizingMask = AutoresizingFlexibleWidth;
        v->addSubview(banner);

        auto alertButton = std::make_shared<Button>(ButtonType::Custom, Rect{16, top + 56, 110, 36});
        alertButton->setTitle("Alert");
        alertButton->setBackgroundColor(kAccent);
        alertButton->layer().cornerRadius = 8;
        alertButton->titleLabel()->setFont(Font::named("SFProText-Medium", 15));
        // The button belongs to this screen's view and holds the action, so a strong pointer in it
        // would form a cycle and keep the screen alive. The lock fails once the screen is gone,
        // and the tap then does nothing.
        std::weak_ptr<ViewController> weak = self();
        alertButton->addAction(ControlEventTouchUpInside, [weak](Control&) {
            auto me = weak.lock();
            if (!me) return;
            auto alert = std::make_shared<AlertController>("Delete this document?", "删除后无法恢复。",
                                                           AlertController::Style::Alert);
            alert->addAction("Cancel", AlertAction::Style::Cancel);
            // Only shows a message; no document is touched.
            alert->addAction("Delete", AlertAction::Style::Destructive, [](AlertAction&) {
                ProgressHUD::shared().showImage(nullptr, "Deleted", 1.0);
            });
            alert->dismissOnTapOutside = true;
            me->present(alert, true);
        });
        v->addSubview(alertButton);

        auto statusButton = std::make_shared<Button>(ButtonType::Custom, Rect{136, top + 56, 110, 36});
        statusButton->setTitle("Status");
        statusButton->setTitleColor(kAccent);
        statusButton->layer().borderWidth = 1.5;
        statusButton->layer().borderColor = kAccent;
        statusButton->layer().cornerRadius = 8;
        statusButton->titleLabel()->setFont(Font::named("SFProText-Medium", 15));
        statusButton->addAction(ControlEventTouchUpInside, [](Control&) {
            ProgressHUD::shared().showImage(icon("M5 12 L10 17 L19 7"), "Starred 已收藏");
        });
        v->addSubview(statusButton);

        auto field = std::make_shared<TextField>(Rect{16, top + 100, b.width() - 32, 36});
        field->placeholder = "Type a document name";
        field->borderStyle = TextBorderStyle::RoundedRect;
        field->autoresizingMask = AutoresizingFlexibleWidth;
        // Gives up the keyboard focus itself and answers false.
        field->shouldReturn = [](TextField& tf) {
            tf.resignFirstResponder();
            return false;
        };
        v->addSubview(field);

        CollectionViewFlowLayout layout;
        bool pad = DeviceProfile::current().idiom == Idiom::Pad;
        layout.itemSize = pad ? Size{160, 200} : Size{104, 140};
        layout.sectionInset = {12, 16, 12, 16};
        layout.minimumLineSpacing = 12;
        // The field ends at top + 136, which leaves a gap of 8 above the grid.
        double gridTop = top + 144;
        // Taken off the grid's height so that its last row stays clear of the tab bar and the safe
        // area. In a view 700 high with 83 points of bars the grid gets 700 - 144 - 83 = 473.
        double bottomBar = DeviceProfile::current().tabBarHeight + DeviceProfile::current().safeAreaInsets.bottom;
        grid_ = std::make_shared<CollectionView>(Rect{0, gridTop, b.width(), b.height() - gridTop - bottomBar}, layout);
        grid_->setBackgroundColor(Color::clear());
        // The frame already leaves out the bars, so an automatic inset would count that space a
        // second time.
        grid_->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        grid_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        grid_->registerCell("page", [] { return std::make_shared<PageCell>(); });
        // The cast goes down to this class and up again because ViewController and the grid's
        // interfaces are unrelated bases, which a single static cast cannot cross.
        grid_->dataSource = std::static_pointer_cast<CollectionViewDataSource>(
            std::static_pointer_cast<SampleListScreen>(self()));
        grid_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(
            std::static_pointer_cast<SampleListScreen>(self())));
        v->addSubview(grid_);
        // Comes last, once the cell maker, data source and delegate are all in place for the grid
        // to ask.
        grid_->reloadData();
    }

    int numberOfItems(CollectionView&, int) override { return 24; }
    CollectionViewCellPtr cellForItem(CollectionView& cv, const IndexPath& ip) override {
        // The static cast holds because "page" is registered with a maker of PageCell; registering
        // another type under that name would make it undefined. A reused cell still carries its
        // old title, so the text is set on every call.
        auto cell = std::static_pointer_cast<PageCell>(cv.dequeueReusableCell("page", ip));
        // Every third title is Chinese, starting from the second: items 0, 1, 2 read "Scan 1", "扫描
        // 2", "Scan 3". This puts both scripts into the same grid.
        cell->title->setText(ip.item() % 3 == 1 ? "扫描 " + std::to_string(ip.item() + 1)
                                                 : "Scan " + std::to_string(ip.item() + 1));
        return cell;
    }
    void didSelectItem(CollectionView&, const IndexPath& ip) override {
        auto detail = std::make_shared<ViewController>();
        detail->setTitle("Scan " + std::to_string(ip.item() + 1));
        // Set before the push, so that it is already known when the navigation controller brings
        // the screen in.
        detail->hidesBottomBarWhenPushed = true;
        detail->view()->setBackgroundColor(Color::white());
        auto label = std::make_shared<Label>(Rect{20, 160, 340, 60});
        label->setText("A pushed screen. Swipe from the left edge or tap the back arrow.");
        label->numberOfLines = 2;
        detail->view()->addSubview(label);
        // Outside a navigation stack there is nothing to push onto, and the new screen is simply
        // released.
        if (auto* nav = navigationController()) nav->push(detail, true);
    }

private:
    std::string screenTitle_;
    std::shared_ptr<CollectionView> grid_;
};

}  // namespace

ViewControllerPtr makeSampleRootScreen() {
    auto makeTab = [](const std::string& title, const char* path) {
        auto nav = std::make_shared<NavigationController>(std::make_shared<SampleListScreen>(title));
        nav->navigationBar().barTintColor = Color::white();
        // The list screen counts its positions from 0 on the assumption that the bar is opaque;
        // with a translucent one its `top` would have to be reconsidered.
        nav->navigationBar().translucent = false;
        nav->tabBarItem().title = title;
        nav->tabBarItem().image = icon(path);
        return nav;
    };
    auto tabs = std::make_shared<TabBarController>();
    tabs->tabBar().selectedItemTintColor = kAccent;
    tabs->setViewControllers({makeTab("Recent", "M12 3 A9 9 0 1 0 12.01 3 M12 7 L12 12 L16 14"),
                              makeTab("All Scans", "M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z M14 14 H20 V20 H14 Z")});
    return tabs;
}
