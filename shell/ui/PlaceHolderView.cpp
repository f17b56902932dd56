/*
 * Hooks the reload of tables and collection views so that a list with no content gets an
 * empty-state view. The install call sets the hooks; each reload then asks the data source for its
 * counts and either builds a DefaultView or puts a plain view in the background. The text, image
 * and colour a screen chose sit in one shared registry keyed weakly by list, and they are read
 * when the view is built. Values must therefore be set before the reload that should show them.
 */
#include "shell/ui/PlaceHolderView.h"

#include <map>

#include "platform/uikit/Constraints.h"

using namespace uikit;

namespace {

struct NoData {
    std::optional<std::string> text;
    ImagePtr image;
    std::optional<Color> color;
};

// Per-list values, held for as long as the list lives.
std::map<std::weak_ptr<const View>, NoData, std::owner_less<>>& registry() {
    // The weak keys do not keep a list alive. Ordering by owner instead of by pointer keeps an
    // expired key in its place, so the map stays valid after a list dies.
    static std::map<std::weak_ptr<const View>, NoData, std::owner_less<>> r;
    return r;
}

void prune() {
    auto& r = registry();
    // Erasing gives the following iterator; stepping on from the erased one would be undefined.
    for (auto it = r.begin(); it != r.end();) it = it->first.expired() ? r.erase(it) : std::next(it);
}

// Creates the entry when the list has none, and clears out dead lists first. The list must already
// be owned by a shared_ptr, so this cannot run from its constructor.
NoData& valuesOf(const View& list) {
    prune();
    std::weak_ptr<const View> key = std::static_pointer_cast<const View>(list.shared_from_this());
    return registry()[key];
}

// Looks up without inserting, so reading leaves the registry as it was. Null means no value was
// ever set for this list.
const NoData* findValues(const View& list) {
    std::weak_ptr<const View> key = std::static_pointer_cast<const View>(list.shared_from_this());
    auto it = registry().find(key);
    return it == registry().end() ? nullptr : &it->second;
}

std::shared_ptr<DefaultView> buildFor(View& list) {
    const NoData* v = findValues(list);
    Rect frame = list.bounds();
    // The text alone decides the look: with only an image or a colour set, the list still gets the
    // default one and those values are ignored.
    if (v && v->text && !v->text->empty()) return std::make_shared<DefaultView>(frame, *v->text, v->image, v->color);
    return std::make_shared<DefaultView>(frame);
}

template <class List>
void showOn(List& list, const std::shared_ptr<DefaultView>& view) {
    list.setBackgroundView(view);
    list.addSubview(view);  // on top of the list's other subviews
}

}  // namespace

// ---- DefaultView ----

DefaultView::DefaultView(const Rect& frame) : View(frame) {
    imageView = std::make_shared<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    titleLabel = std::make_shared<Label>();
    titleLabel->textAlignment = TextAlignment::Center;
    addSubview(imageView);
    addSubview(titleLabel);

    const double W = frame.width(), H = frame.height();
    auto image = Image::named(PlaceHolderView::kDefaultImage);
    Size is = image ? image->size() : Size{0, 0};
    imageView->setImage(image);
    // The picture is centred, then raised by 50. In 320 x 480 with a 100 x 80 image it lands at
    // (110, 150) and the label at y 240; with no image the size is zero and the label sits at y
    // 200.
    imageView->setFrame({(W - is.width) / 2, (H - is.height) / 2 - 50, is.width, is.height});
    titleLabel->setFrame({0, imageView->frame().y() + is.height + 10, W, 40});
    titleLabel->setTextColor(Color::gray());
    titleLabel->setText(PlaceHolderView::kDefaultText);
}

DefaultView::DefaultView(const Rect& frame, const std::string& text, ImagePtr image, std::optional<Color> color)
    : View(frame) {
    imageView = std::make_shared<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    titleLabel = std::make_shared<Label>();
    titleLabel->textAlignment = TextAlignment::Center;
    addSubview(imageView);
    addSubview(titleLabel);

    // The size has to be read before the image is moved into the view on the next line.
    Size is = image ? image->size() : Size{0, 0};
    imageView->setImage(std::move(image));
    imageView->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(is.width);
        make.height().equalTo(is.height);
        make.centerX().equalToSuperview();
        make.centerY().equalToSuperview().offset(-50);
    });
    titleLabel->setText(text);
    if (color) titleLabel->setTextColor(*color);
    titleLabel->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalToSuperview();
        make.right().equalToSuperview();
        make.top().equalTo(anchor(imageView, LayoutAttribute::Bottom)).offset(10);
        make.height().equalTo(40.0);
    });
    layoutIfNeeded();
}

// ---- The counting reload ----

void PlaceHolderView::install() {
    TableView::setReloadHook([](TableView& t) { yh_reloadData(t); });
    CollectionView::setReloadHook([](CollectionView& c) { yh_reloadData(c); });
}

void PlaceHolderView::setDefaultNoDataText(View& list, std::optional<std::string> text) {
    valuesOf(list).text = std::move(text);
}
void PlaceHolderView::setDefaultNoDataImage(View& list, ImagePtr image) { valuesOf(list).image = std::move(image); }
void PlaceHolderView::setDefaultNoDataColor(View& list, std::optional<Color> color) { valuesOf(list).color = color; }

std::optional<std::string> PlaceHolderView::defaultNoDataText(const View& list) {
    auto* v = findValues(list);
    return v ? v->text : std::nullopt;
}
ImagePtr PlaceHolderView::defaultNoDataImage(const View& list) {
    auto* v = findValues(list);
    return v ? v->image : nullptr;
}
std::optional<Color> PlaceHolderView::defaultNoDataColor(const View& list) {
    auto* v = findValues(list);
    return v ? v->color : std::nullopt;
}

namespace {
// True when no section of the list has a row or item (`count` reads one section).
template <class List, class Count>
bool listIsEmpty(List& list, Count count) {
    // A data source that is gone counts as empty, and so does one with no sections. Counting stops
    // at the first section with content.
    auto ds = list.dataSource.lock();
    if (!ds) return true;
    int sections = ds->numberOfSections(list);
    for (int s = 0; s < sections; ++s)
        if (count(*ds, s) > 0) return false;
    return true;
}
}  // namespace

void PlaceHolderView::yh_reloadData(TableView& table) {
    if (listIsEmpty(table, [&](auto& ds, int s) { return ds.numberOfRows(table, s); })) yh_PlaceHolderView(table);
    else table.setBackgroundView(std::make_shared<View>());
}

void PlaceHolderView::yh_reloadData(CollectionView& collection) {
    if (listIsEmpty(collection, [&](auto& ds, int s) { return ds.numberOfItems(collection, s); }))
        yh_PlaceHolderView(collection);
    else collection.setBackgroundView(std::make_shared<View>());
}

std::shared_ptr<DefaultView> PlaceHolderView::yh_PlaceHolderView(TableView& table) {
    auto view = buildFor(table);
    showOn(table, view);
    return view;
}

std::shared_ptr<DefaultView> PlaceHolderView::yh_PlaceHolderView(CollectionView& collection) {
    auto view = buildFor(collection);
    showOn(collection, view);
    return view;
}

std::shared_ptr<DefaultView> PlaceHolderView::currentPlaceHolder(const View& list) {
    // The plain view set after a reload with content fails this cast, so such a list gives null.
    if (auto* t = dynamic_cast<const TableView*>(&list)) return std::dynamic_pointer_cast<DefaultView>(t->backgroundView());
    if (auto* c = dynamic_cast<const CollectionView*>(&list))
        return std::dynamic_pointer_cast<DefaultView>(c->backgroundView());
    return nullptr;
}
