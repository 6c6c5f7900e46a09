// What scrolling cursors read and run against: a dynamic cursor whose
// WHERE fails on one row passes that row and reaches the end; a row a lock
// cursor cannot lock fails alone with the database's record; a static lock
// cursor finds a key moved between two executes, and a change that reaches
// several rows says so; a SELECT without FROM runs as a static cursor.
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

// a 2's WHERE fails (a division by zero, text that is no number), a 3's is
// false: read forward at rowsets 1 and 10 the rows come in order with a 2
// as SQL_ROW_ERROR carrying the SQLSTATE the database gives a forward-only
// read, then SQL_NO_DATA; FIRST reads from the start again.
TEST_P(AnyCursorReadDm, DynamicCursorPassesARowItsWhereFails) {
  const std::string t = T("rdw_");
  Exec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (a INTEGER NOT NULL PRIMARY KEY, b INTEGER, c VARCHAR(9))");
  made_.push_back(t);
  MustExec("INSERT INTO " + t + " VALUES (1, 10, '1')");
  MustExec("INSERT INTO " + t + " VALUES (2, 11, 'x')");
  MustExec("INSERT INTO " + t + " VALUES (3, 12, '3')");
  MustExec("INSERT INTO " + t + " VALUES (4, 10, '4')");
  MustExec("INSERT INTO " + t + " VALUES (5, 9, '5')");
  // HSQLDB and H2 compare text with a number as numbers, failing on 'x'.
  const qmr_test::Db db = qmr_test::DbOf(GetParam());
  const bool textAsNumber = db == qmr_test::Db::Hsql || db == qmr_test::Db::H2;
  for (const std::string where : {"10 / (b - 11) < 0", "c <> 3"}) {
    if (where == "c <> 3" && !textAsNumber) continue;
    const std::string sql = "SELECT a FROM " + t + " WHERE " + where;
    for (SQLRETURN rc = Exec(sql); rc == SQL_SUCCESS;) rc = SQLFetch(stmt_);
    const std::string state = State(SQL_HANDLE_STMT, stmt_);
    ASSERT_FALSE(state.empty()) << sql << " fails in a forward-only read";
    const std::vector<std::string> want = {"1", "!" + state, "4", "5", "end"};
    for (const SQLULEN rowset : {1, 10}) {
      const std::string row = where + ", rowset " + std::to_string(rowset);
      ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_DYNAMIC, rowset));
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt_, Text(sql), SQL_NTS)))
          << row << Diag(SQL_HANDLE_STMT, stmt_);
      std::string why;
      EXPECT_EQ(want, ReadOn(SQL_FETCH_NEXT, &why)) << row << why;
      // Back from the end: the last rowset, then each before it.
      const std::vector<std::string> back =
          rowset == 1 ? std::vector<std::string>{"5", "4", "!" + state, "1", "end"} : want;
      EXPECT_EQ(back, ReadOn(SQL_FETCH_PRIOR, &why)) << row << why;
      EXPECT_EQ(std::vector<std::string>(want.begin(), want.begin() + std::min<size_t>(rowset, 4)),
                Read(SQL_FETCH_FIRST, &why))
          << row << why;
    }
  }
  // Over a join no row can be named: a failing fetch is followed by the end.
  const std::string u = T("rdj_");
  Exec("DROP TABLE " + u);
  MustExec("CREATE TABLE " + u + " (a INTEGER NOT NULL PRIMARY KEY)");
  made_.push_back(u);
  MustExec("INSERT INTO " + u + " VALUES (1), (2), (3), (4), (5)");
  const std::string join =
      "SELECT x.a FROM " + t + " x, " + u + " y WHERE x.a = y.a AND 10 / (x.b - 11) < 0";
  for (const SQLULEN rowset : {1, 10}) {
    ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_DYNAMIC, rowset));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt_, Text(join), SQL_NTS)))
        << rowset << Diag(SQL_HANDLE_STMT, stmt_);
    std::string why;
    const std::vector<std::string> got = ReadOn(SQL_FETCH_NEXT, &why);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ("end", got.back()) << "join, rowset " << rowset << why;
    for (size_t i = 0; i + 1 < got.size(); ++i)
      EXPECT_TRUE(got[i] == "1" || got[i].rfind("rc -1", 0) == 0)
          << got[i] << ", rowset " << rowset;
  }
}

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

// The same on HSQLDB and PostgreSQL alone.
class CursorReadDm : public AnyCursorReadDm {
 protected:
  // A second connection of the same data source, auto-commit off.
  bool Other(qmr_test::DmSession* s) {
    if (!s->Open(GetParam())) return false;
    return SQL_SUCCEEDED(
        SQLSetConnectAttr(s->dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
  }
  void Manual() {
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
  }
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    EXPECT_TRUE(SQL_SUCCEEDED(Exec(sql))) << sql << Diag(SQL_HANDLE_STMT, stmt_);
    for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) out.push_back(r[0].text);
    return out;
  }
};

// A lock cursor reaching a row another transaction holds: the fetch writes
// every row's status and the count, the held row (and those after it, which
// PostgreSQL then refuses in the aborted transaction) SQL_ROW_ERROR, the
// held row with the database's record: 55P03 once lock_timeout passes,
// 40P01 when the other transaction waits for this one's rows meanwhile.
TEST_P(CursorReadDm, ALockCursorTellsWhyARowIsNotLocked) {
  if (!qmr_test::OnPostgres()) GTEST_SKIP() << "needs PostgreSQL's lock_timeout";
  const std::string t = T("lkr_");
  Exec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)");
  made_.push_back(t);
  MustExec("INSERT INTO " + t + " VALUES (1, 1), (2, 2), (3, 3), (4, 4), (5, 5), (6, 6)");
  qmr_test::DmSession other;
  ASSERT_TRUE(Other(&other));
  const struct {
    SQLULEN type;
    const char* timeout;
    bool deadlock;  // the other transaction then waits for row 1
    const char* state;
  } cases[] = {{SQL_CURSOR_KEYSET_DRIVEN, "700", false, "55P03"},
               {SQL_CURSOR_DYNAMIC, "700", false, "55P03"},
               {SQL_CURSOR_KEYSET_DRIVEN, "0", true, "40P01"},
               {SQL_CURSOR_DYNAMIC, "0", true, "40P01"}};
  for (const auto& c : cases) {
    const std::string row = std::string(c.state) + ", cursor " + std::to_string(c.type);
    ASSERT_NO_FATAL_FAILURE(Manual());
    other.MustExec("UPDATE " + t + " SET v = v WHERE id = 3");
    MustExec(std::string("SET lock_timeout = ") + c.timeout);
    ASSERT_NO_FATAL_FAILURE(Fresh(c.type, 5));
    SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0);
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt_, Text("SELECT id, v FROM " + t), SQL_NTS))
        << row << Diag(SQL_HANDLE_STMT, stmt_);
    std::thread waits;
    if (c.deadlock)
      waits = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Exec("UPDATE " + t + " SET v = v WHERE id = 1");
      });
    std::string why;
    const std::vector<std::string> got = Read(SQL_FETCH_NEXT, &why);
    if (waits.joinable()) waits.join();
    EXPECT_EQ((std::vector<std::string>{"1", "2", std::string("!") + c.state, "!25P02", "!25P02"}),
              got)
        << row << why;
    EXPECT_EQ(5u, fetched_) << row;
    SQLEndTran(SQL_HANDLE_DBC, other.dbc_, SQL_ROLLBACK);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
  }
}

// A prepared static lock cursor run again after another connection moved
// the table's key from id to v and made the ids equal: a change through
// it reaches its own row alone, as a freshly prepared statement's does.
TEST_P(CursorReadDm, AStaticLockCursorFindsTheKeyEachExecute) {
  const std::string t = T("kmv_");
  const struct {
    SQLUSMALLINT op;
    std::vector<std::string> left;  // the table's v, w after the change of row 2
  } cases[] = {{SQL_DELETE, {"10 a", "30 c", "40 d"}},
               {SQL_UPDATE, {"10 a", "20 x", "30 c", "40 d"}}};
  for (const auto& c : cases) {
    const std::string row = "op " + std::to_string(c.op);
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (id INTEGER NOT NULL, v INTEGER NOT NULL, w VARCHAR(9)," +
             " CONSTRAINT " + t + "_a PRIMARY KEY (id))");
    if (made_.empty()) made_.push_back(t);
    MustExec("INSERT INTO " + t + " VALUES (1, 10, 'a')");
    MustExec("INSERT INTO " + t + " VALUES (2, 20, 'b')");
    MustExec("INSERT INTO " + t + " VALUES (3, 30, 'c')");
    MustExec("INSERT INTO " + t + " VALUES (4, 40, 'd')");
    ASSERT_NO_FATAL_FAILURE(Manual());
    ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_STATIC, 4));
    SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0);
    SQLCHAR w[4][10];
    SQLLEN wLen[4];
    SQLBindCol(stmt_, 2, SQL_C_CHAR, w, sizeof w[0], wLen);
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, Text("SELECT v, w FROM " + t), SQL_NTS))
        << row << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << row << Diag(SQL_HANDLE_STMT, stmt_);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    {
      qmr_test::DmSession other;
      ASSERT_TRUE(other.Open(GetParam()));
      other.MustExec("ALTER TABLE " + t + " DROP CONSTRAINT " + t + "_a");
      other.MustExec("ALTER TABLE " + t + " ADD CONSTRAINT " + t + "_b PRIMARY KEY (v)");
      other.MustExec("UPDATE " + t + " SET id = 1");
    }
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << row << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0))
        << row << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(4u, fetched_) << row;
    int second = 0;
    for (int r = 0; r < 4; ++r)
      if (ids_[r] == 20) second = r + 1;
    ASSERT_NE(0, second) << row;
    std::strcpy(reinterpret_cast<char*>(w[second - 1]), "x");
    wLen[second - 1] = SQL_NTS;
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(stmt_, second, c.op, SQL_LOCK_NO_CHANGE))
        << row << Diag(SQL_HANDLE_STMT, stmt_);
    SQLLEN count = 0;
    SQLRowCount(stmt_, &count);
    EXPECT_EQ(1, count) << row;
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_FORWARD_ONLY, 1));
    SQLFreeStmt(stmt_, SQL_UNBIND);
    EXPECT_EQ(c.left, Column("SELECT CAST(v AS VARCHAR(9)) || ' ' || w FROM " + t + " ORDER BY v"))
        << row;
  }
}

// A change through a static cursor under values concurrency after another
// connection made its key no longer unique (the constraint dropped, the
// row inserted again): every row the key and the values reach changes, and
// SQLSetPos says so with "More than one row updated or deleted"
// (SQL_SUCCESS_WITH_INFO) and SQLRowCount counts them all.
TEST_P(CursorReadDm, AChangeReachingSeveralRowsSaysSo) {
  const std::string t = T("dup_");
  const struct {
    SQLUSMALLINT op;
    std::vector<std::string> left;  // the table's id, v after the change of row 2
  } cases[] = {{SQL_UPDATE, {"1 10", "2 25", "2 25", "3 30"}}, {SQL_DELETE, {"1 10", "3 30"}}};
  for (const auto& c : cases) {
    const std::string row = "op " + std::to_string(c.op);
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (id INTEGER NOT NULL, v INTEGER, CONSTRAINT " + t +
             "_u UNIQUE (id))");
    if (made_.empty()) made_.push_back(t);
    MustExec("INSERT INTO " + t + " VALUES (1, 10), (2, 20), (3, 30)");
    ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_STATIC, 3));
    SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, 0);
    SQLINTEGER v[3];
    SQLBindCol(stmt_, 2, SQL_C_SLONG, v, 0, nullptr);
    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(stmt_, Text("SELECT id, v FROM " + t + " ORDER BY id"), SQL_NTS))
        << row << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0)) << row;
    {
      qmr_test::DmSession other;
      ASSERT_TRUE(other.Open(GetParam()));
      other.MustExec("ALTER TABLE " + t + " DROP CONSTRAINT " + t + "_u");
      other.MustExec("INSERT INTO " + t + " VALUES (2, 20)");
    }
    v[1] = 25;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetPos(stmt_, 2, c.op, SQL_LOCK_NO_CHANGE))
        << row << Diag(SQL_HANDLE_STMT, stmt_);
    // 01S04 in its ODBC 3 form.
    const std::string why = Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ("01001", State(SQL_HANDLE_STMT, stmt_)) << row << why;
    EXPECT_NE(std::string::npos, why.find("More than one row")) << row << why;
    SQLLEN count = 0;
    SQLRowCount(stmt_, &count);
    EXPECT_EQ(2, count) << row;
    ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_FORWARD_ONLY, 1));
    SQLFreeStmt(stmt_, SQL_UNBIND);
    EXPECT_EQ(c.left, Column("SELECT CAST(id AS VARCHAR(9)) || ' ' || CAST(v AS VARCHAR(9)) FROM " +
                             t + " ORDER BY id, v"))
        << row;
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& i) { return i.param; }

INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyCursorReadDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         Name);
INSTANTIATE_TEST_SUITE_P(Backend, CursorReadDm, ::testing::ValuesIn(qmr_test::TestDsns()), Name);

}  // namespace
