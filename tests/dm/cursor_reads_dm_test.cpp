// Scrolling cursors where the database fails a row or the table changed,
// and a SELECT without FROM, which runs as a static cursor.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Diag;
using qmr_test::State;
using Tokens = std::vector<std::string>;

SQLCHAR* Text(const std::string& s) { return (SQLCHAR*)s.c_str(); }

class AnyCursorReadDm : public qmr_test::DmTest {
 protected:
  void TearDown() override {
    for (const std::string& t : made_) Exec("DROP TABLE " + t);
    qmr_test::DmTest::TearDown();
  }
  std::string Table(const char* stem, const std::string& cols, const Tokens& rows) {
    const std::string t = stem + qmr_test::Lower(GetParam());
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (" + cols + ")");
    for (const std::string& r : rows) MustExec("INSERT INTO " + t + " VALUES (" + r + ")");
    made_.push_back(t);
    return t;
  }
  void Fresh(SQLULEN type, SQLULEN rowset, SQLULEN concurrency = SQL_CONCUR_READ_ONLY) {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_));
    SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)type, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, (SQLPOINTER)concurrency, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, statuses_, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    SQLBindCol(stmt_, 1, SQL_C_SLONG, ids_, 0, nullptr);
  }
  // Fetches until SQL_NO_DATA ("end"; `most` fetches at most) as tokens:
  // each row's id, or "!" and the SQLSTATE of the record naming it; "rc"
  // and the records where the return code is not what the statuses say.
  Tokens Read(SQLSMALLINT orientation, int most = 12) {
    Tokens out;
    for (int n = 0; n < most && (out.empty() || out.back() != "end"); ++n) {
      fetched_ = 0;
      const SQLRETURN rc = SQLFetchScroll(stmt_, orientation, 0);
      if (rc == SQL_NO_DATA) out.push_back("end");
      if (rc == SQL_NO_DATA) continue;
      std::map<SQLLEN, std::string> named;
      SQLCHAR s[6];
      for (SQLSMALLINT k = 1;
           SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, k, s, 0, 0, 0, 0)); ++k) {
        SQLLEN row = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt_, k, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
        named[row] = reinterpret_cast<char*>(s);
      }
      SQLULEN errors = 0;
      for (SQLULEN r = 0; r < fetched_; ++r) {
        const bool failed = statuses_[r] == SQL_ROW_ERROR;
        errors += failed ? 1 : 0;
        out.push_back(failed ? "!" + named[SQLLEN(r) + 1] : std::to_string(ids_[r]));
      }
      const SQLRETURN want = errors == 0 ? SQL_SUCCESS : errors < fetched_ ? 1 : SQL_ERROR;
      if (rc != want || fetched_ == 0) out.push_back("rc " + Diag(SQL_HANDLE_STMT, stmt_));
    }
    return out;
  }
  Tokens Rows(const std::string& sql) {  // the first column, read on another connection
    qmr_test::DmSession other;
    Tokens out;
    if (other.Open(GetParam()) && SQL_SUCCEEDED(other.Exec(sql)))
      for (const qmr_test::Row& r : qmr_test::FetchRows(other.stmt_)) out.push_back(r[0].text);
    return out;
  }
  void Commits(SQLULEN mode) { SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)mode, 0); }

  Tokens made_;
  SQLINTEGER ids_[10] = {};
  SQLUSMALLINT statuses_[10] = {};
  SQLULEN fetched_ = 0;
};

// a 2's WHERE fails (a division by zero, text that is no number), a 3's is
// false: at rowsets 1 and 10 a dynamic cursor reads to each end with a 2 as
// SQL_ROW_ERROR carrying the SQLSTATE a forward-only read gives. Over a
// join no row can be named: a failing fetch is followed by the end.
TEST_P(AnyCursorReadDm, DynamicCursorPassesARowItsWhereFails) {
  const std::string t =
      Table("rdw_", "a INTEGER NOT NULL PRIMARY KEY, b INTEGER, c VARCHAR(9)",
            {"1, 10, '1'", "2, 11, 'x'", "3, 12, '3'", "4, 10, '4'", "5, 9, '5'"});
  const std::string u = Table("rdj_", "a INTEGER NOT NULL PRIMARY KEY", {"1", "2", "4"});
  const qmr_test::Db db = qmr_test::DbOf(GetParam());  // these two read 'x' as a number
  for (const std::string where : {"10 / (b - 11) < 0", "c <> 3"}) {
    if (where == "c <> 3" && db != qmr_test::Db::Hsql && db != qmr_test::Db::H2) continue;
    const std::string sql = "SELECT a FROM " + t + " WHERE " + where;
    for (SQLRETURN rc = Exec(sql); rc == SQL_SUCCESS;) rc = SQLFetch(stmt_);
    const std::string bad = "!" + State(SQL_HANDLE_STMT, stmt_);
    for (const SQLULEN rowset : {1, 10}) {
      const std::string row = where + ", rowset " + std::to_string(rowset);
      ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_DYNAMIC, rowset));
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt_, Text(sql), SQL_NTS))) << row;
      const Tokens forward = {"1", bad, "4", "5", "end"};
      EXPECT_EQ(forward, Read(SQL_FETCH_NEXT)) << row;
      const Tokens back = rowset == 1 ? Tokens{"5", "4", bad, "1", "end"} : forward;
      EXPECT_EQ(back, Read(SQL_FETCH_PRIOR)) << row;
      EXPECT_EQ(Tokens(forward.begin(), forward.begin() + std::min<SQLULEN>(rowset, 4)),
                Read(SQL_FETCH_FIRST, 1))
          << row;
    }
  }
  const std::string join = " x, " + u + " y WHERE x.a = y.a AND 10 / (x.b - 11) < 0";
  for (const SQLULEN rowset : {1, 10}) {
    ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_DYNAMIC, rowset));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt_, Text("SELECT x.a FROM " + t + join), SQL_NTS)));
    const Tokens got = Read(SQL_FETCH_NEXT);
    EXPECT_EQ("end", got.back()) << "join, rowset " << rowset;
    for (size_t i = 0; i + 1 < got.size(); ++i)
      EXPECT_TRUE(got[i] == "1" || got[i].rfind("rc ", 0) == 0) << got[i] << ", rowset " << rowset;
  }
}

// Keyset-driven and dynamic cursors asked for a SELECT without FROM: a
// static one, said with 01S02, that reads what a forward-only read does
// (on PostgreSQL and H2: HSQLDB and Derby take neither).
TEST_P(AnyCursorReadDm, SelectWithoutFromRunsStatic) {
  for (const std::string sql : {"SELECT 1+1", "SELECT current_date"}) {
    const Tokens want = Rows(sql);
    for (const SQLULEN type : {SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
      if (want.empty()) continue;
      ASSERT_NO_FATAL_FAILURE(Fresh(type, 1));
      SQLFreeStmt(stmt_, SQL_UNBIND);
      EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLPrepare(stmt_, Text(sql), SQL_NTS)) << sql << type;
      EXPECT_EQ("01S02", State(SQL_HANDLE_STMT, stmt_)) << sql << type;
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt_))) << sql << Diag(SQL_HANDLE_STMT, stmt_);
      const std::vector<qmr_test::Row> got = qmr_test::FetchRows(stmt_);
      EXPECT_TRUE(got.size() == 1 && got[0][0].text == want[0]) << sql << type;
    }
  }
}

// The same on HSQLDB and PostgreSQL alone.
class CursorReadDm : public AnyCursorReadDm {};

// A lock cursor reaching a row another transaction holds: every status and
// the count written, the held row SQL_ROW_ERROR with the database's record
// (55P03 past lock_timeout, 40P01 when the other waits for this one's row
// 1 meanwhile), those after it 25P02 (the transaction is aborted).
TEST_P(CursorReadDm, ALockCursorTellsWhyARowIsNotLocked) {
  if (!qmr_test::OnPostgres()) GTEST_SKIP() << "needs PostgreSQL's lock_timeout";
  const std::string t = Table("lkr_", "id INTEGER NOT NULL PRIMARY KEY, v INTEGER",
                              {"1, 1", "2, 2", "3, 3", "4, 4", "5, 5", "6, 6"});
  qmr_test::DmSession other;
  ASSERT_TRUE(other.Open(GetParam()));
  SQLSetConnectAttr(other.dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  for (const SQLULEN type : {SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
    for (const bool deadlock : {false, true}) {
      const std::string state = deadlock ? "40P01" : "55P03";
      Commits(SQL_AUTOCOMMIT_OFF);
      other.MustExec("UPDATE " + t + " SET v = v WHERE id = 3");
      MustExec(std::string("SET lock_timeout = ") + (deadlock ? "0" : "700"));
      ASSERT_NO_FATAL_FAILURE(Fresh(type, 5, SQL_CONCUR_LOCK));
      ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt_, Text("SELECT id, v FROM " + t), SQL_NTS));
      std::thread waits([&] {
        if (!deadlock) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Exec("UPDATE " + t + " SET v = v WHERE id = 1");
      });
      const Tokens got = Read(SQL_FETCH_NEXT, 1);
      waits.join();
      EXPECT_EQ((Tokens{"1", "2", "!" + state, "!25P02", "!25P02"}), got) << type;
      EXPECT_EQ(5u, fetched_) << state << type;
      SQLEndTran(SQL_HANDLE_DBC, other.dbc_, SQL_ROLLBACK);
      SQLFreeStmt(stmt_, SQL_CLOSE);
      SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      Commits(SQL_AUTOCOMMIT_ON);
    }
  }
}

// A prepared static cursor run again after another connection moved the
// key from id to v and made the ids equal: under lock a change reaches its
// own row. Under values, the key's unique constraint dropped and row 2
// inserted again after the fetch, a change reaches both and says so (01S04
// in its ODBC 3 form, 01001), SQLRowCount counting them. Under lock, so
// changed before the first execute, whose locks meet both rows: refused.
TEST_P(AnyCursorReadDm, AStaticCursorChangesByTheKeyOfEachExecute) {
  const struct {
    SQLULEN concurrency;
    SQLUSMALLINT op;
    bool early;   // row 2 inserted again before the first execute
    Tokens left;  // the table's v and w afterwards
  } cases[] = {{SQL_CONCUR_LOCK, SQL_DELETE, false, {"10 a", "30 c"}},
               {SQL_CONCUR_LOCK, SQL_UPDATE, false, {"10 a", "20 x", "30 c"}},
               {SQL_CONCUR_LOCK, SQL_DELETE, true, {"10 a", "20 b", "20 b", "30 c"}},
               {SQL_CONCUR_LOCK, SQL_UPDATE, true, {"10 a", "20 b", "20 b", "30 c"}},
               {SQL_CONCUR_VALUES, SQL_DELETE, false, {"10 a", "30 c"}},
               {SQL_CONCUR_VALUES, SQL_UPDATE, false, {"10 a", "20 x", "20 x", "30 c"}}};
  const auto change = [this](const Tokens& sqls) {
    qmr_test::DmSession other;
    ASSERT_TRUE(other.Open(GetParam()));
    for (const std::string& sql : sqls) other.MustExec(sql);
  };
  for (const auto& c : cases) {
    const std::string t = Table("kmv_", "id INTEGER NOT NULL, v INTEGER NOT NULL, w VARCHAR(9)",
                                {"1, 10, 'a'", "2, 20, 'b'", "3, 30, 'c'"});
    MustExec("ALTER TABLE " + t + " ADD CONSTRAINT " + t + "_a UNIQUE (id)");
    const std::string drop = "ALTER TABLE " + t + " DROP CONSTRAINT " + t + "_a";
    const Tokens again = {drop, "INSERT INTO " + t + " VALUES (2, 20, 'b')"};
    const bool lock = c.concurrency == SQL_CONCUR_LOCK;
    Commits(lock ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON);
    ASSERT_NO_FATAL_FAILURE(Fresh(SQL_CURSOR_STATIC, 3, c.concurrency));
    SQLCHAR w[3][10];
    SQLLEN wLen[3];
    SQLBindCol(stmt_, 2, SQL_C_CHAR, w, sizeof w[0], wLen);
    ASSERT_EQ(SQL_SUCCESS,
              SQLPrepare(stmt_, Text("SELECT v, w FROM " + t + " ORDER BY v"), SQL_NTS));
    if (!c.early) {
      ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
      SQLFreeStmt(stmt_, SQL_CLOSE);
    }
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    // Rows locked once fetched hold the table as it is: the key moves before.
    if (c.early) {
      ASSERT_NO_FATAL_FAILURE(change(again));
    } else if (lock) {
      const std::string key = "ALTER TABLE " + t + " ADD CONSTRAINT " + t + "_b PRIMARY KEY (v)";
      ASSERT_NO_FATAL_FAILURE(change({drop, key, "UPDATE " + t + " SET id = 1"}));
    }
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0));
    ASSERT_EQ(20, ids_[1]);
    if (!lock) {
      ASSERT_NO_FATAL_FAILURE(change(again));
    }
    std::memcpy(w[1], "x", 2);
    wLen[1] = SQL_NTS;
    const SQLRETURN rc = SQLSetPos(stmt_, 2, c.op, SQL_LOCK_NO_CHANGE);
    EXPECT_EQ(c.early ? SQL_ERROR
              : lock  ? SQL_SUCCESS
                      : SQL_SUCCESS_WITH_INFO,
              rc)
        << Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(c.early ? "HY000" : lock ? "" : "01001", State(SQL_HANDLE_STMT, stmt_)) << c.op;
    SQLLEN count = -1;
    SQLRowCount(stmt_, &count);
    EXPECT_EQ(c.early ? 0 : lock ? 1 : 2, count) << c.concurrency << c.op << c.early;
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    Commits(SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(c.left,
              Rows("SELECT TRIM(CAST(v AS CHAR(11))) || ' ' || w FROM " + t + " ORDER BY v, w"))
        << c.concurrency << c.op << c.early;
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& i) { return i.param; }

INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyCursorReadDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         Name);
INSTANTIATE_TEST_SUITE_P(Backend, CursorReadDm, ::testing::ValuesIn(qmr_test::TestDsns()), Name);

}  // namespace
