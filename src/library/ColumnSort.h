#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The column sort the track list and the playlist share: each row gives a text of tab-joined
// fields, sorted in the user's language's order with case ignored, ascending in step 1 and
// descending in step 2; a row whose first field is empty sorts last except in step 2.

namespace jk::library {

// `value` in decimal, zero-padded to `digits`.
std::string ZeroPadded(std::int64_t value, int digits);

// The fields joined by tabs.
std::string JoinFields(std::initializer_list<std::string> fields);

// The rows of a column sort given field by field instead of as joined texts, so that a caller
// reading its fields from the records need not copy them: row n sorts exactly as the text of
// its fields joined by tabs would (a field holding a tab counts as the fields it separates).
// Rows may be given in any order (each once): the fields are read in the order given, so a
// caller whose rows are scattered over its records gives them in the records' order.
class ColumnSortRows {
public:
    explicit ColumnSortRows(std::size_t row_count);

    std::size_t RowCount() const { return row_start_.size(); }
    // Starts the fields of row `row` (< RowCount()); the fields added next are its own.
    void StartRow(std::size_t row);
    // A field kept as a view: its text must stay as it is until the order is made.
    void Add(std::string_view field);
    // A field copied (a text made for the sort).
    void AddCopy(std::string_view field);
    // A field whose collation piece the caller has already (the field folded, then
    // core::SortPiece, as a sort of the database made it), kept as a view like the field; the
    // same as Add when `piece` is empty or the field holds a tab.
    void AddWithPiece(std::string_view field, std::string_view piece);

private:
    friend std::vector<std::size_t> ColumnSortOrder(const ColumnSortRows& rows, int step);

    struct Field {
        const char* data; // null: the text is in copies_ from `offset`
        std::size_t offset;
        std::size_t size;
        const char* piece; // the collation piece given with the field, or null
        std::size_t piece_size;
    };
    void AddOne(const char* data, std::size_t offset, std::size_t size);
    std::string_view Text(const Field& field) const {
        return field.data != nullptr ? std::string_view(field.data, field.size)
                                     : std::string_view(copies_).substr(field.offset, field.size);
    }

    std::vector<Field> fields_; // in the order added
    // Row n's fields: row_count_[n] of them from fields_[row_start_[n]] (none: not started).
    std::vector<std::uint32_t> row_start_;
    std::vector<std::uint32_t> row_count_;
    std::string copies_;
    std::size_t current_ = 0;
};

// The new order of the rows whose texts are `texts` for sort step `step` (1 ascending, 2
// descending, any other: ascending, as step 1): positions into `texts`. Equal texts keep their
// order (reversed with it in step 2). Empty when every row's first field is empty (outside step
// 2), which leaves the rows as they are.
std::vector<std::size_t> ColumnSortOrder(const std::vector<std::string>& texts, int step);
// The same for rows given field by field (every row started).
std::vector<std::size_t> ColumnSortOrder(const ColumnSortRows& rows, int step);

} // namespace jk::library
