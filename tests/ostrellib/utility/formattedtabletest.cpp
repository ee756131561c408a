/*
 * Pushes rows into tables and checks the minimum column widths, the stored rows and what a clear
 * leaves behind. The first test runs a list of cases through one loop: a table starts with its
 * header, takes its rows in order and is compared with the expected widths. The second follows a
 * single table through both push operators, enough rows to make the storage grow, a clear and one
 * more push.
 */
#include "ostrellib/utility/formattedtable.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ostrel;

namespace {

// Copies the view into a vector, so that the widths can be compared with a plain list by value.
std::vector<int32_t> widthsOf(const FormattedTable& table) {
    const ArrayView<const int32_t> widths = table.getMinColumnWidths();
    return std::vector<int32_t>(widths.data, widths.data + widths.count);
}

TEST(FormattedTable, MinimalWidths) {
    const TableRow three {String(u"a"), String(u"b"), String(u"c")};
    struct Row {
        const char* name;
        FormattedTable table;
        std::vector<TableRow> pushed;
        std::vector<int32_t> widths;
    };
    // A measured cell asks for its length plus 2, and a column starts at 5 or more: "abc" gives 5,
    // "abcd" 6 and "abcdefghij" 12. FormattedTable(three) takes its header as a row, so its
    // columns start at 5.
    Row rows[] = {
        {"header from a list is measured", FormattedTable {String(u"Name"), String(u"Size")}, {}, {6, 6}},
        {"header from a row is not", FormattedTable(TableRow {String(u"Name"), String(u"Size")}), {}, {5, 5}},
        {"cells of 3, 4 and 10 units", FormattedTable(three), {TableRow {String(u"abc"), String(u"abcd"), String(u"abcdefghij")}}, {5, 6, 12}},
        {"widths only grow",
         FormattedTable(three),
         {TableRow {String(u"abcdefghij"), String(u"abcd")}, TableRow {String(u"a"), String(u"abcdefg")}},
         {12, 9, 5}},
        {"a short row changes only its columns", FormattedTable(three), {TableRow {String(u"abcdefgh")}}, {10, 5, 5}},
        {"an empty row changes nothing", FormattedTable {String(u"Name")}, {TableRow {}}, {6}},
        // four characters above U+FFFF are eight units; six umlauts are six
        {"lengths in UTF-16 units",
         FormattedTable(three),
         {TableRow {String(u"\U0001F600\U0001F600\U0001F600\U0001F600"), String(u"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc")}},
         {10, 8, 5}},
        {"extra cells add no column",
         FormattedTable {String(u"Name"), String(u"Size")},
         {TableRow {String(u"abcdefg"), String(u"x"), String(u"a much longer third cell"), String(u"fourth")}},
         {9, 6}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const TableRow& pushed : row.pushed)
            row.table << pushed;
        EXPECT_EQ(widthsOf(row.table), row.widths);
        // Stops here on a wrong count, because the loop below uses the index on both lists.
        ASSERT_EQ(row.table.getRowCount(), int(row.pushed.size()));
        for (int i = 0; i < int(row.pushed.size()); ++i) {
            // the row is kept whole, extra cells included
            ASSERT_EQ(row.table.getRow(i).size(), row.pushed[size_t(i)].size());
            for (int c = 0; c < row.pushed[size_t(i)].size(); ++c)
                EXPECT_EQ(row.table.getRow(i)[c], row.pushed[size_t(i)][c]);
        }
    }
}

TEST(FormattedTable, PushFormsAndClear) {
    FormattedTable table {String(u"Name"), String(u"Size")};
    EXPECT_TRUE(table.isEmpty());
    TableRow row {String(u"renderer.exe"), String(u"12 MB")};
    TableRow& result = row;
    EXPECT_EQ(&(result >> table), &table); // a copy: the row stays as it was
    EXPECT_EQ(row.size(), 2);
    EXPECT_EQ(&(table << TableRow {String(u"a"), String(u"1234567")}), &table);
    // many rows: the storage grows and moves the rows
    for (int i = 0; i < 40; ++i)
        table << row;
    // One row came from >>, one from the temporary and 40 from the loop, so index 41 is the last.
    EXPECT_EQ(table.getRowCount(), 42);
    EXPECT_EQ(table.getRow(41)[0], String(u"renderer.exe"));
    EXPECT_EQ(table.getRow(1).at(1), String(u"1234567"));
    // "renderer.exe" has 12 units and gives 14; "1234567" has 7 and gives 9, more than the 7 of
    // "12 MB".
    EXPECT_EQ(widthsOf(table), (std::vector<int32_t> {14, 9}));

    table.clear();
    EXPECT_EQ(table.getRowCount(), 0);
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(table.getHeader().isEmpty());
    // Clearing drops the header and the rows but keeps the widths.
    EXPECT_EQ(widthsOf(table), (std::vector<int32_t> {14, 9}));
    // the widths still decide how many columns a row may widen
    table << TableRow {String(u"a"), String(u"b"), String(u"a third cell")};
    EXPECT_EQ(widthsOf(table), (std::vector<int32_t> {14, 9}));

    row.clear();
    EXPECT_TRUE(row.isEmpty());
}

} // namespace
