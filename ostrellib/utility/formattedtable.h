#pragma once

// Ostrel::FormattedTable: the header and data rows of a text table, with the width each column
// needs so that every cell pushed into it fits with two units to spare (at least 5). It keeps what
// a column-aligned rendering needs and renders nothing itself.
//
//     FormattedTable table {String(u"Name"), String(u"Size")};   // widths 6 and 6
//     table << TableRow {String(u"render.exe"), String(u"12 MB")}; // widths 12 and 7
//
// Widths count UTF-16 units. A header given as a TableRow is not measured (its widths start at 5);
// one given as a list of Strings is. A row may have fewer cells than the header (only its columns
// widen) or more: the extra cells stay in the row but add no column.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <cstdint>
#include <initializer_list>

namespace Ostrel {

class FormattedTable;

class OSTRELLIB_API TableRow {
public:
    TableRow() = default;
    TableRow(std::initializer_list<String> cells);
    explicit TableRow(Stack<String>&& cells);

    // No bounds check.
    const String& operator[](int index) const { return m_cells[index]; }
    const String& at(int index) const { return m_cells[index]; }
    int size() const { return int(m_cells.size); }
    bool isEmpty() const { return m_cells.isEmpty(); }
    // Destroys the cells; the capacity stays.
    void clear() { m_cells.clear(); }

    // Pushes a copy of this row into the table.
    FormattedTable& operator>>(FormattedTable& table) const;

private:
    Stack<String> m_cells;
};

class OSTRELLIB_API FormattedTable {
public:
    explicit FormattedTable(TableRow&& header);
    explicit FormattedTable(const TableRow& header);
    FormattedTable(std::initializer_list<String> header);

    FormattedTable& operator<<(TableRow&& row);
    FormattedTable& operator<<(const TableRow& row);

    // Empties the header and drops every data row; the widths keep their values and their count.
    void clear();

    int getRowCount() const { return int(m_rows.size); }
    // No data rows (the header does not count).
    bool isEmpty() const { return m_rows.isEmpty(); }

    const TableRow& getHeader() const { return m_header; }
    const TableRow& getRow(int index) const { return m_rows[index]; }
    // One per header column.
    ArrayView<const int32_t> getMinColumnWidths() const { return ArrayView<const int32_t>(m_minColumnWidths); }

private:
    void pushRow(TableRow&& row);
    void pushRow(const TableRow& row);
    void recalcMinColumnWidths(const TableRow& row);

    TableRow m_header;
    Stack<TableRow> m_rows;
    Stack<int32_t> m_minColumnWidths;
};

} // namespace Ostrel
