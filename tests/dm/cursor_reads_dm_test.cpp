// What scrolling cursors run: a SELECT without FROM asked for as a
// keyset-driven or dynamic cursor runs as a static one.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Diag;
using qmr_test::State;

SQLCHAR* Text(const std::string& s) { return (SQLCHAR*)s.c_str(); }

class AnyCursorReadDm : public qmr_test::DmTest {
 protected:
  std::string T(const char* stem) const { return std::string(stem) + qmr_test::Lower(GetParam()); }
  void TearDown() override {
    for (const std::string& t : made_) Exec("DROP TABLE " + t);
    qmr_test::DmTest::TearDown();
  }
  void Fresh(SQLULEN type, SQLULEN rowset) {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)type, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0));
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, statuses_, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 1, SQL_C_SLONG, ids_, 0, nullptr));
  }
  // One fetch as tokens: each row's id, or "!" and the SQLSTATE of the
  // record that names it; "end" for SQL_NO_DATA.
  std::vector<std::string> Read(SQLSMALLINT orientation, std::string* why) {
    fetched_ = 0;
    const SQLRETURN rc = SQLFetchScroll(stmt_, orientation, 0);
    if (rc == SQL_NO_DATA) return {"end"};
    *why = Diag(SQL_HANDLE_STMT, stmt_);
    std::vector<std::string> out;
    size_t errors = 0;
    for (SQLULEN r = 0; r < fetched_; ++r) {
      if (statuses_[r] != SQL_ROW_ERROR) {
        out.push_back(std::to_string(ids_[r]));
        continue;
      }
      ++errors;
      std::string state = "?";
      SQLCHAR s[6];
      for (SQLSMALLINT k = 1;
           SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, k, s, nullptr, nullptr, 0, nullptr));
           ++k) {
        SQLLEN row = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt_, k, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
        if (row == static_cast<SQLLEN>(r) + 1) state = reinterpret_cast<char*>(s);
      }
      out.push_back("!" + state);
    }
    const SQLRETURN want = errors == 0          ? SQL_SUCCESS
                           : errors == fetched_ ? SQL_ERROR
                                                : SQL_SUCCESS_WITH_INFO;
    if (rc != want || fetched_ == 0) out.push_back("rc " + std::to_string(rc) + " " + *why);
    return out;
  }

  // Fetches one way until SQL_NO_DATA ("end"), a dozen at most.
  std::vector<std::string> ReadOn(SQLSMALLINT orientation, std::string* why) {
    std::vector<std::string> got;
    for (int n = 0; n < 12 && (got.empty() || got.back() != "end"); ++n) {
      const std::vector<std::string> one = Read(orientation, why);
      got.insert(got.end(), one.begin(), one.end());
    }
    return got;
  }

  std::vector<std::string> made_;
  SQLINTEGER ids_[10] = {};
  SQLUSMALLINT statuses_[10] = {};
  SQLULEN fetched_ = 0;
};

// A SELECT without FROM asked for as keyset-driven or dynamic runs as a
// static cursor, says so with 01S02 and reads what a forward-only read
// reads (where the database takes such a SELECT at all).
TEST_P(AnyCursorReadDm, SelectWithoutFromRunsStatic) {
  for (const char* sql : {"SELECT 1+1", "SELECT current_date"}) {
    if (!SQL_SUCCEEDED(Exec(sql))) continue;
    const std::vector<qmr_test::Row> want = qmr_test::FetchRows(stmt_);
    ASSERT_EQ(1u, want.size()) << sql;
    for (const SQLULEN type : {SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
      const std::string row = std::string(sql) + ", cursor " + std::to_string(type);
      ASSERT_NO_FATAL_FAILURE(Fresh(type, 1));
      SQLFreeStmt(stmt_, SQL_UNBIND);
      EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLPrepare(stmt_, Text(sql), SQL_NTS))
          << row << Diag(SQL_HANDLE_STMT, stmt_);
      EXPECT_EQ("01S02", State(SQL_HANDLE_STMT, stmt_)) << row;
      SQLULEN now = 0;
      SQLGetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, &now, 0, nullptr);
      EXPECT_EQ(static_cast<SQLULEN>(SQL_CURSOR_STATIC), now) << row;
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt_))) << row << Diag(SQL_HANDLE_STMT, stmt_);
      const std::vector<qmr_test::Row> got = qmr_test::FetchRows(stmt_);
      ASSERT_EQ(want.size(), got.size()) << row;
      EXPECT_EQ(want[0][0].text, got[0][0].text) << row;
    }
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& i) { return i.param; }

INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyCursorReadDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         Name);

}  // namespace
