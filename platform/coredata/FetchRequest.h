#pragma once
// What to fetch: an entity, an optional predicate and sort descriptors; and
// rows of property values, for a fetch that makes no objects.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/Value.h"

namespace coredata {

struct SortDescriptor {
    std::string key;  // an attribute of the fetched entity
    bool ascending = true;
};

struct FetchRequest {
    std::string entityName;
    std::shared_ptr<const Predicate> predicate;  // null: every row
    std::vector<SortDescriptor> sortDescriptors;  // empty: row order, then unsaved inserts
};

// One row per object, its property values in the order they were asked for.
// A library holds tens of thousands of rows: each value is a small cell and
// the texts lie one after another in one buffer, so reading them makes no
// string or Value per cell.
class PropertyRows {
public:
    std::size_t width = 0;           // properties per row
    std::vector<std::int64_t> keys;  // each row's key; 0 for an object not yet saved

    std::size_t size() const { return keys.size(); }
    // The value as the object would hold it.
    foundation::Value at(std::size_t row, std::size_t column) const;
    // The text of a text value; "" for any other value (nil included).
    // The view lasts as long as these rows.
    std::string_view text(std::size_t row, std::size_t column) const {
        const Cell& c = cells_[row * width + column];
        return c.kind == Kind::Text ? std::string_view(texts_).substr(c.text.offset, c.text.length) : std::string_view();
    }

    void reserve(std::size_t rows);
    void add(const foundation::Value& value);
    void addNil() { cells_.push_back(Cell{}); }
    void addBool(bool b) { cells_.push_back(number(Kind::Bool, b)); }
    void addInt(std::int64_t i) { cells_.push_back(number(Kind::Int, i)); }
    void addDouble(double d, bool date = false);
    void addText(std::string_view s);

private:
    enum class Kind : std::uint8_t { Nil, Bool, Int, Double, Date, Text, Other };
    struct Cell {
        union {
            std::int64_t i = 0;
            double d;
            struct {
                std::uint32_t offset, length;
            } text;
        };
        Kind kind = Kind::Nil;
    };
    static Cell number(Kind kind, std::int64_t i) {
        Cell c;
        c.i = i;
        c.kind = kind;
        return c;
    }
    std::vector<Cell> cells_;                // row after row
    std::string texts_;                      // every text value, one after another
    std::vector<foundation::Value> others_;  // values of no kind above (a cell holds the index)
};

}  // namespace coredata
