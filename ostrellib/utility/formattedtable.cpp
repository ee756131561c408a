/*
 * Collects rows while keeping a running maximum width for each header column. The constructors fix
 * the number of columns, and each later push measures its row before storing it, so a width can
 * grow but never shrinks.
 */
#include "ostrellib/utility/formattedtable.h"

#include <algorithm>
#include <utility>

namespace Ostrel {

namespace {

constexpr int32_t kMinimalWidth = 5;
constexpr int32_t kSpare = 2;

int32_t widthOf(const String& cell) {
    // A cell near the length limit must not wrap the width around.
    return int32_t(std::min<int64_t>(int64_t(cell.getLength()) + kSpare, INT32_MAX));
}

} // namespace

TableRow::TableRow(std::initializer_list<String> cells) : m_cells(cells) {}

TableRow::TableRow(Stack<String>&& cells) : m_cells(std::move(cells)) {}

// *this is const here, so the copying overload is chosen and this row keeps its cells.
FormattedTable& TableRow::operator>>(FormattedTable& table) const { return table << *this; }

FormattedTable::FormattedTable(TableRow&& header) : m_header(std::move(header)) {
    m_minColumnWidths.resize(m_header.size());
    std::fill(m_minColumnWidths.begin(), m_minColumnWidths.end(), kMinimalWidth);
}

// Copies the header and delegates, so its cells stay unmeasured here too.
FormattedTable::FormattedTable(const TableRow& header) : FormattedTable(TableRow(header)) {}

FormattedTable::FormattedTable(std::initializer_list<String> header) : m_header(header) {
    for (int i = 0; i < m_header.size(); ++i)
        m_minColumnWidths.push(std::max(kMinimalWidth, widthOf(m_header[i])));
}

FormattedTable& FormattedTable::operator<<(TableRow&& row) {
    pushRow(std::move(row));
    return *this;
}

FormattedTable& FormattedTable::operator<<(const TableRow& row) {
    pushRow(row);
    return *this;
}

void FormattedTable::clear() {
    m_header.clear();
    m_rows.clear();
}

void FormattedTable::pushRow(TableRow&& row) {
    // Measuring has to come first: the move below may leave the row without its cells.
    recalcMinColumnWidths(row);
    m_rows.push(std::move(row));
}

void FormattedTable::pushRow(const TableRow& row) {
    recalcMinColumnWidths(row);
    m_rows.push(row);
}

void FormattedTable::recalcMinColumnWidths(const TableRow& row) {
    // Cells beyond the header's columns have no width to widen.
    const int columns = std::min(row.size(), int(m_minColumnWidths.size));
    // A two-cell row in a three-column table leaves the third width as it was.
    for (int i = 0; i < columns; ++i)
        m_minColumnWidths[i] = std::max(m_minColumnWidths[i], widthOf(row[i]));
}

} // namespace Ostrel
