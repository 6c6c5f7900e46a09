// Row and column operations on row buffers: shapes, ownership of long
// values (the sanitizer build catches a value freed twice or lost), and the
// argument checks that must leave a set untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "scrs/colset_ops.h"
#include "util/errcodes.h"

namespace {

// Column shape for MakeSet: a type code and an element width in bytes.
struct Col {
  uint32_t type;
  uint32_t width;
};

// A new-allocated set of the given columns with storage for cap rows.
COLSET* MakeSet(std::vector<Col> cols, uint32_t cap) {
  // The set is made with new and handed to ColSetDestroy at the end of each test. Types and widths
  // are written before ColSetSetRows, the call that gives the rows storage, and cols_used is set
  // by hand to the count given to ColSetInit.
  auto* s = new COLSET();
  EXPECT_EQ(0, ColSetInit(s, static_cast<uint16_t>(cols.size())));
  for (size_t c = 0; c < cols.size(); ++c) {
    s->cols[c].type = cols[c].type;
    s->cols[c].elem_size = cols[c].width;
  }
  s->cols_used = static_cast<uint16_t>(cols.size());
  EXPECT_EQ(0, ColSetSetRows(s, cap));
  return s;
}

// Takes column c, then row r, the reverse of Value's order. Row r starts at r times the element
// width, so width 11 and row 2 give offset 22. The size_t cast keeps the product from wrapping in
// 32 bits.
unsigned char* Elem(COLSET* s, uint16_t c, uint32_t r) {
  return s->cols[c].data + static_cast<size_t>(r) * s->cols[c].elem_size;
}

void PutNts(COLSET* s, uint16_t c, uint32_t r, const std::string& v) {
  // The terminator is copied too, so a value fits only in width minus one bytes: 10 for the
  // width-11 column of TextSet. Indicator 0 marks the value present.
  std::memcpy(Elem(s, c, r), v.c_str(), v.size() + 1);
  s->cols[c].ind[r] = 0;
}

void PutLongText(COLSET* s, uint16_t c, uint32_t r, const std::string& v) {
  // A long element is a COLSET_LONG kept as raw bytes of the column buffer, so it is read and
  // written back with memcpy rather than through a cast pointer.
  COLSET_LONG l;
  std::memcpy(&l, Elem(s, c, r), sizeof l);
  // The cell owns its value, so the old pointer is freed before the new one goes in and rewriting
  // a cell loses nothing. std::free does nothing with null.
  std::free(l.value);
  l.length = static_cast<uint32_t>(v.size());
  // One byte more than the length holds a NUL; LongText does not need it, since it reads by the
  // stored length.
  l.value = std::malloc(v.size() + 1);
  std::memcpy(l.value, v.c_str(), v.size() + 1);
  std::memcpy(Elem(s, c, r), &l, sizeof l);
  s->cols[c].ind[r] = 0;
}

COLSET_LONG GetLongAt(COLSET* s, uint16_t c, uint32_t r) {
  COLSET_LONG l;
  std::memcpy(&l, Elem(s, c, r), sizeof l);
  return l;
}

std::string LongText(COLSET* s, uint16_t c, uint32_t r) {
  const COLSET_LONG l = GetLongAt(s, c, r);
  // A null pointer shows as "<null>", which keeps a moved-out or never-filled cell apart from an
  // empty text.
  return l.value ? std::string(static_cast<const char*>(l.value), l.length) : std::string("<null>");
}

// Takes the row, then the column. len goes in as the buffer size, 256, and comes back as the
// value's length.
std::string Value(const COLSET* s, uint32_t r, uint16_t c) {
  char buf[256];
  uint32_t len = sizeof buf;
  EXPECT_EQ(0, ColSetValueLength(s, r, c, buf, &len));
  return std::string(buf, len);
}

// One NUL-terminated column (width 11) and one long text column, rows held.
COLSET* TextSet(const std::vector<std::pair<std::string, std::string>>& rows, uint32_t cap) {
  // Width 11 holds ten characters plus the NUL; the long column is exactly one COLSET_LONG wide.
  COLSET* s = MakeSet({{COLSET_VT_NTS, 11}, {COLSET_VT_LONGCHAR, sizeof(COLSET_LONG)}}, cap);
  for (uint32_t r = 0; r < rows.size(); ++r) {
    PutNts(s, 0, r, rows[r].first);
    PutLongText(s, 1, r, rows[r].second);
  }
  // rows_held is set only after every row is written, so each row the set counts already has its
  // values.
  s->rows_held = static_cast<uint32_t>(rows.size());
  return s;
}

TEST(ColSetRows, InsertInTheMiddleMovesRowsDownAndLeavesANullRow) {
  COLSET* s = TextSet({{"a", "long-a"}, {"b", "long-b"}}, 4);
  // Row 1 goes in between "a" and "b", so "b" moves to row 2 with its long value and rows_held
  // goes from 2 to 3.
  ASSERT_EQ(0, ColSetInsertRow(s, 1));
  EXPECT_EQ(3u, s->rows_held);
  EXPECT_EQ("a", Value(s, 0, 0));
  EXPECT_EQ(COLSET_IND_NULL, s->cols[0].ind[1]);
  EXPECT_EQ(COLSET_IND_NULL, s->cols[1].ind[1]);
  // The new row owns nothing: the moved row's pointer is not shared.
  EXPECT_EQ(nullptr, GetLongAt(s, 1, 1).value);
  EXPECT_EQ("b", Value(s, 2, 0));
  EXPECT_EQ("long-b", LongText(s, 1, 2));
  ColSetDestroy(s);
}

TEST(ColSetRows, InsertAtTheRowCountAppendsAndAFullSetRefuses) {
  COLSET* s = TextSet({{"a", "x"}}, 2);
  // Inserting at the row count, 1, appends; the capacity of 2 is then full.
  ASSERT_EQ(0, ColSetInsertRow(s, 1));
  EXPECT_EQ(2u, s->rows_held);
  EXPECT_EQ(COLSET_IND_NULL, s->cols[0].ind[1]);
  EXPECT_EQ(ERR_GENERAL, ColSetInsertRow(s, 0));  // full
  EXPECT_EQ(2u, s->rows_held);
  EXPECT_EQ(ERR_GENERAL, ColSetInsertRow(nullptr, 0));
  COLSET empty;
  EXPECT_EQ(ERR_GENERAL, ColSetInsertRow(&empty, 0));
  ColSetDestroy(s);
  s = TextSet({{"a", "x"}}, 4);
  EXPECT_EQ(ERR_GENERAL, ColSetInsertRow(s, 2));  // past the row count
  EXPECT_EQ(1u, s->rows_held);
  ColSetDestroy(s);
}

TEST(ColSetRows, CompareIgnoresIndicatorsAndComparesLongValuesByContent) {
  COLSET* a = TextSet({{"abc", "same"}, {"abc", "diff"}}, 2);
  COLSET* b = TextSet({{"abc", "same"}}, 1);
  // Indicator 7 against 0: both mean a value is present, and the rows still compare equal.
  b->cols[0].ind[0] = 7;  // another present-value indicator
  int equal = -1;
  // equal comes back 1 for matching rows and 0 otherwise.
  ASSERT_EQ(0, ColSetCompareRow(a, 0, b, 0, &equal));
  EXPECT_EQ(1, equal);
  // Row 1 of a holds "diff" and b's row 0 holds "same": the NTS text matches but the long text
  // differs, so equal is 0.
  ASSERT_EQ(0, ColSetCompareRow(a, 1, b, 0, &equal));
  EXPECT_EQ(0, equal);
  // A long value of another length differs even when one is a prefix.
  PutLongText(b, 1, 0, "sam");
  ASSERT_EQ(0, ColSetCompareRow(a, 0, b, 0, &equal));
  EXPECT_EQ(0, equal);
  ColSetDestroy(a);
  ColSetDestroy(b);
}

TEST(ColSetRows, CompareRefusesRowsPastTheCountAndOtherShapes) {
  COLSET* a = TextSet({{"a", "x"}}, 2);
  COLSET* b = MakeSet({{COLSET_VT_NTS, 12}, {COLSET_VT_LONGCHAR, sizeof(COLSET_LONG)}}, 1);
  b->rows_held = 1;
  // equal starts at 5 and is checked to be still 5 after every refusal, so a refused compare
  // writes nothing.
  int equal = 5;
  EXPECT_EQ(ERR_GENERAL, ColSetCompareRow(a, 1, a, 0, &equal));  // row 1 not held
  EXPECT_EQ(ERR_GENERAL, ColSetCompareRow(a, 0, b, 0, &equal));  // width 11 against 12
  EXPECT_EQ(ERR_GENERAL, ColSetCompareRow(a, 0, nullptr, 0, &equal));
  EXPECT_EQ(ERR_GENERAL, ColSetCompareRow(a, 0, a, 0, nullptr));
  EXPECT_EQ(5, equal);
  ColSetDestroy(a);
  ColSetDestroy(b);
}

TEST(ColSetRows, CreateCopiesDeeply) {
  COLSET* src = TextSet({{"a", "one"}, {"b", "two"}}, 3);
  COLSET* copy = nullptr;
  // The copy keeps the capacity 3 and the 2 rows held.
  ASSERT_EQ(0, ColSetCreate(&copy, src));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(2u, copy->rows_held);
  EXPECT_EQ(3u, copy->row_capacity);
  // The pointers differ, so the long values are duplicated, not shared, and each set frees its
  // own.
  EXPECT_NE(GetLongAt(src, 1, 1).value, GetLongAt(copy, 1, 1).value);
  PutLongText(src, 1, 1, "changed");
  EXPECT_EQ("two", LongText(copy, 1, 1));
  EXPECT_EQ("b", Value(copy, 1, 0));
  ColSetDestroy(src);
  ColSetDestroy(copy);
}

TEST(ColSetRows, CreateOfASetWithoutRowsGivesNoColumns) {
  // Capacity 0: the source has no row storage at all.
  COLSET* src = MakeSet({{COLSET_VT_INTEGER, 4}}, 0);
  COLSET* copy = nullptr;
  ASSERT_EQ(0, ColSetCreate(&copy, src));
  // The copy uses no column, though its col_capacity is 1.
  EXPECT_EQ(0u, copy->cols_used);
  EXPECT_EQ(1u, copy->col_capacity);
  ColSetDestroy(src);
  ColSetDestroy(copy);
}

TEST(ColSetRows, CopyRowDuplicatesOrMovesLongValues) {
  COLSET* src = TextSet({{"a", "one"}, {"b", "two"}}, 2);
  COLSET* dst = TextSet({{"z", "old"}}, 3);
  // Arguments are target, source, target row, source row, and a flag where 0 duplicates the long
  // value and 1 moves it. Here target row 0 is overwritten with source row 1.
  ASSERT_EQ(0, ColSetCopyRows(dst, src, 0, 1, 0));  // overwrite, duplicate
  EXPECT_EQ("two", LongText(dst, 1, 0));
  EXPECT_EQ("two", LongText(src, 1, 1));
  // Target row 1 equals dst's rows_held, so the row is appended and rows_held becomes 2. The move
  // leaves source row 0 with a null pointer, so the value has one owner.
  ASSERT_EQ(0, ColSetCopyRows(dst, src, 1, 0, 1));  // append, move
  EXPECT_EQ(2u, dst->rows_held);
  EXPECT_EQ("one", LongText(dst, 1, 1));
  EXPECT_EQ(nullptr, GetLongAt(src, 1, 0).value);
  EXPECT_EQ("a", Value(dst, 1, 0));
  ColSetDestroy(src);
  ColSetDestroy(dst);
}

TEST(ColSetRows, CopyRowAppendNeedsRoomAndMatchingShapes) {
  COLSET* src = TextSet({{"a", "one"}}, 1);
  COLSET* dst = TextSet({{"z", "old"}}, 1);
  EXPECT_EQ(ERR_GENERAL, ColSetCopyRows(dst, src, 1, 0, 0));  // capacity == t
  EXPECT_EQ(ERR_GENERAL, ColSetCopyRows(dst, src, 0, 1, 0));  // source row not held
  EXPECT_EQ(ERR_GENERAL, ColSetCopyRows(dst, src, 2, 0, 0));  // past the row count
  COLSET* other = MakeSet({{COLSET_VT_NTS, 11}, {COLSET_VT_LONGBINARY, sizeof(COLSET_LONG)}}, 2);
  EXPECT_EQ(ERR_GENERAL, ColSetCopyRows(other, src, 0, 0, 0));  // type differs
  // After the four refusals dst is unchanged: one row, with its old long text intact.
  EXPECT_EQ(1u, dst->rows_held);
  EXPECT_EQ("old", LongText(dst, 1, 0));
  ColSetDestroy(src);
  ColSetDestroy(dst);
  ColSetDestroy(other);
}

TEST(ColSetRows, CopyRunMovesOrDuplicatesEveryRowAndRefusesWhatDoesNotFit) {
  COLSET* src = TextSet({{"a", "one"}, {"b", "two"}, {"c", "three"}}, 3);
  COLSET* dst = TextSet({{"z", "old"}}, 3);
  // Arguments are target row 0, source row 1, count 2 and duplicate. Row 0 is overwritten with
  // "b", and row 1, equal to rows_held, is appended with "c".
  ASSERT_EQ(0, ColSetCopyRun(dst, src, 0, 1, 2, 0));  // over row 0, then appended
  EXPECT_EQ(2u, dst->rows_held);
  EXPECT_EQ("b", Value(dst, 0, 0));
  EXPECT_EQ("three", LongText(dst, 1, 1));
  EXPECT_EQ("three", LongText(src, 1, 2));
  // One row, source row 0, is moved into target row 2, the row count, so it appends.
  ASSERT_EQ(0, ColSetCopyRun(dst, src, 2, 0, 1, 1));
  EXPECT_EQ("one", LongText(dst, 1, 2));
  EXPECT_EQ(nullptr, GetLongAt(src, 1, 0).value);
  // Target rows 2 and 3 would be needed, but the capacity is 3.
  EXPECT_EQ(ERR_GENERAL, ColSetCopyRun(dst, src, 2, 1, 2, 0));  // past the capacity
  EXPECT_EQ(ERR_GENERAL, ColSetCopyRun(dst, src, 0, 2, 2, 0));  // past the rows held
  // A run from a set into itself is refused, whereas ColSetCopyRows accepts one row copied onto
  // itself.
  EXPECT_EQ(ERR_GENERAL, ColSetCopyRun(dst, dst, 0, 1, 1, 0));
  // Row 0 still holds "b", so none of the refusals changed dst.
  EXPECT_EQ("b", Value(dst, 0, 0));
  ColSetDestroy(src);
  ColSetDestroy(dst);
}

TEST(ColSetRows, CopyRowOntoItselfKeepsTheValue) {
  COLSET* s = TextSet({{"a", "one"}}, 1);
  // Source and target are the same cell, and the test checks that the value survives the copy.
  EXPECT_EQ(0, ColSetCopyRows(s, s, 0, 0, 0));
  EXPECT_EQ("one", LongText(s, 1, 0));
  ColSetDestroy(s);
}

TEST(ColSetRows, AppendMovesAllRowsAndRefusesItself) {
  COLSET* a = TextSet({{"a", "one"}}, 5);
  COLSET* b = TextSet({{"b", "two"}, {"c", "three"}}, 2);
  // b's two rows go after a's one: 1 + 2 = 3 fits the capacity of 5.
  ASSERT_EQ(0, ColSetAppendRows(a, b));
  EXPECT_EQ(3u, a->rows_held);
  EXPECT_EQ(5u, a->row_capacity);  // the rows fit where they were
  EXPECT_EQ("one", LongText(a, 1, 0));
  EXPECT_EQ("three", LongText(a, 1, 2));
  EXPECT_EQ("c", Value(a, 2, 0));
  // Appending moves the long values, so b's cells are left with null pointers.
  EXPECT_EQ(nullptr, GetLongAt(b, 1, 0).value);
  EXPECT_EQ(ERR_GENERAL, ColSetAppendRows(a, a));
  // Past the capacity the room doubles and the rows held move with it.
  COLSET* c = TextSet({{"d", "four"}, {"e", "five"}, {"f", "six"}}, 3);
  // 3 + 3 = 6 rows exceed the capacity of 5, so the capacity doubles to 10.
  ASSERT_EQ(0, ColSetAppendRows(a, c));
  EXPECT_EQ(6u, a->rows_held);
  EXPECT_EQ(10u, a->row_capacity);
  EXPECT_EQ("two", LongText(a, 1, 1));
  EXPECT_EQ("six", LongText(a, 1, 5));
  ColSetDestroy(a);
  ColSetDestroy(b);
  ColSetDestroy(c);
}

TEST(ColSetRows, RowBytesCountLongValues) {
  // What rows read ahead weigh: a long text counts with its length.
  COLSET* s = TextSet({{"a", std::string(1000, 'x')}, {"b", std::string(3000, 'y')}}, 4);
  // Expected value: the two element widths plus the mean long length, (1000 + 3000) / 2 = 2000.
  EXPECT_EQ(11 + sizeof(COLSET_LONG) + 2000, ColSetRowBytes(s));
  // With no rows held the figure is 0.
  s->rows_held = 0;
  EXPECT_EQ(0u, ColSetRowBytes(s));
  // rows_held goes back to 2 before ColSetDestroy, as the set was built.
  s->rows_held = 2;
  ColSetDestroy(s);
}

TEST(ColSetRows, ReverseDuplicatesRowsInReverseOrder) {
  COLSET* s = TextSet({{"a", "one"}, {"b", "two"}, {"c", "three"}}, 4);
  COLSET* before = s;
  // ColSetReverseRows takes the set's address and replaces the pointer with a new set. The
  // capacity of 4 and the three rows carry over, and row 0 now holds "c".
  ASSERT_EQ(0, ColSetReverseRows(&s));
  EXPECT_NE(before, s);
  EXPECT_EQ(3u, s->rows_held);
  EXPECT_EQ(4u, s->row_capacity);
  EXPECT_EQ("c", Value(s, 0, 0));
  EXPECT_EQ("three", LongText(s, 1, 0));
  EXPECT_EQ("one", LongText(s, 1, 2));
  ColSetDestroy(s);
}

TEST(ColSetRows, AllocShapesAfterTheTemplateAndReusesASet) {
  COLSET* tmpl = TextSet({{"a", "one"}}, 1);
  COLSET* s = nullptr;
  // With *s null, ColSetAlloc makes a set with the template's two columns and capacity 6, no rows
  // held and every indicator NULL; the check is at the last row, 5.
  ASSERT_EQ(0, ColSetAlloc(&s, tmpl, 6));
  EXPECT_EQ(2u, s->cols_used);
  EXPECT_EQ(6u, s->row_capacity);
  EXPECT_EQ(0u, s->rows_held);
  EXPECT_EQ(COLSET_IND_NULL, s->cols[1].ind[5]);
  // Alike again: the storage stays, cleared as new, its long values freed.
  COLSET_COL* columns = s->cols;
  s->rows_held = 1;
  PutNts(s, 0, 0, "x");
  PutLongText(s, 1, 0, "held");
  // Same template and capacity on a set in use: cols stays the same array, rows_held drops to 0,
  // the NTS byte is zeroed and the long pointer is null again.
  ASSERT_EQ(0, ColSetAlloc(&s, tmpl, 6));
  EXPECT_EQ(columns, s->cols);
  EXPECT_EQ(0u, s->rows_held);
  EXPECT_EQ(COLSET_IND_NULL, s->cols[1].ind[0]);
  EXPECT_EQ(nullptr, GetLongAt(s, 1, 0).value);
  EXPECT_EQ(0, Elem(s, 0, 0)[0]);
  COLSET* again = s;
  // A smaller capacity keeps the same set object, now with capacity 2.
  ASSERT_EQ(0, ColSetAlloc(&again, tmpl, 2));
  EXPECT_EQ(s, again);
  EXPECT_EQ(2u, again->row_capacity);
  // A set given as both the target and the template is refused.
  EXPECT_EQ(ERR_GENERAL, ColSetAlloc(&tmpl, tmpl, 1));
  ColSetDestroy(tmpl);
  ColSetDestroy(s);
}

TEST(ColSetColumns, MergePutsBsColumnsFirst) {
  COLSET* a = MakeSet({{COLSET_VT_INTEGER, 4}, {COLSET_VT_DOUBLE, 8}, {COLSET_VT_NTS, 5}}, 2);
  COLSET* b = MakeSet({{COLSET_VT_SMALLINT, 2}, {COLSET_VT_LONGCHAR, sizeof(COLSET_LONG)}}, 2);
  // Both sets hold one row.
  a->rows_held = b->rows_held = 1;
  PutLongText(b, 1, 0, "kept");
  // b's two columns come first, then a's three: 2 + 3 = 5 columns, and col_capacity is 5.
  ASSERT_EQ(0, ColSetMerge(a, b));
  ASSERT_EQ(5u, a->cols_used);
  EXPECT_EQ(5u, a->col_capacity);
  const uint32_t want[] = {COLSET_VT_SMALLINT, COLSET_VT_LONGCHAR, COLSET_VT_INTEGER,
                           COLSET_VT_DOUBLE, COLSET_VT_NTS};
  for (uint16_t c = 0; c < 5; ++c) EXPECT_EQ(want[c], a->cols[c].type) << c;
  EXPECT_EQ("kept", LongText(a, 1, 0));
  // The long column's storage now belongs to a, and b's slot is left null, so each buffer has one
  // owner.
  EXPECT_EQ(nullptr, b->cols[1].data);
  EXPECT_EQ(ERR_GENERAL, ColSetMerge(a, a));
  ColSetDestroy(a);
  ColSetDestroy(b);
  COLSET* c = MakeSet({{COLSET_VT_INTEGER, 4}}, 2);
  COLSET* d = MakeSet({{COLSET_VT_INTEGER, 4}}, 2);
  c->rows_held = 1;  // row counts differ
  EXPECT_EQ(ERR_GENERAL, ColSetMerge(c, d));
  // The refused merge leaves c with its one column.
  EXPECT_EQ(1u, c->cols_used);
  ColSetDestroy(c);
  ColSetDestroy(d);
}

TEST(ColSetColumns, MergeOfSetsWithDifferentRowCapacityKeepsEveryColumnAddressable) {
  COLSET* a = MakeSet({{COLSET_VT_INTEGER, 4}}, 8);
  COLSET* b = MakeSet({{COLSET_VT_LONGCHAR, sizeof(COLSET_LONG)}}, 2);
  // The capacities are 8 and 2, while both sets hold 2 rows.
  a->rows_held = b->rows_held = 2;
  PutLongText(b, 0, 1, "v");
  // b's column lands at index 0 of a, and its row 1 value is intact.
  ASSERT_EQ(0, ColSetMerge(a, b));
  // The row capacity now holds for b's former column too.
  EXPECT_EQ(COLSET_IND_NULL, a->cols[0].ind[7]);
  EXPECT_EQ("v", LongText(a, 0, 1));
  ColSetDestroy(a);
  ColSetDestroy(b);
}

TEST(ColSetColumns, RemoveFirstColumnMovesTheOthersDown) {
  COLSET* s = MakeSet(
      {{COLSET_VT_LONGCHAR, sizeof(COLSET_LONG)}, {COLSET_VT_INTEGER, 4}, {COLSET_VT_DOUBLE, 8}},
      1);
  // This long value belongs to column 0 and goes away with it.
  PutLongText(s, 0, 0, "freed with the column");
  ASSERT_EQ(0, ColSetRemoveColumn(s, 0));
  EXPECT_EQ(2u, s->cols_used);
  // Removing a column shrinks only cols_used: col_capacity stays 3, and the vacated slot 2 has no
  // data.
  EXPECT_EQ(3u, s->col_capacity);
  EXPECT_EQ(COLSET_VT_INTEGER, s->cols[0].type);
  EXPECT_EQ(COLSET_VT_DOUBLE, s->cols[1].type);
  EXPECT_EQ(nullptr, s->cols[2].data);
  // Index 2 is now past cols_used, which is 2.
  EXPECT_EQ(ERR_GENERAL, ColSetRemoveColumn(s, 2));
  ColSetDestroy(s);
}

TEST(ColSetColumns, GetAndInsertColumn) {
  COLSET* s = MakeSet({{COLSET_VT_INTEGER, 4}, {COLSET_VT_DOUBLE, 8}}, 3);
  // The new CHAR32 column goes in at index 1, and DOUBLE moves from 1 to 2.
  ASSERT_EQ(0, ColSetInsertColumn(s, 1, COLSET_VT_CHAR32, 12));
  uint32_t type = 0, width = 0;
  ASSERT_EQ(0, ColSetGetColumn(s, 1, &type, &width));
  EXPECT_EQ(COLSET_VT_CHAR32, type);
  EXPECT_EQ(12u, width);
  ASSERT_EQ(0, ColSetGetColumn(s, 2, &type, &width));
  EXPECT_EQ(COLSET_VT_DOUBLE, type);
  // Every row of the new column starts NULL; the check is at row 2, the last row of capacity 3.
  EXPECT_EQ(COLSET_IND_NULL, s->cols[1].ind[2]);
  EXPECT_EQ(3u, s->cols_used);
  // Index 3 equals cols_used.
  EXPECT_EQ(ERR_GENERAL, ColSetGetColumn(s, 3, &type, &width));
  // Position 5 is past cols_used, which is 3.
  EXPECT_EQ(ERR_GENERAL, ColSetInsertColumn(s, 5, COLSET_VT_INTEGER, 4));
  // A long element narrower than its length and pointer would be overrun.
  EXPECT_EQ(ERR_GENERAL, ColSetInsertColumn(s, 0, COLSET_VT_LONGCHAR, 8));
  EXPECT_EQ(ERR_GENERAL, ColSetInsertColumn(s, 0, 99, 4));
  // None of the refusals added a column.
  EXPECT_EQ(3u, s->cols_used);
  ColSetDestroy(s);
}

TEST(ColSetColumns, CopyColumnDuplicatesIntoAnEmptyTarget) {
  COLSET* src = TextSet({{"a", "one"}, {"b", "two"}}, 4);
  COLSET* dst = MakeSet({{COLSET_VT_INTEGER, 4}, {COLSET_VT_LONGCHAR, sizeof(COLSET_LONG)}}, 1);
  // Target column 1 is filled from source column 1. dst held no rows, so it takes the source's 2
  // rows and capacity 4.
  ASSERT_EQ(0, ColSetCopyColumn(dst, src, 1, 1));
  EXPECT_EQ(2u, dst->rows_held);
  EXPECT_EQ(4u, dst->row_capacity);
  EXPECT_EQ("two", LongText(dst, 1, 1));
  // The long value is duplicated, so both sets own a copy.
  EXPECT_NE(GetLongAt(src, 1, 1).value, GetLongAt(dst, 1, 1).value);
  // The other column follows the new capacity.
  EXPECT_EQ(COLSET_IND_NULL, dst->cols[0].ind[3]);
  ColSetDestroy(src);
  ColSetDestroy(dst);
}

TEST(ColSetColumns, CopyColumnChecks) {
  COLSET* src = TextSet({{"a", "one"}}, 1);
  COLSET* dst = TextSet({{"x", "y"}, {"x", "y"}}, 2);
  EXPECT_EQ(ERR_GENERAL, ColSetCopyColumn(dst, src, 1, 1));  // row counts differ
  EXPECT_EQ(ERR_GENERAL, ColSetCopyColumn(src, src, 1, 1));  // same column
  EXPECT_EQ(ERR_GENERAL, ColSetCopyColumn(src, src, 0, 1));  // types differ
  COLSET* none = MakeSet({{COLSET_VT_NTS, 11}}, 2);
  COLSET* target = MakeSet({{COLSET_VT_NTS, 11}}, 2);
  PutNts(target, 0, 0, "kept");
  EXPECT_EQ(0, ColSetCopyColumn(target, none, 0, 0));  // source without rows
  // Copying from a set with no rows returns 0 and leaves the target's "kept" in place.
  EXPECT_EQ("kept", std::string(reinterpret_cast<char*>(Elem(target, 0, 0))));
  ColSetDestroy(src);
  ColSetDestroy(dst);
  ColSetDestroy(none);
  ColSetDestroy(target);
}

TEST(ColSetResize, NulTerminatedColumnWidensOnlyWhenNeeded) {
  COLSET* s = TextSet({{"0123456789", "x"}}, 2);
  // Width 11 already fits 10 characters and the NUL, so nothing changes.
  ASSERT_EQ(0, ColSetResizeColumn(s, 0, 10, 0));
  EXPECT_EQ(11u, s->cols[0].elem_size);
  // 20 characters need 21 bytes; the type stays NTS and the stored text survives.
  ASSERT_EQ(0, ColSetResizeColumn(s, 0, 20, 0));
  EXPECT_EQ(COLSET_VT_NTS, s->cols[0].type);
  EXPECT_EQ(21u, s->cols[0].elem_size);
  EXPECT_EQ("0123456789", Value(s, 0, 0));
  // Column 2 does not exist.
  EXPECT_EQ(ERR_GENERAL, ColSetResizeColumn(s, 2, 100, 0));
  ColSetDestroy(s);
  COLSET* n = MakeSet({{COLSET_VT_INTEGER, 4}}, 1);
  EXPECT_EQ(0, ColSetResizeColumn(n, 0, 100, 0));  // numbers never change
  // The width stays 4 although 100 was asked for.
  EXPECT_EQ(4u, n->cols[0].elem_size);
  ColSetDestroy(n);
}

TEST(ColSetResize, FixedTextBecomesLengthPrefixed) {
  COLSET* s = MakeSet({{COLSET_VT_CHAR, 4}, {COLSET_VT_CHAR, 4}}, 2);
  std::memcpy(Elem(s, 0, 0), "ab\0\0", 4);
  s->cols[0].ind[0] = 0;
  std::memcpy(Elem(s, 1, 0), "ab\0\0", 4);
  s->cols[1].ind[0] = 0;
  // Row 0 is filled in both columns; row 1 is left NULL.
  s->rows_held = 2;  // row 1 NULL
  // Both CHAR columns become length-prefixed CHAR32. With a last argument of 0, the length covers
  // the whole old width, the 4 bytes "ab\0\0"; with 1, column 1 gets just "ab", 2 bytes.
  ASSERT_EQ(0, ColSetResizeColumn(s, 0, 5, 0));
  ASSERT_EQ(0, ColSetResizeColumn(s, 1, 5, 1));
  EXPECT_EQ(COLSET_VT_CHAR32, s->cols[0].type);
  EXPECT_EQ(ColSetTypeSize(COLSET_VT_CHAR32, 5), s->cols[0].elem_size);
  // Value takes the row, then the column: this reads row 0, column 0.
  EXPECT_EQ(std::string("ab\0\0", 4), Value(s, 0, 0));  // the whole width
  EXPECT_EQ("ab", Value(s, 0, 1));                      // its own length
  uint32_t nullLen = 0;
  // Elem takes the column, then the row: column 0, row 1, the NULL row, whose length prefix is 0.
  std::memcpy(&nullLen, Elem(s, 0, 1), 4);
  EXPECT_EQ(0u, nullLen);
  EXPECT_EQ(COLSET_IND_NULL, s->cols[0].ind[1]);
  ColSetDestroy(s);
}

TEST(ColSetResize, FixedWideTextNeverOverrunsItsNewElement) {
  // Three characters (6 bytes) asked to hold 2: the prefixed element must
  // still take the count and all six bytes.
  COLSET* s = MakeSet({{COLSET_VT_WCHAR, 6}}, 1);
  const char16_t text[3] = {u'x', u'y', u'z'};
  std::memcpy(Elem(s, 0, 0), text, 6);
  s->cols[0].ind[0] = 0;
  s->rows_held = 1;
  // Asking for 2 characters would be smaller than the 6 bytes held. The type becomes WCHAR32, and
  // the element still keeps the count plus all 6 bytes, at least 10.
  ASSERT_EQ(0, ColSetResizeColumn(s, 0, 2, 0));
  EXPECT_EQ(COLSET_VT_WCHAR32, s->cols[0].type);
  EXPECT_GE(s->cols[0].elem_size, 10u);
  const std::string v = Value(s, 0, 0);
  ASSERT_EQ(6u, v.size());
  EXPECT_EQ(0, std::memcmp(v.data(), text, 6));
  ColSetDestroy(s);
}

TEST(ColSetResize, LongColumnGetsBuffersOfTheLength) {
  COLSET* s = TextSet({{"a", "abc"}, {"b", "x"}}, 3);
  // Row 1 is made NULL while its old "x" buffer remains.
  s->cols[1].ind[1] = COLSET_IND_NULL;
  // Resizing to 16 gives each row a 16-byte buffer; row 0 keeps "abc" and its length of 3.
  ASSERT_EQ(0, ColSetResizeColumn(s, 1, 16, 0));
  EXPECT_EQ("abc", LongText(s, 1, 0));
  EXPECT_EQ(3u, GetLongAt(s, 1, 0).length);
  // A NULL row gets a zeroed buffer, its old bytes not carried over.
  EXPECT_EQ('\0', *static_cast<char*>(GetLongAt(s, 1, 1).value));
  // The buffer takes 16 bytes (writes beyond the length are the point).
  std::memset(GetLongAt(s, 1, 0).value, 'q', 16);
  ColSetDestroy(s);
}

TEST(ColSetValue, LengthByTypeAndCutToTheBuffer) {
  COLSET* s = MakeSet({{COLSET_VT_CHAR32, ColSetTypeSize(COLSET_VT_CHAR32, 10)},
                       {COLSET_VT_WCHAR32, ColSetTypeSize(COLSET_VT_WCHAR32, 4)},
                       {COLSET_VT_WNTS, ColSetTypeSize(COLSET_VT_WNTS, 4)},
                       {COLSET_VT_CHAR8, 6}},
                      2);
  const uint32_t ten = 10;
  // A CHAR32 element is a 4-byte length, here 10, followed by the text.
  std::memcpy(Elem(s, 0, 0), &ten, 4);
  std::memcpy(Elem(s, 0, 0) + 4, "0123456789", 10);
  const uint32_t two = 2;
  // For WCHAR32 the prefix counts 2 characters, and "hi" takes 4 bytes.
  std::memcpy(Elem(s, 1, 0), &two, 4);
  std::memcpy(Elem(s, 1, 0) + 4, u"hi", 4);
  // WNTS holds three 2-byte characters and a 2-byte NUL, 8 bytes in all.
  std::memcpy(Elem(s, 2, 0), u"abc", 8);
  Elem(s, 3, 0)[0] = 200;  // a prefix larger than the element
  std::memcpy(Elem(s, 3, 0) + 1, "vwxyz", 5);
  for (uint16_t c = 0; c < 4; ++c) s->cols[c].ind[0] = 0;
  s->rows_held = 2;

  char buf[32];
  // len 4 is the buffer room, so the 10-byte value is cut to "0123".
  uint32_t len = 4;
  ASSERT_EQ(0, ColSetValueLength(s, 0, 0, buf, &len));
  EXPECT_EQ(4u, len);
  EXPECT_EQ("0123", std::string(buf, 4));
  len = sizeof buf;
  ASSERT_EQ(0, ColSetValueLength(s, 0, 1, buf, &len));
  // Two 2-byte characters give 4 bytes.
  EXPECT_EQ(4u, len);
  len = sizeof buf;
  ASSERT_EQ(0, ColSetValueLength(s, 0, 2, buf, &len));
  // The length runs up to the NUL: 3 characters, 6 bytes.
  EXPECT_EQ(6u, len);
  len = sizeof buf;
  ASSERT_EQ(0, ColSetValueLength(s, 0, 3, buf, &len));
  // The one-byte prefix says 200, but the 6-byte element has only 5 bytes after it, so the length
  // is 5.
  EXPECT_EQ(5u, len);
  EXPECT_EQ("vwxyz", std::string(buf, len));
  len = sizeof buf;
  ASSERT_EQ(0, ColSetValueLength(s, 1, 0, buf, &len));  // NULL row
  // A NULL value has length 0.
  EXPECT_EQ(0u, len);
  len = 0;
  // A null buffer with room 0 is accepted and gives length 0.
  ASSERT_EQ(0, ColSetValueLength(s, 0, 0, nullptr, &len));
  EXPECT_EQ(0u, len);
  len = 4;
  // Row 2 equals rows_held, which is 2.
  EXPECT_EQ(ERR_GENERAL, ColSetValueLength(s, 2, 0, buf, &len));
  // Column 4 equals the column count.
  EXPECT_EQ(ERR_GENERAL, ColSetValueLength(s, 0, 4, buf, &len));
  ColSetDestroy(s);
}

}  // namespace
