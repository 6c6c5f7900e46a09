// Parameter arrays: a failing set fails alone, every set of a statement that
// changes rows runs at the execute whatever the application reads, and a
// query gives each set's result on every cursor kind.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Diag;
using Strings = std::vector<std::string>;
using Statuses = std::vector<SQLUSMALLINT>;

class ParamArrayDm : public qmr_test::DmTest {
 protected:
  // A statement of its own for sql (%T the table) over keys_ and text_;
  // `fresh` makes the table again, holding key 5.
  void Prepare(const char* sql, bool fresh, SQLULEN cursor = SQL_CURSOR_FORWARD_ONLY) {
    if (fresh) {
      Exec("DROP TABLE " + t_);
      MustExec("CREATE TABLE " + t_ + " (k INTEGER PRIMARY KEY, v VARCHAR(8))");
      MustExec("INSERT INTO " + t_ + " VALUES (5, 'e')");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)cursor, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status_, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed_, 0);
    SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys_, 0, nullptr);
    SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, text_, 8, len_);
    std::string text = sql;
    text.replace(text.find("%T"), 2, t_);
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, (SQLCHAR*)text.c_str(), SQL_NTS)) << text;
  }
  // Every result's first column, each result ended by "|" (none: unread).
  Strings Results(SQLRETURN rc, bool read) {
    Strings got;
    for (; read && SQL_SUCCEEDED(rc); rc = SQLMoreResults(stmt_), got.push_back("|")) {
      char v[16] = "";
      while (SQLFetch(stmt_) == SQL_SUCCESS &&
             SQLGetData(stmt_, 1, SQL_C_CHAR, v, 16, nullptr) >= 0)
        got.push_back(v);
    }
    return got;
  }
  // The keys the table holds, once the statement is gone.
  std::string Keys() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    std::string out;
    MustExec("SELECT k FROM " + t_ + " ORDER BY k");
    for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) out += r[0].text + " ";
    return out;
  }
  std::string t_ = "pa_" + qmr_test::Lower(GetParam());
  SQLUSMALLINT status_[3] = {99, 99, 99};
  SQLULEN processed_ = 99;
  SQLINTEGER keys_[3] = {1, 2, 3};
  char text_[3][8] = {"a", "b", "c"};
  SQLLEN len_[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
};

TEST_P(ParamArrayDm, AFailingSetFailsAloneWithItsRecord) {
  const struct {
    int at;        // the failing set (0-based)
    bool badText;  // ill-formed UTF-8, else key 5 again
    SQLRETURN rc;
    Statuses statuses;
    const char* keys;
  } cases[] = {{1, false, SQL_SUCCESS_WITH_INFO, {0, 5, 7}, "1 5 "},
               {0, false, SQL_ERROR, {5, 7, 7}, "5 "},
               {1, true, SQL_SUCCESS_WITH_INFO, {0, 5, 7}, "1 5 "},
               {0, true, SQL_ERROR, {5, 7, 7}, "5 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + (c.badText ? " ill-formed" : " duplicate"));
    keys_[c.at] = c.badText ? 9 : 5;
    if (c.badText) std::strcpy(text_[c.at], "\xC3\x28");
    Prepare("INSERT INTO %T VALUES (?, ?)", true);
    EXPECT_EQ(c.rc, SQLExecute(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(c.statuses, Statuses(status_, status_ + 3));
    EXPECT_EQ(static_cast<SQLULEN>(c.at + 1), processed_);
    const std::string state = qmr_test::State(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(c.badText ? "22021" : "23", state.substr(0, c.badText ? 5 : 2));
    SQLLEN row = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
    EXPECT_EQ(c.at + 1, row);
    EXPECT_EQ(c.keys, Keys());
    keys_[c.at] = c.at + 1;
    std::strcpy(text_[c.at], "x");
  }
}

// Each case runs on the table the case before left.
TEST_P(ParamArrayDm, EverySetOfAStatementGivingRowsRunsAtTheExecute) {
  if (qmr_test::DbOf(GetParam()) != qmr_test::Db::Pg) GTEST_SKIP() << "RETURNING";
  const struct {
    const char* sql;
    SQLINTEGER second;  // key of set 2
    bool read;          // every result read, else the statement freed at once
    Strings results;
    const char* keys;
  } cases[] = {{"INSERT INTO %T VALUES (?, ?) RETURNING k", 2, false, {}, "1 2 3 5 "},
               {"DELETE FROM %T WHERE k = ? OR v = ? RETURNING k", 2, false, {}, "5 "},
               {"INSERT INTO %T VALUES (?, ?) RETURNING k",
                2,
                true,
                {"1", "|", "2", "|", "3", "|"},
                "1 2 3 5 "},
               {"UPDATE %T SET k = k + 10 WHERE k = ? OR v = ? RETURNING k",
                2,
                true,
                {"11", "|", "12", "|", "13", "|"},
                "5 11 12 13 "},
               {"INSERT INTO %T VALUES (?, ?) RETURNING k", 5, true, {"1", "|"}, "1 5 11 12 13 "}};
  bool fresh = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + (c.read ? " read" : " freed"));
    keys_[1] = c.second;
    Prepare(c.sql, fresh);
    fresh = false;
    const SQLRETURN rc = SQLExecute(stmt_);
    const bool all = c.second != 5;
    EXPECT_EQ(all ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO, rc) << Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(all ? 3u : 2u, processed_);
    const Statuses want = all ? Statuses{0, 0, 0} : Statuses{0, 5, 7};
    EXPECT_EQ(want, Statuses(status_, status_ + 3));
    EXPECT_EQ(c.results, Results(rc, c.read));
    EXPECT_EQ(c.keys, Keys());
  }
}

TEST_P(ParamArrayDm, EverySetOfAQueryGivesItsResultOnEveryCursorKind) {
  Prepare("INSERT INTO %T VALUES (?, ?)", true);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
  keys_[1] = 3;
  keys_[2] = 2;
  for (SQLULEN kind :
       {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
    SCOPED_TRACE(kind);
    Prepare("SELECT k FROM %T WHERE k <= ? OR v = ? ORDER BY k", false, kind);
    std::strcpy(text_[0], "c");
    std::strcpy(text_[2], "x");
    const SQLRETURN rc = SQLExecute(stmt_);
    // Keyset and dynamic cursors read each set's result as a static one.
    const bool lowered = kind == SQL_CURSOR_KEYSET_DRIVEN || kind == SQL_CURSOR_DYNAMIC;
    EXPECT_EQ(lowered ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS, rc) << Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(lowered ? "01S02" : "", qmr_test::State(SQL_HANDLE_STMT, stmt_));
    SQLULEN now = 99;
    SQLGetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, &now, 0, nullptr);
    EXPECT_EQ(lowered ? SQL_CURSOR_STATIC : kind, now);
    EXPECT_EQ((Strings{"1", "3", "|", "1", "2", "3", "|", "1", "2", "|"}), Results(rc, true));
    EXPECT_EQ(3u, processed_);
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Backend, ParamArrayDm, ::testing::ValuesIn(qmr_test::TestDsns()), Name);

}  // namespace
