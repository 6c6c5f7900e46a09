// Changes over a rowset of three whose rows each write their own columns:
// SQL_COLUMN_IGNORE in one row leaves that row's column as the database
// holds it and writes it in the others, for every kind of C type; and a
// row whose value fails among others says so under its own number.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::Diag;

SQLCHAR* Text(const std::string& s) { return (SQLCHAR*)s.c_str(); }

// One column: its type, the C type it is bound as, and the literals of the
// six rows (three to change, then three whose values are written to them).
struct Kind {
  const char* name;
  const char* type;  // "" for the binary column, whose type name differs
  SQLSMALLINT cType;
  const char* values[6];
};

// clang-format off
const Kind kKinds[] = {
    {"i", "INTEGER", SQL_C_SLONG, {"1", "2", "3", "4", "5", "6"}},
    {"d", "DOUBLE PRECISION", SQL_C_DOUBLE, {"1.5", "2.5", "3.5", "4.5", "5.5", "6.5"}},
    {"r", "REAL", SQL_C_FLOAT, {"1.25", "2.25", "3.25", "4.25", "5.25", "6.25"}},
    {"dt", "DATE", SQL_C_TYPE_DATE, {"{d '2001-01-01'}", "{d '2002-02-02'}", "{d '2003-03-03'}",
                                     "{d '2004-04-04'}", "{d '2005-05-05'}", "{d '2006-06-06'}"}},
    {"tm", "TIME", SQL_C_TYPE_TIME, {"{t '01:01:01'}", "{t '02:02:02'}", "{t '03:03:03'}",
                                     "{t '04:04:04'}", "{t '05:05:05'}", "{t '06:06:06'}"}},
    {"ts", "TIMESTAMP", SQL_C_TYPE_TIMESTAMP,
     {"{ts '2001-01-01 01:01:01'}", "{ts '2002-02-02 02:02:02'}",
      "{ts '2003-03-03 03:03:03'}", "{ts '2004-04-04 04:04:04'}",
      "{ts '2005-05-05 05:05:05'}", "{ts '2006-06-06 06:06:06'}"}},
    {"g", "CHAR(36)", SQL_C_GUID,
     {"'11111111-1111-1111-1111-111111111111'", "'22222222-2222-2222-2222-222222222222'",
      "'33333333-3333-3333-3333-333333333333'", "'44444444-4444-4444-4444-444444444444'",
      "'55555555-5555-5555-5555-555555555555'", "'66666666-6666-6666-6666-666666666666'"}},
    {"b", "BOOLEAN", SQL_C_BIT, {"TRUE", "FALSE", "TRUE", "FALSE", "TRUE", "FALSE"}},
    {"c", "VARCHAR(20)", SQL_C_CHAR, {"'c1'", "'c2'", "'c3'", "'c4'", "'c5'", "'c6'"}},
    {"w", "VARCHAR(20)", SQL_C_WCHAR, {"'w1'", "'w2'", "'w3'", "'w4'", "'w5'", "'w6'"}},
    {"x", "", SQL_C_BINARY, {"01", "02", "03", "04", "05", "06"}},
};
// clang-format on
constexpr int kCols = sizeof kKinds / sizeof kKinds[0];

// A row of the bound arrays, bound row-wise: the bookmark, the key, then
// every kind's value.
struct Cell {
  alignas(8) unsigned char data[48];
  SQLLEN ind;
};
struct RowBuf {
  SQLLEN mark;
  SQLLEN markInd;
  SQLINTEGER id;
  SQLLEN idInd;
  Cell cells[kCols];
};

class AnyIgnoreRowsDm : public qmr_test::DmTest {
 protected:
  void TearDown() override {
    Exec("DROP TABLE " + t_);
    qmr_test::DmTest::TearDown();
  }
  Db db() const { return qmr_test::DbOf(GetParam()); }
  std::string Literal(const Kind& k, int row) const {
    if (*k.type != '\0') return k.values[row];
    return db() == Db::Pg ? std::string("'\\x") + k.values[row] + "'"
                          : std::string("X'") + k.values[row] + "'";
  }
  std::string TypeOf(const Kind& k) const {
    if (*k.type != '\0') return k.type;
    return db() == Db::Pg      ? "bytea"
           : db() == Db::Derby ? "VARCHAR(8) FOR BIT DATA"
                               : "VARBINARY(8)";
  }
  std::string Columns() const {
    std::string s = "id";
    for (const Kind& k : kKinds) s += std::string(", ") + k.name;
    return s;
  }
  // Rows 1-3 to change, 4-6 holding the values written to them.
  void Make() {
    Exec("DROP TABLE " + t_);
    std::string create = "CREATE TABLE " + t_ + " (id INTEGER NOT NULL PRIMARY KEY";
    for (const Kind& k : kKinds) create += std::string(", ") + k.name + " " + TypeOf(k);
    MustExec(create + ")");
    for (int r = 0; r < 6; ++r) {
      std::string row =
          "INSERT INTO " + t_ + " (" + Columns() + ") VALUES (" + std::to_string(r + 1);
      for (const Kind& k : kKinds) row += ", " + Literal(k, r);
      MustExec(row + ")");
    }
  }
  std::vector<qmr_test::Row> Contents() {
    EXPECT_EQ(
        SQL_SUCCESS,
        SQLExecDirect(stmt_, Text("SELECT " + Columns() + " FROM " + t_ + " ORDER BY id"), SQL_NTS))
        << Diag(SQL_HANDLE_STMT, stmt_);
    return qmr_test::FetchRows(stmt_);
  }
  // A keyset cursor over the table, rowset 3, every column bound row-wise.
  SQLHSTMT Cursor() {
    SQLHSTMT h = nullptr;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h));
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, 0);
    SQLSetStmtAttr(h, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_VARIABLE, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(RowBuf), 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status_, 0);
    EXPECT_EQ(SQL_SUCCESS, SQLBindCol(h, 0, SQL_C_VARBOOKMARK, &rows_[0].mark, sizeof(SQLLEN),
                                      &rows_[0].markInd));
    EXPECT_EQ(SQL_SUCCESS, SQLBindCol(h, 1, SQL_C_SLONG, &rows_[0].id, 0, &rows_[0].idInd));
    for (int c = 0; c < kCols; ++c)
      EXPECT_EQ(SQL_SUCCESS, SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 2), kKinds[c].cType,
                                        rows_[0].cells[c].data, sizeof rows_[0].cells[c].data,
                                        &rows_[0].cells[c].ind));
    EXPECT_EQ(
        SQL_SUCCESS,
        SQLExecDirect(h, Text("SELECT " + Columns() + " FROM " + t_ + " ORDER BY id"), SQL_NTS))
        << Diag(SQL_HANDLE_STMT, h);
    return h;
  }
  std::string Statuses() const {
    std::string s;
    for (SQLUSMALLINT st : status_) s += (s.empty() ? "" : ",") + std::to_string(st);
    return s;
  }
  const std::string t_ = "ign_" + qmr_test::Lower(GetParam());
  RowBuf rows_[3] = {};
  SQLUSMALLINT status_[3] = {};
};

// Column c is ignored in row (c + shift) % 3: over the three shifts every
// kind is ignored in every row position, the first included. A changed row
// holds row 4-6's values but where it ignored a column, which keeps its
// value (an added row: NULL, the column's default).
TEST_P(AnyIgnoreRowsDm, EachRowWritesItsOwnColumns) {
  const struct {
    const char* name;
    SQLUSMALLINT op;  // SQL_UPDATE through SQLSetPos(0), or a bulk operation
    SQLUSMALLINT status;
  } ops[] = {{"SetPos(0, SQL_UPDATE)", SQL_UPDATE, SQL_ROW_UPDATED},
             {"SQL_UPDATE_BY_BOOKMARK", SQL_UPDATE_BY_BOOKMARK, SQL_ROW_UPDATED},
             {"SQL_ADD", SQL_ADD, SQL_ROW_ADDED}};
  for (const auto& op : ops) {
    for (int shift = 0; shift < 3; ++shift) {
      const std::string row = std::string(op.name) + " shift " + std::to_string(shift);
      Make();
      const std::vector<qmr_test::Row> before = Contents();
      ASSERT_EQ(6u, before.size()) << row;
      // A fetch leaves alone a column whose indicator still says
      // SQL_COLUMN_IGNORE: the last run's flags go first.
      std::memset(rows_, 0, sizeof rows_);
      SQLHSTMT h = Cursor();
      ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(h, SQL_FETCH_ABSOLUTE, 4)) << row;
      RowBuf fresh[3];
      std::memcpy(fresh, rows_, sizeof fresh);
      ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(h, SQL_FETCH_ABSOLUTE, 1)) << row;
      for (int r = 0; r < 3; ++r) {
        std::memcpy(rows_[r].cells, fresh[r].cells, sizeof fresh[r].cells);
        if (op.op == SQL_ADD) rows_[r].id = 7 + r;
        for (int c = 0; c < kCols; ++c)
          if ((c + shift) % 3 == r) rows_[r].cells[c].ind = SQL_COLUMN_IGNORE;
      }
      const SQLRETURN rc = op.op == SQL_UPDATE ? SQLSetPos(h, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE)
                                               : SQLBulkOperations(h, op.op);
      EXPECT_EQ(SQL_SUCCESS, rc) << row << Diag(SQL_HANDLE_STMT, h);
      const std::string st = std::to_string(op.status);
      EXPECT_EQ(st + "," + st + "," + st, Statuses()) << row;
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      const std::vector<qmr_test::Row> after = Contents();
      ASSERT_EQ(op.op == SQL_ADD ? 9u : 6u, after.size()) << row;
      for (int r = 0; r < 3; ++r) {
        const size_t at = op.op == SQL_ADD ? 6 + r : r;
        for (int c = 0; c < kCols; ++c) {
          const bool ignored = (c + shift) % 3 == r;
          const qmr_test::Cell& got = after[at][c + 1];
          const qmr_test::Cell& want =
              ignored ? (op.op == SQL_ADD ? qmr_test::Cell{} : before[r][c + 1])
                      : before[r + 3][c + 1];
          EXPECT_EQ(want.null ? "NULL" : want.text, got.null ? "NULL" : got.text)
              << row << ", row " << r + 1 << ", column " << kKinds[c].name
              << (ignored ? " (ignored)" : "");
        }
      }
    }
  }
}

// Three rows whose second overflows its SMALLINT column: SQLSetPos(0) and
// an update by bookmark both change the others and name the failing row in
// its own record.
TEST_P(AnyIgnoreRowsDm, AFailingMiddleRowIsNamedByEitherUpdate) {
  for (const SQLUSMALLINT op : {SQL_UPDATE, SQL_UPDATE_BY_BOOKMARK}) {
    const std::string row = op == SQL_UPDATE ? "SetPos(0)" : "by bookmark";
    Exec("DROP TABLE " + t_);
    MustExec("CREATE TABLE " + t_ + " (id INTEGER NOT NULL PRIMARY KEY, n SMALLINT)");
    MustExec("INSERT INTO " + t_ + " VALUES (1, 1)");
    MustExec("INSERT INTO " + t_ + " VALUES (2, 2)");
    MustExec("INSERT INTO " + t_ + " VALUES (3, 3)");
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h));
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, 0);
    SQLSetStmtAttr(h, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_VARIABLE, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status_, 0);
    SQLLEN marks[3], markInd[3], nInd[3];
    SQLINTEGER n[3];
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, 0, SQL_C_VARBOOKMARK, marks, sizeof marks[0], markInd));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, 2, SQL_C_SLONG, n, 0, nInd));
    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(h, Text("SELECT id, n FROM " + t_ + " ORDER BY id"), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(h, SQL_FETCH_FIRST, 0));
    n[0] = 10;
    n[1] = 70000;
    n[2] = 30;
    const SQLRETURN rc = op == SQL_UPDATE ? SQLSetPos(h, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE)
                                          : SQLBulkOperations(h, op);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc) << row << Diag(SQL_HANDLE_STMT, h);
    EXPECT_EQ("2,5,2", Statuses()) << row;
    std::string records;
    SQLCHAR state[6];
    for (SQLSMALLINT i = 1;
         SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, h, i, state, nullptr, nullptr, 0, nullptr));
         ++i) {
      SQLLEN number = 0;
      SQLGetDiagField(SQL_HANDLE_STMT, h, i, SQL_DIAG_ROW_NUMBER, &number, 0, nullptr);
      records +=
          (records.empty() ? "" : " ") + std::string((char*)state) + "@" + std::to_string(number);
    }
    EXPECT_EQ("22003@2", records) << row << Diag(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    MustExec("SELECT n FROM " + t_ + " ORDER BY id");
    std::string all;
    for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_))
      all += (all.empty() ? "" : ",") + r[0].text;
    EXPECT_EQ("10,2,30", all) << row;
  }
}

// A length past the bound buffer, as a fetch that cut the value leaves it,
// refuses every change before anything is written, and SQLRowCount then
// counts 0.
TEST_P(AnyIgnoreRowsDm, ALengthPastTheBufferWritesNothing) {
  const struct {
    const char* name;
    SQLUSMALLINT op;  // SQL_UPDATE and SQL_ADD through SQLSetPos(0), or a bulk operation
    bool bulk;
  } ops[] = {{"SetPos(0, SQL_UPDATE)", SQL_UPDATE, false},
             {"SetPos(0, SQL_ADD)", SQL_ADD, false},
             {"bulk SQL_ADD", SQL_ADD, true},
             {"SQL_UPDATE_BY_BOOKMARK", SQL_UPDATE_BY_BOOKMARK, true}};
  for (const auto& op : ops) {
    Exec("DROP TABLE " + t_);
    MustExec("CREATE TABLE " + t_ + " (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))");
    for (const char* row : {"1, 'v1'", "2, 'v2'", "3, 'v3'"})
      MustExec("INSERT INTO " + t_ + " VALUES (" + row + ")");
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h));
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, 0);
    SQLSetStmtAttr(h, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_VARIABLE, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
    SQLLEN marks[3], markInd[3], idInd[3], vInd[3];
    SQLINTEGER ids[3];
    char vs[3][8];
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, 0, SQL_C_VARBOOKMARK, marks, sizeof marks[0], markInd));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, 1, SQL_C_SLONG, ids, 0, idInd));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, 2, SQL_C_CHAR, vs, sizeof vs[0], vInd));
    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(h, Text("SELECT id, v FROM " + t_ + " ORDER BY id"), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(h, SQL_FETCH_FIRST, 0));
    for (int r = 0; r < 3; ++r) ids[r] += op.op == SQL_ADD ? 10 : 0;
    vInd[1] = sizeof vs[1] + 9;
    const SQLRETURN rc =
        op.bulk ? SQLBulkOperations(h, op.op) : SQLSetPos(h, 0, op.op, SQL_LOCK_NO_CHANGE);
    EXPECT_EQ(SQL_ERROR, rc) << op.name;
    EXPECT_EQ("HY090", qmr_test::State(SQL_HANDLE_STMT, h)) << op.name;
    SQLLEN count = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(h, &count)) << op.name;
    EXPECT_EQ(0, count) << op.name;
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    MustExec("SELECT COUNT(*) FROM " + t_ + " WHERE v LIKE 'v_'");
    EXPECT_EQ("3", qmr_test::FetchRows(stmt_).at(0).at(0).text) << op.name;
  }
}

std::string Dsn(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyIgnoreRowsDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         Dsn);

}  // namespace
