/*
 * Packs property values into fixed-size cells and unpacks them again on request. Numbers sit in
 * the cell itself, a text is a position and length in one shared buffer, and whatever fits neither
 * way is kept whole in a side list. Cells are appended one by one, so the adding code must supply
 * exactly width values per row, in column order, for the lookups to hit the right cell.
 */
#include "platform/coredata/FetchRequest.h"

#include <limits>

namespace coredata {

using foundation::Value;

Value PropertyRows::at(std::size_t row, std::size_t column) const {
    // With a width of 3, row 2 and column 1 is cell 7. The indexes are not checked.
    const Cell& c = cells_[row * width + column];
    switch (c.kind) {
        case Kind::Nil: return Value();
        case Kind::Bool: return Value(c.i != 0);
        case Kind::Int: return Value(static_cast<long long>(c.i));
        case Kind::Double: return Value(c.d);
        case Kind::Date: return Value(foundation::Date{c.d});
        case Kind::Text: return Value(std::string(text(row, column)));
        case Kind::Other: return others_[std::size_t(c.i)];
    }
    return Value();
}

void PropertyRows::reserve(std::size_t rows) {
    keys.reserve(rows);
    cells_.reserve(rows * width);
    // Room for more text than names and flags take: a buffer that grew would
    // copy every text on the way, and pages reserved but never written cost
    // nothing.
    texts_.reserve(rows * width * 32);
}

void PropertyRows::add(const Value& value) {
    const auto& v = value.storage();
    if (std::holds_alternative<std::monostate>(v)) addNil();
    else if (auto b = std::get_if<bool>(&v)) addBool(*b);
    else if (auto i = std::get_if<std::int64_t>(&v)) addInt(*i);
    else if (auto d = std::get_if<double>(&v)) addDouble(*d);
    else if (auto date = std::get_if<foundation::Date>(&v)) addDouble(date->secondsSince1970, true);
    else if (auto s = std::get_if<std::string>(&v)) addText(*s);
    else {
        // The index is taken before the push, so it names the slot the value is about to fill.
        cells_.push_back(number(Kind::Other, std::int64_t(others_.size())));
        others_.push_back(value);
    }
}

void PropertyRows::addDouble(double d, bool date) {
    Cell c;
    c.d = d;
    c.kind = date ? Kind::Date : Kind::Double;
    cells_.push_back(c);
}

void PropertyRows::addText(std::string_view s) {
    constexpr auto limit = std::numeric_limits<std::uint32_t>::max();
    // Written as a subtraction so that the sum of both sizes is not formed before it is known to
    // fit 32 bits. Such a text reads back through at(), while text() gives "" for it.
    if (s.size() > limit || texts_.size() > limit - s.size()) {  // past what a cell can point at
        cells_.push_back(number(Kind::Other, std::int64_t(others_.size())));
        others_.emplace_back(std::string(s));
        return;
    }
    Cell c;
    c.text = {std::uint32_t(texts_.size()), std::uint32_t(s.size())};
    c.kind = Kind::Text;
    texts_.append(s);
    cells_.push_back(c);
}

}  // namespace coredata
