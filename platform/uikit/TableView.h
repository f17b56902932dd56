/*
 * Declares a scrolling table together with the cell, data source and delegate types it works with.
 * The data source supplies counts and cells, the delegate may override heights and supply header
 * views, and the table holds the measured positions, the cells on screen and the queues of spare
 * ones. Both are held weakly by the table, so their owner must keep them alive. After the data
 * changes, one of the reload methods has to be called, since the queries answer from the last
 * measured layout.
 */
#pragma once
// The table view: sections of rows with headers and footers, cell reuse by
// identifier, selection, scrolling to a row, section index titles, and a
// process-wide hook that runs before every reload (the empty states).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"

namespace uikit {

struct IndexPath {
    int section = 0;
    int row = 0;
    int item() const { return row; }
    // The arguments are row first while the struct stores section first: forRow(3, 1) gives
    // section 1, row 3.
    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    bool operator==(const IndexPath&) const = default;
    // Orders by section and then row, so section 0 row 9 comes before section 1 row 0. The map of
    // visible cells depends on this for its top-to-bottom order.
    bool operator<(const IndexPath& o) const { return section != o.section ? section < o.section : row < o.row; }
};

// scrollToRow gives Top, Middle and Bottom their own handling and treats the rest as the least
// movement needed. For selectRow, None means no scrolling at all.
enum class ScrollPosition { None, Top, Middle, Bottom, Left, CenteredHorizontally, Right };

// A cell holds its content view and label from construction on. Its reuse identifier is fixed
// there too, and decides which queue the cell returns to when it leaves the screen.
class TableViewCell : public View {
public:
    explicit TableViewCell(std::string reuseIdentifier = "");
    std::string className() const override { return "UITableViewCell"; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const ViewPtr& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    // Called when a cell is taken from its queue, before it is given to the data source; override
    // it to clear what the previous row left behind.
    virtual void prepareForReuse() {}
    enum class SelectionStyle { None, Default } selectionStyle = SelectionStyle::Default;
    ViewPtr backgroundView, selectedBackgroundView;
    void layoutSubviews() override;

private:
    std::string reuseIdentifier_;
    ViewPtr contentView_;
    std::shared_ptr<Label> textLabel_;
    bool selected_ = false;
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    // Called during layout for each row that becomes visible. Returning null leaves the row's
    // space blank, and the row is asked for again on the next pass.
    virtual TableViewCellPtr cellForRow(TableView&, const IndexPath&) = 0;
    virtual std::string titleForHeader(TableView&, int section) { return ""; }
    virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
    // The default suits a table with one title per section, in the same order.
    virtual int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) { return index; }
    virtual bool canMoveRow(TableView&, const IndexPath&) { return false; }
    virtual void moveRow(TableView&, const IndexPath& from, const IndexPath& to) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // A negative answer means "not answered": the table's own value is used.
    virtual double heightForRow(TableView&, const IndexPath&) { return -1; }
    virtual double heightForHeader(TableView&, int section) { return -1; }
    virtual double heightForFooter(TableView&, int section) { return -1; }
    // Asked for only when the header's height is above zero, so a view alone is not enough to show
    // a header. The same holds for footers.
    virtual ViewPtr viewForHeader(TableView&, int section) { return nullptr; }
    virtual ViewPtr viewForFooter(TableView&, int section) { return nullptr; }
    // Runs after the cell is in the table but before its frame for this row is set, so sizes read
    // here may be stale.
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual bool shouldHighlightRow(TableView&, const IndexPath&) { return true; }
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };

    explicit TableView(Style style = Style::Plain);
    TableView(const Rect& frame, Style style);
    std::string className() const override { return "UITableView"; }
    Style style() const { return style_; }

    // Assigning this loads nothing by itself; reloadData must follow for rows to appear.
    std::weak_ptr<TableViewDataSource> dataSource;
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }

    // Used for rows the delegate does not size. A new value takes effect at the next measurement,
    // such as a reload.
    double rowHeight = 44;
    double sectionHeaderHeight = 0;  // plain tables have no headers unless asked
    double sectionFooterHeight = 0;
    SeparatorStyle separatorStyle = SeparatorStyle::SingleLine;
    Color separatorColor = Color::rgb255(198, 198, 200);
    EdgeInsets separatorInset{0, 15, 0, 0};
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;

    const ViewPtr& backgroundView() const { return backgroundView_; }
    // Replaces the background view; the old one leaves the table.
    void setBackgroundView(ViewPtr v);
    ViewPtr tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(ViewPtr v);
    ViewPtr tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(ViewPtr v);

    using CellFactory = std::function<TableViewCellPtr(const std::string& reuseIdentifier)>;
    using ViewFactory = std::function<ViewPtr()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    // Also a layout by name ("nib"): the layout's root must be a TableViewCell.
    void registerCellLayout(const std::string& reuseIdentifier, const std::string& layoutName);
    // Returns null for an identifier that is not registered, so callers must check. The cell
    // belongs to the caller until it is returned from the data source's cellForRow.
    TableViewCellPtr dequeueReusableCell(const std::string& reuseIdentifier);
    TableViewCellPtr dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& ip);
    void registerHeaderFooter(const std::string& reuseIdentifier, ViewFactory factory);
    ViewPtr dequeueReusableHeaderFooterView(const std::string& reuseIdentifier);

    // The process-wide hook run at the start of every reloadData.
    using ReloadHook = std::function<void(TableView&)>;
    static void setReloadHook(ReloadHook hook);
    virtual void reloadData();
    void reloadSections(const std::vector<int>& sections);
    void reloadRows(const std::vector<IndexPath>& rows);

    // Zero until the layout has first been measured.
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRows(int section) const;
    // Gives null for a row that is off screen; it never creates a cell.
    TableViewCellPtr cellForRow(const IndexPath& ip) const;
    std::vector<TableViewCellPtr> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;  // content coordinates
    Rect rectForRow(const IndexPath& ip) const;
    Rect rectForHeader(int section) const;
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
    // Scrolls to the section of an index title (the index strip).
    void scrollToSectionIndexTitle(int index);

    void selectRow(const IndexPath& ip, bool animated, ScrollPosition position = ScrollPosition::None);
    void deselectRow(const IndexPath& ip, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void scrollToRow(const IndexPath& ip, ScrollPosition position, bool animated);

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    size_t reuseQueueSize(const std::string& reuseIdentifier) const;

protected:
    void didScroll() override;

private:
    // Positions are in content coordinates, measured from the top of the table. rowY and rowH run
    // in parallel, with one entry per row, and their length is the section's row count.
    struct SectionLayout {
        double headerY = 0, headerH = 0, footerY = 0, footerH = 0;
        std::vector<double> rowY, rowH;
    };
    void setupTable();
    void computeLayout();
    void layoutVisible();
    void handleTap(GestureRecognizer& g);
    Style style_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::vector<SectionLayout> sections_;
    // Holds exactly the cells placed in the table; a cell is either here or in reusePool_, and
    // moves between the two as rows leave and enter.
    std::map<IndexPath, TableViewCellPtr> visible_;
    std::map<int, ViewPtr> visibleHeaders_, visibleFooters_;
    std::map<std::string, CellFactory> cellFactories_;
    // Spare cells by their own reuse identifier, already removed from the view tree.
    std::map<std::string, std::vector<TableViewCellPtr>> reusePool_;
    std::map<std::string, ViewFactory> headerFactories_;
    std::map<std::string, std::vector<ViewPtr>> headerPool_;
    // In order of selection, without duplicates. Rows that are off screen stay listed, which is
    // how their mark returns when they scroll back.
    std::vector<IndexPath> selected_;
    std::vector<std::string> indexTitles_;
    ViewPtr backgroundView_, tableHeaderView_, tableFooterView_;
    // Set by the first reloadData and not reset. Until then layoutVisible does nothing, so the
    // data source is not asked for cells early.
    bool loaded_ = false;
};

}  // namespace uikit
