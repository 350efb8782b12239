// The viewers' row table: the click rule, the sort, the cell text, finding rows by key, the swap of
// a new scan and the removal of deleted rows.
#include "viewers/row_table.h"

#include <gtest/gtest.h>

namespace {

using viewers::Row;
using viewers::RowTable;
using viewers::ScanResult;

std::vector<std::string> Column(const RowTable& t, int column) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.Count(); ++r) {
        out.push_back(t.Cell(static_cast<int>(r), column));
    }
    return out;
}

ScanResult Rows(std::initializer_list<Row> rows, uint64_t files = 0) {
    ScanResult s;
    s.rows = rows;
    s.fileCount = files ? files : rows.size();
    return s;
}

TEST(RowTable, RowKeepsItsFields) {
    Row r{"route/A.REQ", "A.REQ", "", "+44"};
    EXPECT_EQ(r.FieldCount(), 4);
    EXPECT_EQ(r.Field(0), "route/A.REQ");
    EXPECT_EQ(r.Field(2), "");
    EXPECT_EQ(r.Field(3), "+44");
    EXPECT_EQ(r.Field(4), "");
    EXPECT_EQ(r.Field(-1), "");
}

TEST(RowTable, ClickRule) {
    struct Case {
        int state, column, next;
    } cases[] = {
        {4, 3, 3},   // another column: ascending
        {3, 3, -3},  // the same column again: reversed
        {-3, 3, 3},  // a descending column clicked: ascending again
        {-3, 5, 5},  // another column after a descending one
        {-4, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewers::ClickedSortState(c.state, c.column), c.next)
            << c.state << " " << c.column;
    }
}

TEST(RowTable, RecipientTwiceThenStatus) {
    RowTable t(4);
    t.Replace(Rows({{"a", "a", "", "+3", "2024", "Queued"},
                    {"b", "b", "", "+1", "2022", "Retry -  2 attempt(s)"},
                    {"c", "c", "", "+2", "2023", "Queued"}}));
    t.SortBy(4);
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(t.Click(3), 3);
    EXPECT_EQ(Column(t, 2), (std::vector<std::string>{"+1", "+2", "+3"}));
    EXPECT_EQ(t.Click(3), -3);
    EXPECT_EQ(Column(t, 2), (std::vector<std::string>{"+3", "+2", "+1"}));
    EXPECT_EQ(t.Click(5), 5);
    // Status ascending; the two "Queued" rows in the order of their keys.
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"a", "c", "b"}));
}

TEST(RowTable, SortIgnoresCaseAndTiesFollowTheKeys) {
    std::vector<Row> rows{{"k3", "beta"}, {"k1", "Alpha"}, {"k2", "alpha"}, {"k0", "BETA"}};
    viewers::SortRows(rows, 1);
    std::vector<std::string> keys;
    for (const Row& r : rows) {
        keys.emplace_back(r.Field(0));
    }
    // Alpha and alpha compare equal without case; "Alpha" < "alpha" by bytes decides.
    EXPECT_EQ(keys, (std::vector<std::string>{"k1", "k2", "k0", "k3"}));
    viewers::SortRows(rows, -1);
    keys.clear();
    for (const Row& r : rows) {
        keys.emplace_back(r.Field(0));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"k3", "k0", "k2", "k1"}));
}

// The sort's shortcuts (the first 24 bytes as numbers, capitals as a mask) give the order of the
// plain rule: letter case ignored, then bytes, then the keys.
TEST(RowTable, SortAgreesWithThePlainRule) {
    auto fold = [](std::string t) {
        for (char& c : t) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        return t;
    };
    auto less = [&](const std::string& a, const std::string& b) {
        std::string fa = fold(a), fb = fold(b);
        return fa != fb ? fa < fb : a < b;
    };
    const std::string stems[] = {"Retry -  3 attempt(s) - Throttling error",
                                 "retry -  3 attempt(s) - throttling ERROR",
                                 "2024-05-01 12:01:00",
                                 "Queued",
                                 "QUEUED",
                                 "queued",
                                 std::string(24, 'a'),
                                 std::string(24, 'a') + "b",
                                 std::string(23, 'a') + "B",
                                 std::string(25, 'A'),
                                 "",
                                 "z",
                                 "\xC3\xA9t\xC3\xA9",
                                 std::string("nul\0in", 6)};
    std::vector<Row> rows;
    int n = 0;
    for (const std::string& a : stems) {
        for (const std::string& b : {std::string(), std::string("x"), std::string("X")}) {
            std::string key = "k" + std::to_string(100 + (n * 37) % 97);
            ++n;
            rows.push_back(Row{key, a + b});
        }
    }
    for (int state : {1, -1}) {
        std::vector<Row> sorted = rows;
        viewers::SortRows(sorted, state);
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            std::string a(sorted[i - 1].Field(1)), b(sorted[i].Field(1));
            std::string ka(sorted[i - 1].Field(0)), kb(sorted[i].Field(0));
            bool inOrder =
                state > 0 ? less(a, b) || (a == b && ka < kb) : less(b, a) || (a == b && ka < kb);
            EXPECT_TRUE(inOrder) << state << ": \"" << a << "\" " << ka << " before \"" << b
                                 << "\" " << kb;
        }
    }
}

TEST(RowTable, TimesSortChronologically) {
    std::vector<Row> rows{
        {"a", "2024-01-02 00:00:00"}, {"b", "2023-12-31 23:59:59"}, {"c", "2024-01-01 10:00:00"}};
    viewers::SortRows(rows, -1);
    EXPECT_EQ(rows[0].Field(0), "a");
    EXPECT_EQ(rows[2].Field(0), "b");
}

TEST(RowTable, CellsAreCutAndKeptOnOneLine) {
    EXPECT_EQ(viewers::CellText("two\r\nlines\tand a tab"), "two  lines and a tab");
    std::string longAscii(600, 'x');
    EXPECT_EQ(viewers::CellText(longAscii).size(), 499u);
    // 499 characters, never half of one: "é" takes two bytes each.
    std::string accents;
    for (int i = 0; i < 600; ++i) {
        accents += "\xC3\xA9";
    }
    std::string cut = viewers::CellText(accents);
    EXPECT_EQ(cut.size(), 998u);
    // A sequence cut off by the end of the field is left out.
    EXPECT_EQ(viewers::CellText("ab\xE2\x82"), "ab");
}

TEST(RowTable, CellsAndKeysOutOfRangeAreEmpty) {
    RowTable t(1);
    t.Replace(Rows({{"k", "one", "two"}}));
    EXPECT_EQ(t.Cell(0, 0), "one");
    EXPECT_EQ(t.Cell(0, 1), "two");
    EXPECT_EQ(t.Cell(0, 5), "");
    EXPECT_EQ(t.Cell(1, 0), "");
    EXPECT_EQ(t.Cell(-1, 0), "");
    EXPECT_EQ(t.Key(0), "k");
    EXPECT_EQ(t.Key(3), "");
}

TEST(RowTable, FindsKeysWithoutCase) {
    RowTable t(1);
    t.Replace(Rows({{"route/A.REQ", "A.REQ"}, {"B.REQ", "B.REQ"}}));
    EXPECT_EQ(t.FindKey("ROUTE/a.req"), 0);
    EXPECT_EQ(t.FindKey("b.REQ"), 1);
    EXPECT_FALSE(t.FindKey("C.REQ"));
    EXPECT_EQ(t.Keys({1, 7, 0}), (std::vector<std::string>{"B.REQ", "route/A.REQ"}));
}

TEST(RowTable, ReplaceTakesRowsAndTheUnlimitedFileCount) {
    RowTable t(-4);
    t.Replace(Rows({{"a", "a"}}, 250000));
    EXPECT_EQ(t.Count(), 1u);
    EXPECT_EQ(t.FileCount(), 250000u);
    EXPECT_EQ(t.SortState(), -4);  // replacing leaves the sort state
    t.Replace({});
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_EQ(t.FileCount(), 0u);
}

TEST(RowTable, RemovesRowsByKey) {
    RowTable t(1);
    t.Replace(Rows({{"a", "1"}, {"B", "2"}, {"c", "3"}, {"d", "4"}}));
    EXPECT_EQ(t.RemoveKeys({"b", "D", "missing"}), 2u);
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(t.FileCount(), 4u);  // the header follows at the next refresh
}

}  // namespace
