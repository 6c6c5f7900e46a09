// Rowsets of three whose rows 1-3 take rows 4-6's values, read back as the
// database writes them: SQL_COLUMN_IGNORE in one row leaves that row's
// column alone for every C type; a refused change counts none; a failing
// row is named alone; values concurrency compares each type as itself.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::Diag;

// A column and its literal of row %d; rows 4-6 differ from rows 1-3.
struct Kind {
  const char *name, *type;
  SQLSMALLINT cType;
  const char* value;
};
// clang-format off
const std::vector<Kind> kKinds = {
    {"i", "INTEGER", SQL_C_SLONG, "%d"}, {"d", "DOUBLE PRECISION", SQL_C_DOUBLE, "%d.5"},
    {"r", "REAL", SQL_C_FLOAT, "%d.25"}, {"dt", "DATE", SQL_C_TYPE_DATE, "{d '200%d-01-01'}"},
    {"tm", "TIME", SQL_C_TYPE_TIME, "{t '0%d:00:00'}"},
    {"ts", "TIMESTAMP", SQL_C_TYPE_TIMESTAMP, "{ts '200%d-01-01 01:02:03'}"},
    {"g", "CHAR(36)", SQL_C_GUID, "'%d0000000-0000-0000-0000-000000000000'"},
    {"b", "SMALLINT", SQL_C_BIT, "MOD(%d, 2)"}, {"c", "VARCHAR(9)", SQL_C_CHAR, "'c%d'"},
    {"w", "VARCHAR(9)", SQL_C_WCHAR, "'w%d'"}};
// Types compared only as themselves, and some not at all (j, x; cl, lv).
const std::vector<Kind> kPgKinds = {
    {"u", "uuid", SQL_C_CHAR, "'%d0000000-0000-0000-0000-000000000000'"},
    {"iv", "interval", SQL_C_CHAR, "'%d days 02:00:00'"}, {"j", "json", SQL_C_CHAR, "'[%d]'"},
    {"jb", "jsonb", SQL_C_CHAR, "'[%d]'"}, {"x", "xml", SQL_C_CHAR, "'<a>%d</a>'"},
    {"tz", "timetz", SQL_C_CHAR, "'0%d:00:00+05:30'"}, {"bc", "date", SQL_C_CHAR, "'0044-03-1%d BC'"}};
const std::vector<Kind> kDerbyKinds = {{"v", "VARCHAR(9)", SQL_C_CHAR, "'v%d'"},
    {"cl", "CLOB", SQL_C_CHAR, "'c%d'"}, {"lv", "LONG VARCHAR", SQL_C_CHAR, "'l%d'"}};
// clang-format on

// A row of the bound arrays, bound row-wise.
struct RowBuf {
  SQLLEN mark, markInd;
  SQLINTEGER id;
  SQLLEN idInd;
  struct {
    alignas(8) char data[40];
    SQLLEN ind;
  } cells[10];
};

class AnyIgnoreRowsDm : public qmr_test::DmTest {
 protected:
  void TearDown() override {
    Exec("DROP TABLE " + t_);
    qmr_test::DmTest::TearDown();
  }
  static std::string Literal(const Kind& k, int r) {
    char v[64];
    return std::string(v, std::snprintf(v, sizeof v, k.value, r));
  }
  // Six rows of `kinds_`, a cursor over them three at a time at row 1, its
  // buffers holding rows 4-6 (ids 7-9 for SQL_ADD).
  SQLHSTMT Open(SQLULEN type, SQLULEN concurrency, SQLULEN keyset, bool add = false) {
    Exec("DROP TABLE " + t_);
    std::string sql = "CREATE TABLE " + t_ + " (id INTEGER NOT NULL PRIMARY KEY";
    for (const Kind& k : kinds_) sql += std::string(", ") + k.name + " " + k.type;
    MustExec(sql + ")");
    for (int r = 1; r <= 6; ++r) {
      sql = "INSERT INTO " + t_ + " VALUES (" + std::to_string(r);
      for (const Kind& k : kinds_) sql += ", " + Literal(k, r);
      MustExec(sql + ")");
    }
    SQLHSTMT h = nullptr;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h));
    const SQLULEN attrs[][2] = {
        {SQL_ATTR_CURSOR_TYPE, type},   {SQL_ATTR_CONCURRENCY, concurrency},
        {SQL_ATTR_KEYSET_SIZE, keyset}, {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE},
        {SQL_ATTR_ROW_ARRAY_SIZE, 3},   {SQL_ATTR_ROW_BIND_TYPE, sizeof(RowBuf)}};
    for (const auto& a : attrs) SQLSetStmtAttr(h, (SQLINTEGER)a[0], (SQLPOINTER)a[1], 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status_, 0);
    // A fetch leaves alone a column whose indicator says SQL_COLUMN_IGNORE.
    std::memset(rows_, 0, sizeof rows_);
    SQLBindCol(h, 0, SQL_C_VARBOOKMARK, &rows_[0].mark, sizeof(SQLLEN), &rows_[0].markInd);
    SQLBindCol(h, 1, SQL_C_SLONG, &rows_[0].id, 0, &rows_[0].idInd);
    for (SQLUSMALLINT c = 0; c < kinds_.size(); ++c)
      SQLBindCol(h, c + 2, kinds_[c].cType, rows_[0].cells[c].data, 40, &rows_[0].cells[c].ind);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)Select().c_str(), SQL_NTS))) << Diag(3, h);
    RowBuf fresh[3];
    EXPECT_EQ(SQL_SUCCESS, SQLFetchScroll(h, SQL_FETCH_ABSOLUTE, 4)) << Diag(3, h);
    std::memcpy(fresh, rows_, sizeof fresh);
    EXPECT_EQ(SQL_SUCCESS, SQLFetchScroll(h, SQL_FETCH_ABSOLUTE, 1)) << Diag(3, h);
    for (int r = 0; r < 3; ++r) {
      std::memcpy(rows_[r].cells, fresh[r].cells, sizeof fresh[r].cells);
      rows_[r].id += add ? 6 : 0;
    }
    return h;
  }
  std::string Select() const { return "SELECT * FROM " + t_ + " ORDER BY id"; }
  std::vector<qmr_test::Row> Rows() {
    MustExec(Select());
    return qmr_test::FetchRows(stmt_);
  }
  // A row read back against `want`, or `kept` in the columns c of keep(c).
  template <class Keep>
  void Expect(const qmr_test::Row& after, const qmr_test::Row& want, const qmr_test::Row& kept,
              Keep keep, const std::string& row) {
    for (size_t c = 1; c < want.size(); ++c) {
      const qmr_test::Cell& w = keep(c - 1) ? kept[c] : want[c];
      EXPECT_EQ(w.null ? "NULL" : w.text, after[c].null ? "NULL" : after[c].text)
          << row << " " << kinds_[c - 1].name;
    }
  }
  std::string Statuses() const {
    return std::to_string(status_[0]) + std::to_string(status_[1]) + std::to_string(status_[2]);
  }
  SQLRETURN Change(SQLHSTMT h, SQLUSMALLINT op) {
    return op == SQL_UPDATE ? SQLSetPos(h, 0, op, SQL_LOCK_NO_CHANGE) : SQLBulkOperations(h, op);
  }
  std::vector<Kind> kinds_ = kKinds;
  const std::string t_ = Own("ign_");
  RowBuf rows_[3] = {};
  SQLUSMALLINT status_[3] = {};
};

// Kind c is ignored in row (c + shift) % 3, which keeps its value there (an
// added row: NULL); over the shifts every kind is ignored in every row.
TEST_P(AnyIgnoreRowsDm, EachRowWritesTheColumnsItDoesNotIgnore) {
  for (const SQLUSMALLINT op : {SQL_UPDATE, SQL_UPDATE_BY_BOOKMARK, SQL_ADD}) {
    for (int shift = 0; shift < 3; ++shift) {
      const std::string row = "op " + std::to_string(op) + " shift " + std::to_string(shift);
      SQLHSTMT h = Open(SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0, op == SQL_ADD);
      const std::vector<qmr_test::Row> before = Rows();
      for (int r = 0; r < 3; ++r)
        for (size_t c = (3 - shift + r) % 3; c < kKinds.size(); c += 3)
          rows_[r].cells[c].ind = SQL_COLUMN_IGNORE;
      EXPECT_EQ(SQL_SUCCESS, Change(h, op)) << row << Diag(SQL_HANDLE_STMT, h);
      EXPECT_EQ(op == SQL_ADD ? "444" : "222", Statuses()) << row;
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      const std::vector<qmr_test::Row> after = Rows();
      ASSERT_EQ(op == SQL_ADD ? 9u : 6u, after.size()) << row;
      for (size_t r = 0; r < 3; ++r)
        Expect(
            after[op == SQL_ADD ? r + 6 : r], before[r + 3],
            op == SQL_ADD ? qmr_test::Row(kKinds.size() + 1) : before[r],
            [&](size_t c) { return (c + shift) % 3 == r; }, row + " row " + std::to_string(r));
    }
  }
}

// A length past a bound buffer (as a fetch that cut the value leaves it)
// refuses the change before anything is written: SQLRowCount counts 0. A
// text too long for its column fails the second row alone, in its record.
TEST_P(AnyIgnoreRowsDm, ARefusedChangeCountsNoneAndAFailingRowIsNamed) {
  for (const SQLUSMALLINT op : {SQL_UPDATE, SQL_UPDATE_BY_BOOKMARK, SQL_ADD}) {
    const std::string row = "op " + std::to_string(op);
    SQLHSTMT h = Open(SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0, op == SQL_ADD);
    const std::vector<qmr_test::Row> before = Rows();
    rows_[1].cells[8].ind = 41;
    EXPECT_EQ(SQL_ERROR, Change(h, op)) << row;
    EXPECT_EQ("HY090", qmr_test::State(SQL_HANDLE_STMT, h)) << row;
    SQLLEN count = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(h, &count)) << row;
    EXPECT_EQ(0, count) << row;
    EXPECT_EQ(before.size(), Rows().size()) << row;
    std::snprintf(rows_[1].cells[8].data, 40, "%s", "too long text");
    rows_[1].cells[8].ind = SQL_NTS;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Change(h, op)) << row << Diag(SQL_HANDLE_STMT, h);
    EXPECT_EQ(op == SQL_ADD ? "454" : "252", Statuses()) << row;
    EXPECT_EQ("22001@2", qmr_test::RowDiags(h)) << row;
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    const std::vector<qmr_test::Row> after = Rows();
    Expect(
        after[1], before[1], before[1], [](size_t) { return false; }, row);
  }
}

// Another connection changes row 2 in a compared column (0) and row 1 in
// one without equality (2): row 1 changes, row 2 is a conflict, and a
// second change of row 1 compares with what the first wrote.
TEST_P(AnyIgnoreRowsDm, ValuesCompareEachTypeAsItself) {
  if (db() != Db::Pg && db() != Db::Derby) GTEST_SKIP() << "its types all have equality";
  kinds_ = db() == Db::Pg ? kPgKinds : kDerbyKinds;
  const SQLULEN kinds[][3] = {{SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0},
                              {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 0},
                              {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_ROWVER, 0},
                              {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 3},
                              {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, 0},
                              {SQL_CURSOR_DYNAMIC, SQL_CONCUR_LOCK, 0},
                              {SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, 0},
                              {SQL_CURSOR_STATIC, SQL_CONCUR_LOCK, 0}};
  for (const auto& k : kinds) {
    const std::string row =
        std::to_string(k[0]) + "/" + std::to_string(k[1]) + "/" + std::to_string(k[2]);
    SQLHSTMT h = Open(k[0], k[1], k[2]);
    qmr_test::DmSession other;
    other.UseEnv(env_);
    ASSERT_TRUE(other.ConnectDsn(GetParam()));
    for (const auto& [at, c] : {std::pair{2, 0}, std::pair{1, 2}})
      other.MustExec("UPDATE " + t_ + " SET " + kinds_[c].name + " = " + Literal(kinds_[c], 9) +
                     " WHERE id = " + std::to_string(at));
    const std::vector<qmr_test::Row> before = Rows();
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Change(h, SQL_UPDATE)) << row << Diag(SQL_HANDLE_STMT, h);
    EXPECT_EQ("01001@2", qmr_test::RowDiags(h)) << row;
    EXPECT_EQ("252", Statuses()) << row;
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(h, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << row << Diag(3, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    const std::vector<qmr_test::Row> after = Rows();
    for (size_t r = 0; r < 3; ++r)
      Expect(
          after[r], before[r + 3], before[r], [&](size_t) { return r == 1; }, row);
  }
}

QMR_ON_TEST_DSNS(AnyIgnoreRowsDm);

}  // namespace
