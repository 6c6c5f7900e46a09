// Parameter arrays: sets that fail alone, that change rows and return them, that query.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using Strings = std::vector<std::string>;

class ParamArrayDm : public qmr_test::DmTest {
 protected:
  // Executes sql (%T the table) over 3 sets of keys_ and text_ on a statement of its own.
  SQLRETURN Run(std::string sql, SQLULEN cursor) {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)cursor, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status_, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed_, 0);
    SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys_, 0, nullptr);
    SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, text_, 8, nullptr);
    sql.replace(sql.find("%T"), 2, t_);
    EXPECT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS)) << sql;
    return SQLExecute(stmt_);
  }
  // Each result's first column, each result ended by "|", to SQL_NO_DATA
  // (a failing result included); then the table's keys.
  Strings Results(SQLRETURN rc, bool read) {
    Strings got;
    for (char v[16]; read && rc != SQL_NO_DATA && got.size() < 20;
         rc = SQLMoreResults(stmt_), got.push_back("|"))
      while (!SQLFetch(stmt_) && SQLGetData(stmt_, 1, SQL_C_CHAR, v, 16, nullptr) >= 0)
        got.push_back(v);
    MustExec("SELECT k FROM " + t_ + " ORDER BY k");
    for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) got.push_back(r[0].text);
    return got;
  }
  std::string t_ = "pa_" + qmr_test::Lower(GetParam());
  SQLUSMALLINT status_[3] = {};
  SQLULEN processed_ = 0;
  SQLINTEGER keys_[3] = {};
  char text_[3][8] = {};
};

// Each row runs on the table the row before left (fresh: key 5 alone); set `at` fails by key 5 or
// ill-formed text (bad). Keyset and dynamic cursors become static, with a warning for every set.
TEST_P(ParamArrayDm, EverySetRunsAndAFailingSetFailsAlone) {
  const char* kIns = "INSERT INTO %T VALUES (?, ?)";
  const char* kRet = "INSERT INTO %T VALUES (?, ?) RETURNING k";
  const char* kSel = "SELECT k FROM %T WHERE k <= ? AND v = ? ORDER BY k";
  const Strings kSets = {"1", "|", "1", "2", "|", "1", "2", "3", "|", "1", "2", "3", "5"};
  const struct {
    bool fresh, pgOnly;
    SQLULEN cursor;
    const char* sql;
    int at;
    bool bad, read;  // read: every result read, else the cursor closed at once
    SQLRETURN rc;    // 1 with info, -1 error
    SQLULEN processed;
    const char* state;
    Strings results;  // ... "|" for each result, then the keys in the table
  } rows[] = {
      // clang-format off
      {true, false, SQL_CURSOR_FORWARD_ONLY, kIns, 1, false, false, 1, 2, "23505", {"1", "5"}},
      {true, false, SQL_CURSOR_FORWARD_ONLY, kIns, 1, false, true, 1, 2, "23505", {"|", "1", "5"}},
      {true, false, SQL_CURSOR_FORWARD_ONLY, kIns, 1, true, false, 1, 2, "22021", {"1", "5"}},
      {true, false, SQL_CURSOR_FORWARD_ONLY, kIns, 0, true, false, -1, 1, "22021", {"5"}},
      {true, false, SQL_CURSOR_FORWARD_ONLY, kIns, 2, false, false, 1, 3, "23505", {"1", "2", "5"}},
      {true, false, SQL_CURSOR_FORWARD_ONLY, kIns, 2, true, false, 1, 3, "22021", {"1", "2", "5"}},
      {true, true, SQL_CURSOR_FORWARD_ONLY, kRet, -1, false, false, 0, 3, "", {"1", "2", "3", "5"}},
      {false, true, SQL_CURSOR_FORWARD_ONLY, "DELETE FROM %T WHERE k = ? AND v = ? RETURNING k", -1,
       false, true, 0, 3, "", {"1", "|", "2", "|", "3", "|", "5"}},
      {false, true, SQL_CURSOR_FORWARD_ONLY, kRet, 1, false, true, 1, 2, "23505", {"1", "|", "1", "5"}},
      {true, false, SQL_CURSOR_FORWARD_ONLY, kIns, -1, false, false, 0, 3, "", {"1", "2", "3", "5"}},
      {false, false, SQL_CURSOR_FORWARD_ONLY, kSel, -1, false, true, 0, 1, "", kSets},
      {false, false, SQL_CURSOR_STATIC, kSel, -1, false, true, 0, 1, "", kSets},
      {false, false, SQL_CURSOR_KEYSET_DRIVEN, kSel, -1, false, true, 1, 1, "01S02", kSets},
      {false, false, SQL_CURSOR_DYNAMIC, kSel, -1, false, true, 1, 1, "01S02", kSets}};
  // clang-format on
  Exec("DROP TABLE " + t_);
  MustExec("CREATE TABLE " + t_ + " (k INTEGER PRIMARY KEY, v VARCHAR(8))");
  MustExec("INSERT INTO " + t_ + " VALUES (5, 'e')");
  for (const auto& r : rows) {
    if (r.pgOnly && qmr_test::DbOf(GetParam()) != qmr_test::Db::Pg) continue;
    SCOPED_TRACE(::testing::Message() << r.sql << " " << r.cursor << " " << r.at << r.bad);
    if (r.fresh) MustExec("DELETE FROM " + t_ + " WHERE k <> 5");
    for (int i = 0; i < 3; ++i) keys_[i] = i + 1, std::strcpy(text_[i], "x");
    if (r.at >= 0) r.bad ? (void)std::strcpy(text_[r.at], "\xC3\x28") : (void)(keys_[r.at] = 5);
    const SQLRETURN rc = Run(r.sql, r.cursor);
    EXPECT_EQ(r.rc, rc) << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(r.state, qmr_test::State(SQL_HANDLE_STMT, stmt_));
    EXPECT_EQ(r.processed, processed_);
    const int ok = r.at < 0 && r.rc == 1 ? 6 : 0;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(i == r.at ? 5 : i < static_cast<int>(r.processed) ? ok : 7, status_[i]) << i;
    SQLLEN row = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
    EXPECT_TRUE(r.at < 0 || r.at + 1 == row) << row;
    EXPECT_EQ(r.results, Results(rc, r.read));
  }
}

INSTANTIATE_TEST_SUITE_P(Backend, ParamArrayDm, ::testing::ValuesIn(qmr_test::TestDsns()));

}  // namespace
