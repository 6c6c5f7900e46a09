// Prepare, execute, fetch and further results of agent statements against
// HSQLDB, with the slots called directly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drv_jdbc/agent_codes.h"
#include "drv_jdbc/j-exec.h"
#include "drv_jdbc/j-sql.h"
#include "exec_env.h"
#include "util/errcodes.h"

using namespace jexec_test;

namespace {

// A result's column count as the agent answers it, describing the result at
// this first ask.
uint16_t Columns(const Stmt& s) {
  // Passes nullptr for the description array, so only the count is asked for.
  uint16_t n = 0;
  EXPECT_EQ(Ops().DRV_NumResultCols(s.h(), &n, nullptr), 0u);
  return n;
}

// Fixture shared by the statement tests: the suite rebuilds two tables, and each test gets a
// connection of its own to the same database, which TearDown disconnects.
class ExecTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const uint32_t c = Connect("exec");
    ASSERT_NE(c, 0u);
    // Every suite of this file starts from the same two tables.
    Exec(c, {"DROP TABLE nums IF EXISTS CASCADE", "DROP TABLE notes IF EXISTS CASCADE",
             "CREATE TABLE nums (n INTEGER, t VARCHAR(10))",
             "INSERT INTO nums VALUES (1, 'one'), (2, NULL), (3, 'three'), (4, 'four'), "
             "(5, NULL), (6, 'six'), (7, 'seven'), (8, 'eight'), (9, 'nine'), (10, 'ten')",
             "CREATE TABLE notes (id INTEGER, body LONGVARCHAR, doc CLOB)",
             "INSERT INTO notes VALUES (1, 'first', 'doc one'), (2, NULL, 'doc two'), "
             "(3, 'third', NULL)"});
    Ops().DRV_Disconnect(c);
  }
  void SetUp() override {
    conn_ = Connect("exec");
    ASSERT_NE(conn_, 0u);
  }
  void TearDown() override {
    if (conn_ != 0) Ops().DRV_Disconnect(conn_);
  }
  // COUNT(*) of a table, read through a statement of its own.
  int32_t Count(const char* table) {
    // Uses a statement of its own so the caller's statement and its result stay as they were; -1
    // means no row came back.
    Stmt s(conn_);
    EXPECT_EQ(s.Run(std::string("SELECT COUNT(*) FROM ") + table), 0u);
    Rows r;
    EXPECT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), 0u);
    return r.set.rows_held == 1 ? std::stoi(r.Text(0, 0)) : -1;
  }
  uint32_t conn_ = 0;
};

TEST_F(ExecTest, FetchesBlocksWithNullIndicators) {
  Stmt s(conn_);
  ASSERT_EQ(s.Run("SELECT n, t FROM nums ORDER BY n"), 0u);
  Rows r;
  // Ten rows in blocks of 4 arrive as 4, 4 and 2; rowCount is the size of the last block, and
  // rowsFetched is the running total.
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 4, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 4u);
  ASSERT_EQ(r.set.cols_used, 2u);
  EXPECT_EQ(s.rec()->rowCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.Int(0, i), static_cast<int32_t>(i + 1));
    EXPECT_FALSE(r.IsNull(0, i));
  }
  EXPECT_EQ(r.Text(1, 0), "one");
  // Row 2 was inserted with t NULL, so its indicator is set.
  EXPECT_TRUE(r.IsNull(1, 1));
  EXPECT_EQ(r.Text(1, 2), "three");
  EXPECT_FALSE(r.IsNull(1, 2));

  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 4, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 4u);
  EXPECT_EQ(r.Int(0, 0), 5);
  EXPECT_TRUE(r.IsNull(1, 0));
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 4, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 2u);  // fewer than asked: the result is exhausted
  EXPECT_EQ(r.Text(1, 1), "ten");
  // A block shorter than the request marks the result exhausted.
  EXPECT_NE(s.rec()->flags & STMT_NO_MORE_ROWS, 0);
  EXPECT_EQ(s.rec()->rowsFetched, 10u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 4, &r.set), 0u);
  // A fetch after the end succeeds with an empty buffer instead of failing.
  EXPECT_EQ(r.set.rows_held, 0u);
  EXPECT_EQ(r.set.cols_used, 0u);
}

TEST_F(ExecTest, ZeroRowsWantedEmptiesTheBuffer) {
  Stmt s(conn_);
  ASSERT_EQ(s.Run("SELECT n FROM nums"), 0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 3, &r.set), 0u);
  ASSERT_EQ(r.set.cols_used, 1u);
  // A fetch of zero rows clears the buffer without reading, so after 3 + 0 + 1 rows the total is
  // 4.
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 0, &r.set), 0u);
  EXPECT_EQ(r.set.cols_used, 0u);
  EXPECT_EQ(r.set.rows_held, 0u);
  // Nothing was read: the next fetch goes on with the fourth row.
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), 0u);
  EXPECT_EQ(s.rec()->rowsFetched, 4u);
}

TEST_F(ExecTest, MaxRowsCutsTheFetch) {
  Stmt s(conn_);
  ASSERT_EQ(s.Run("SELECT n FROM nums ORDER BY n"), 0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 7, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 7u);
  // A limit of 10 with 7 rows fetched: a fetch of 5 delivers 3 (the Java
  // statement was created without a limit, so the cut is the agent's).
  uint32_t limit = 10;
  // The limit applies from the next fetch: 10 minus the 7 already read leaves 3 of the 5 asked
  // for, the last being row 10.
  ASSERT_EQ(Ops().DRV_SetOption(s.h(), OPT_MAX_ROWS, &limit), 0u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 3u);
  EXPECT_EQ(r.Int(0, 2), 10);
  // A limit of 9 is already passed by the 10 rows fetched, so nothing more is delivered.
  limit = 9;
  ASSERT_EQ(Ops().DRV_SetOption(s.h(), OPT_MAX_ROWS, &limit), 0u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 0u);
}

TEST_F(ExecTest, MaxRowsSetBeforePrepare) {
  Stmt s(conn_);
  uint32_t limit = 4;
  // Set before prepare, the limit of 4 gives a block of 3, then 1, then none.
  ASSERT_EQ(Ops().DRV_SetOption(s.h(), OPT_MAX_ROWS, &limit), 0u);
  ASSERT_EQ(s.Run("SELECT n FROM nums ORDER BY n"), 0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 3, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 3u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 3, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 1u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 3, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 0u);
}

// A LONGVARCHAR and a CLOB column each hold the fetch to one row although 50 are asked; on a
// failure the message shows how column 1 was described.
TEST_F(ExecTest, LongColumnsFetchOneRowAtATime) {
  for (const char* sql :
       {"SELECT id, body FROM notes ORDER BY id", "SELECT id, doc FROM notes ORDER BY id"}) {
    SCOPED_TRACE(sql);
    Stmt s(conn_);
    ASSERT_EQ(s.Run(sql), 0u);
    Rows r;
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(Ops().DRV_Fetch(s.h(), 50, &r.set), 0u);
      ASSERT_EQ(r.set.rows_held, 1u)
          << s.rec()->cols[1].sql_type << " " << s.rec()->cols[1].value_type;
      EXPECT_EQ(r.Int(0, 0), i + 1);
      got.push_back(r.IsNull(1, 0) ? "<null>" : r.Long(1, 0));
    }
    ASSERT_EQ(Ops().DRV_Fetch(s.h(), 50, &r.set), 0u);
    EXPECT_EQ(r.set.rows_held, 0u);
    if (std::string(sql).find("body") != std::string::npos) {
      EXPECT_EQ(got, (std::vector<std::string>{"first", "<null>", "third"}));
    } else {
      EXPECT_EQ(got, (std::vector<std::string>{"doc one", "doc two", "<null>"}));
    }
  }
}

TEST_F(ExecTest, UpdateCountsAndStatementKinds) {
  Exec(conn_, {"CREATE TABLE upd (a INTEGER)"});
  Stmt s(conn_);
  ASSERT_EQ(s.Run("INSERT INTO upd VALUES (1), (2), (3)"), 0u);
  EXPECT_EQ(s.rec()->kind, STMT_KIND_DML);
  // The multi-row insert counts 3; the update touches 2 and 3, so 2; the delete matches nothing,
  // so 0.
  EXPECT_EQ(RowCount(s.h()), 3u);
  ASSERT_EQ(s.Run("UPDATE upd SET a = a + 10 WHERE a > 1"), 0u);
  EXPECT_EQ(RowCount(s.h()), 2u);
  ASSERT_EQ(s.Run("DELETE FROM upd WHERE a = 99"), 0u);
  EXPECT_EQ(RowCount(s.h()), 0u);
  // An other-kind text without markers runs through a plain Statement.
  ASSERT_EQ(s.Run("DROP TABLE upd"), 0u);
  // DROP has no result, so there are no columns and a fetch gives an empty buffer instead of a
  // sequence error.
  EXPECT_EQ(s.rec()->kind, STMT_KIND_OTHER);
  EXPECT_EQ(s.rec()->colCount, 0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 0u);
}

TEST_F(ExecTest, ExecutingAgainRunsAgain) {
  Exec(conn_, {"CREATE TABLE again (a INTEGER)"});
  Stmt s(conn_);
  // Prepared once and run three times, the insert adds three rows.
  ASSERT_EQ(s.Prepare("INSERT INTO again VALUES (7)"), 0u);
  ASSERT_EQ(s.Execute(), 0u);
  ASSERT_EQ(s.Execute(), 0u);
  ASSERT_EQ(s.Execute(), 0u);
  EXPECT_EQ(Count("again"), 3);
}

// VALUES reads as a SELECT does: it is a query, described when first asked.
TEST_F(ExecTest, ValuesIsAQuery) {
  Stmt s(conn_);
  ASSERT_EQ(s.Prepare("VALUES (1, 'x'), (2, 'y')"), 0u);
  EXPECT_EQ(s.rec()->kind, STMT_KIND_SELECT);
  ASSERT_EQ(s.Execute(), 0u) << ::testing::PrintToString(Errors(s.h()));
  // The column count is described when first asked, after the execute.
  EXPECT_EQ(Columns(s), 2u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  EXPECT_EQ(s.rec()->colCount, 2u);
  ASSERT_EQ(r.set.rows_held, 2u);
  EXPECT_EQ(r.Int(0, 1), 2);
}

TEST_F(ExecTest, ReadOnlyConnectionRefusesAllButSelect) {
  uint32_t on = 1;
  // Turns read-only on for the connection already open.
  ASSERT_EQ(Ops().DRV_SetOption(conn_, OPT_ACCESS_MODE, &on), 0u);
  Stmt s(conn_);
  // Anything other than a query is refused at prepare with EXEC_READ_ONLY before a Java statement
  // exists, so the statement stays unprepared and execute is a sequence error.
  EXPECT_EQ(s.Prepare("INSERT INTO nums VALUES (11, 'eleven')"), EXEC_READ_ONLY);
  EXPECT_EQ(s.rec()->statement, nullptr);  // refused before any Java statement
  EXPECT_EQ(s.rec()->flags & STMT_PREPARED, 0);
  EXPECT_EQ(s.Execute(), ERR_FUNCTION_SEQUENCE);
  EXPECT_EQ(s.Prepare("CREATE TABLE ro (a INTEGER)"), EXEC_READ_ONLY);
  EXPECT_EQ(s.Run("SELECT n FROM nums"), 0u);
  on = 0;
  ASSERT_EQ(Ops().DRV_SetOption(conn_, OPT_ACCESS_MODE, &on), 0u);
  // Read-only is off again; the count of 10 shows the refused insert never ran.
  EXPECT_EQ(Count("nums"), 10);
}

TEST_F(ExecTest, ReadOnlyAtConnect) {
  // The second argument opens the connection read-only from the start.
  const uint32_t ro = Connect("exec", 1);
  ASSERT_NE(ro, 0u);
  {
    Stmt s(ro);
    EXPECT_EQ(s.Prepare("DELETE FROM nums"), EXEC_READ_ONLY);
    // A SELECT inside parentheses still runs as a query.
    EXPECT_EQ(s.Run("(SELECT n FROM nums)"), 0u);
  }
  Ops().DRV_Disconnect(ro);
}

TEST_F(ExecTest, SequenceAndHandleErrors) {
  Stmt s(conn_);
  // Before any prepare, execute and fetch are sequence errors, and there are no more results.
  EXPECT_EQ(s.Execute(), ERR_FUNCTION_SEQUENCE);
  Rows r;
  EXPECT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), ERR_FUNCTION_SEQUENCE);
  EXPECT_EQ(Ops().DRV_MoreResults(s.h()), EXEC_NO_MORE_RESULTS);
  EXPECT_EQ(Ops().DRV_Prepare(s.h(), nullptr), ERR_INVALID_ARGUMENT);
  EXPECT_EQ(Ops().DRV_Fetch(s.h(), 1, nullptr), ERR_INVALID_ARGUMENT);
  // Three kinds of bad handle: 0, a connection handle where a statement is wanted, and a number
  // one past the statement's.
  for (uint32_t bad : {0u, conn_, s.h() + 1}) {
    EXPECT_EQ(Ops().DRV_Prepare(bad, "SELECT 1"), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_Execute(bad), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_Fetch(bad, 1, &r.set), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_MoreResults(bad), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_Cancel(bad), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_UnusedStmtOp(bad), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_SetParams(bad, nullptr), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_BindCols(bad, 0, nullptr), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Ops().DRV_PrepareExecute(bad, "SELECT 1", nullptr, 0, nullptr), ERR_INVALID_ARGUMENT);
  }
  // Cancel on an idle statement succeeds, the unused slot answers ERR_NOT_CAPABLE, and nopOp
  // returns 0 whatever handle it gets.
  EXPECT_EQ(Ops().DRV_Cancel(s.h()), 0u);
  EXPECT_EQ(Ops().DRV_UnusedStmtOp(s.h()), ERR_NOT_CAPABLE);
  EXPECT_EQ(nopOp(12345), 0u);
}

TEST_F(ExecTest, JavaFailuresArePostedOnTheStatement) {
  Stmt s(conn_);
  const uint32_t rc = s.Prepare("SELECT * FROM no_such_table");
  EXPECT_NE(rc, 0u);
  const auto errors = Errors(s.h());
  ASSERT_FALSE(errors.empty());
  // The Java error is posted on the statement; HSQLDB folds the unquoted table name to upper case.
  EXPECT_NE(errors[0].find("NO_SUCH_TABLE"), std::string::npos) << errors[0];
  EXPECT_EQ(s.rec()->flags & STMT_PREPARED, 0);
  // The statement is usable again.
  EXPECT_EQ(s.Run("SELECT n FROM nums"), 0u);
}

TEST_F(ExecTest, EscapeClausesAtPrepare) {
  Stmt s(conn_);
  // An escape with no closing brace is refused at prepare with ERR_SYNTAX_OR_ACCESS, and the
  // statement is left unprepared.
  EXPECT_EQ(s.Prepare("SELECT {fn ucase(t) FROM nums"), ERR_SYNTAX_OR_ACCESS);
  EXPECT_EQ(s.rec()->flags & STMT_PREPARED, 0);
  EXPECT_EQ(s.Execute(), ERR_FUNCTION_SEQUENCE);
  // The JDBC driver translates the escape it is given.
  ASSERT_EQ(s.Run("SELECT {fn ucase(t)} FROM nums WHERE n = 1"), 0u)
      << ::testing::PrintToString(Errors(s.h()));
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 1u);
  EXPECT_EQ(r.Text(0, 0), "ONE");
  // A literal that looks like an escape reaches the database as it is.
  ASSERT_EQ(s.Run("SELECT '{fn null()}' FROM nums WHERE n = 1"), 0u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), 0u);
  EXPECT_EQ(r.Text(0, 0), "{fn null()}");
  // A comment with an apostrophe does not swallow the rest of the text.
  ASSERT_EQ(s.Run("SELECT n -- it's the number\nFROM nums WHERE n = 2"), 0u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 1u);
  EXPECT_EQ(r.Int(0, 0), 2);
}

TEST_F(ExecTest, PrepareExecuteInOneCall) {
  Stmt s(conn_);
  // Prepares and runs in one call; n > 8 gives rows 9 and 10.
  ASSERT_EQ(Ops().DRV_PrepareExecute(s.h(), "SELECT n FROM nums WHERE n > 8", nullptr, 0, nullptr),
            0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 2u);
  // Without a text the prepared statement runs again.
  ASSERT_EQ(Ops().DRV_PrepareExecute(s.h(), nullptr, nullptr, 0, nullptr), 0u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 2u);
  const JdbcColBind binds[2] = {{4, 0, 10, 0, 1}, {12, 0, 20, 0, 4}};
  ASSERT_EQ(Ops().DRV_BindCols(s.h(), 2, binds), 0u);
  ASSERT_EQ(s.rec()->bindCount, 2u);
  EXPECT_EQ(s.rec()->binds[1].direction, 4);
  // The statement keeps its own copy of the bindings, not the caller's array.
  EXPECT_NE(s.rec()->binds, binds);
  // A count of 0 with no array removes all bindings.
  ASSERT_EQ(Ops().DRV_BindCols(s.h(), 0, nullptr), 0u);
  EXPECT_EQ(s.rec()->binds, nullptr);
  EXPECT_EQ(s.rec()->bindCount, 0u);
}

TEST_F(ExecTest, MoreResultsOfAProcedureWithTwoResultSets) {
  // The procedure returns two result sets: n of 1 and 2 in one column, then t and n of rows 9 and
  // 10 in two columns.
  Exec(conn_, {"CREATE PROCEDURE two_sets() READS SQL DATA DYNAMIC RESULT SETS 2 "
               "BEGIN ATOMIC "
               "DECLARE c1 CURSOR WITH RETURN FOR SELECT n FROM nums WHERE n < 3 ORDER BY n; "
               "DECLARE c2 CURSOR WITH RETURN FOR SELECT t, n FROM nums WHERE n > 8 ORDER BY n; "
               "OPEN c1; OPEN c2; END"});
  Stmt s(conn_);
  ASSERT_EQ(s.Run("CALL two_sets()"), 0u) << ::testing::PrintToString(Errors(s.h()));
  std::vector<uint16_t> shapes;
  std::vector<uint32_t> rowCounts;
  uint32_t rc = 0;
  int guard = 0;
  // Fetches each result that has a result set and records its column and row counts; the guard
  // stops the loop after 10 passes if MoreResults kept answering 0.
  do {
    if (s.rec()->resultSet != nullptr) {
      Rows r;
      ASSERT_EQ(Ops().DRV_Fetch(s.h(), 10, &r.set), 0u);
      shapes.push_back(s.rec()->colCount);
      rowCounts.push_back(r.set.rows_held);
    }
    rc = Ops().DRV_MoreResults(s.h());
  } while (rc == 0 && ++guard < 10);
  EXPECT_EQ(rc, EXEC_NO_MORE_RESULTS);
  EXPECT_EQ(shapes, (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(rowCounts, (std::vector<uint32_t>{2, 2}));
  EXPECT_NE(s.rec()->flags & STMT_NO_MORE_ROWS, 0);
}

TEST_F(ExecTest, MoreResultsAfterASelect) {
  Stmt s(conn_);
  ASSERT_EQ(s.Run("SELECT n FROM nums"), 0u);
  // Asking for more results after a plain SELECT finds none and leaves the result closed, so the
  // fetch below gets no rows without an error.
  EXPECT_EQ(Ops().DRV_MoreResults(s.h()), EXEC_NO_MORE_RESULTS);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 0u);
  ASSERT_EQ(Ops().DRV_CloseCursor(s.h()), 0u);
  // After CloseCursor there are still no further results.
  EXPECT_EQ(Ops().DRV_MoreResults(s.h()), EXEC_NO_MORE_RESULTS);
}

// A prepared SELECT describes itself before it runs, and runs at execute: a
// row inserted in between counts, and nothing is fetched before. A JDBC driver
// without metadata before execution (the connection's describe-at-prepare
// flag cleared) gets the description from a run whose rows are dropped.
TEST_F(ExecTest, PreparedSelectRunsAtExecuteNotAtPrepare) {
  Exec(conn_, {"CREATE TABLE early (a INTEGER)"});
  int rows = 0;
  // With the flag at 1 the description is read from the prepared statement; at 0 it comes from a
  // run whose rows are thrown away; either way nothing is left to fetch.
  for (uint32_t describeAtPrepare : {1u, 0u}) {
    SCOPED_TRACE(describeAtPrepare);
    Stmt s(conn_);
    s.rec()->conn->describeAtPrepare = describeAtPrepare;
    ASSERT_EQ(s.Prepare("SELECT COUNT(*) FROM early"), 0u);
    uint16_t count = 0;
    JdbcColDesc* cols = nullptr;
    ASSERT_EQ(Ops().DRV_NumResultCols(s.h(), &count, &cols), 0u);
    ColDescFree(cols, count);
    EXPECT_EQ(count, 1u);
    // Describing did not leave a result set behind, so fetching before execute is a sequence
    // error.
    EXPECT_EQ(s.rec()->resultSet, nullptr);
    Rows r;
    EXPECT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), ERR_FUNCTION_SEQUENCE);
    for (int round = 0; round < 2; ++round) {
      Exec(conn_, {"INSERT INTO early VALUES (2)"});
      ++rows;
      ASSERT_EQ(s.Execute(), 0u);
      ASSERT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), 0u) << ::testing::PrintToString(Errors(s.h()));
      ASSERT_EQ(r.set.rows_held, 1u);
      // The rows are not cleared between passes, so the counts read are 1 and 2 with the flag at
      // 1, then 3 and 4 with it at 0.
      EXPECT_EQ(r.Text(0, 0), std::to_string(rows));
    }
  }
}

TEST_F(ExecTest, PreparingAgainReplacesEverything) {
  Stmt s(conn_);
  ASSERT_EQ(s.Run("SELECT n, t FROM nums"), 0u);
  EXPECT_EQ(Columns(s), 2u);
  // Preparing again drops the old result and its columns, so a fetch before the new execute is a
  // sequence error.
  ASSERT_EQ(s.Prepare("CREATE TABLE replaced (a INTEGER)"), 0u);
  EXPECT_EQ(s.rec()->colCount, 0u);
  EXPECT_EQ(s.rec()->resultSet, nullptr);
  Rows r;
  EXPECT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), ERR_FUNCTION_SEQUENCE);
  ASSERT_EQ(s.Execute(), 0u);
  EXPECT_EQ(Count("replaced"), 0);
}

}  // namespace

namespace {

// The fields the catalog functions set on a statement before its fetches.
class CatalogFetchTest : public ExecTest {
 protected:
  // Records each block's size and returns 0 only when rowCount equals rows_held; any other value
  // would make the fetch fail, and the fetches assert 0.
  static uint32_t Hook(JdbcStmt* s, COLSET* set) {
    hookCalls_.push_back(set->rows_held);
    return s->rowCount == set->rows_held ? 0u : 15u;
  }
  static std::vector<uint32_t> hookCalls_;
};
// The static hook list is defined outside the class.
std::vector<uint32_t> CatalogFetchTest::hookCalls_;

TEST_F(CatalogFetchTest, TypeInformationKeepsTheRequestedType) {
  Stmt s(conn_);
  ASSERT_EQ(s.Run("VALUES ('a', 91), ('b', 4), ('c', 9), ('d', 93)"), 0u);
  // With catalogKind 1 and type 9 asked for, rows with 9 or 91 in the second column are kept (the
  // date codes the describe test shows for ODBC 2 and 3), so 'a' and 'c' remain.
  s.rec()->catalogKind = 1;
  s.rec()->requestedType = 9;
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 10, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 2u);
  EXPECT_EQ(r.Text(0, 0), "a");
  EXPECT_EQ(r.Text(0, 1), "c");
}

TEST_F(CatalogFetchTest, RowHookSeesEachBlockThatDeliveredRows) {
  hookCalls_.clear();
  Stmt s(conn_);
  ASSERT_EQ(s.Run("SELECT n FROM nums ORDER BY n"), 0u);
  s.rec()->rowHook = &Hook;
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 6, &r.set), 0u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 6, &r.set), 0u);
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 6, &r.set), 0u);
  // Ten rows in blocks of 6 give 6 and then 4; the third fetch delivers none and does not call the
  // hook.
  EXPECT_EQ(hookCalls_, (std::vector<uint32_t>{6, 4}));
}

TEST_F(CatalogFetchTest, SingleTargetAndColumnLimit) {
  Stmt s(conn_);
  ASSERT_EQ(s.Run("SELECT n, t FROM nums ORDER BY n"), 0u);
  // A limit of one column leaves the second column of every row NULL.
  s.rec()->fetchColLimit = 1;
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 2, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 2u);
  EXPECT_EQ(r.Int(0, 1), 2);
  EXPECT_TRUE(r.IsNull(1, 0));
  // JDBC column 1 into buffer column 1 (its element is text: the number as
  // text lands there).
  s.rec()->fetchColLimit = -1;
  s.rec()->singleTarget = 1;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 1u);
  // Rows 1 and 2 are already fetched, so the value written as text is "3".
  EXPECT_EQ(r.Text(1, 0), "3");
  EXPECT_TRUE(r.IsNull(0, 0));
  // A target at or beyond the buffer's column count is refused.
  for (int32_t bad : {2, 7}) {
    s.rec()->singleTarget = bad;
    // The buffer has two columns, so target 2 or beyond is refused with ERR_GENERAL.
    EXPECT_EQ(Ops().DRV_Fetch(s.h(), 1, &r.set), ERR_GENERAL) << bad;
  }
}

}  // namespace

namespace {

// The row-buffer forms the describe does not choose itself but a layer in
// front of the agent may ask for by changing a column's description.
class BufferFormTest : public ExecTest {
 protected:
  // Fetches "three" and "eight" with column 0 in the given form.
  void FetchAs(uint32_t code, uint32_t elemLen, Rows* r) {
    stmt_ = std::make_unique<Stmt>(conn_);
    ASSERT_EQ(stmt_->Run("SELECT t FROM nums WHERE n IN (3, 8) ORDER BY n"), 0u);
    ASSERT_EQ(Columns(*stmt_), 1u);
    stmt_->rec()->cols[0].value_type = code;
    stmt_->rec()->cols[0].elem_len = elemLen;
    ASSERT_EQ(Ops().DRV_Fetch(stmt_->h(), 5, &r->set), 0u);
    ASSERT_EQ(r->set.rows_held, 2u);
  }
  std::unique_ptr<Stmt> stmt_;
};

TEST_F(BufferFormTest, FixedWidthTextIsCutWithoutTerminator) {
  Rows r;
  FetchAs(COLSET_VT_CHAR, 4, &r);
  // Fixed-width text uses exactly elem_len bytes with no terminator.
  ASSERT_EQ(r.set.cols[0].elem_size, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.Elem(0, 0)), 4), "thre");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.Elem(0, 1)), 4), "eigh");
}

TEST_F(BufferFormTest, LengthPrefixedText) {
  Rows r;
  FetchAs(COLSET_VT_CHAR32, 4, &r);
  // 4 bytes of length prefix plus 4 bytes of text make 8.
  ASSERT_EQ(r.set.cols[0].elem_size, 8u);
  EXPECT_EQ(r.Prefixed(0, 0), "thre");
  EXPECT_EQ(r.Prefixed(0, 1), "eigh");
  // The prefix keeps the whole length of a value the element cut.
  for (uint32_t row : {0u, 1u}) {
    uint32_t whole = 0;
    std::memcpy(&whole, r.Elem(0, row), sizeof whole);
    EXPECT_EQ(whole, 5u) << row;
  }
}

TEST_F(BufferFormTest, WideFixedAndPrefixed) {
  Rows fixed;
  FetchAs(COLSET_VT_WCHAR, 3, &fixed);
  // Three UTF-16 units of 2 bytes each make 6 bytes, with no terminator.
  ASSERT_EQ(fixed.set.cols[0].elem_size, 6u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(fixed.Elem(0, 1)), 3), u"eig");
  Rows prefixed;
  FetchAs(COLSET_VT_WCHAR32, 3, &prefixed);
  ASSERT_EQ(prefixed.set.cols[0].elem_size, 12u);
  uint32_t len = 0;
  std::memcpy(&len, prefixed.Elem(0, 0), 4);
  // The whole length; the element, rounded up to 12 bytes, keeps (12 - 4) / 2 characters.
  ASSERT_EQ(len, 5u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(prefixed.Elem(0, 0) + 4), 4), u"thre");
}

TEST_F(BufferFormTest, WideTerminatedLeavesRoomForItsNul) {
  Rows r;
  FetchAs(COLSET_VT_WNTS, 2, &r);
  // 2 * 2 + 2 bytes: three units, the last one the NUL's.
  ASSERT_EQ(r.set.cols[0].elem_size, 6u);
  // Two characters fill the units ahead of the NUL.
  EXPECT_EQ(r.Wide(0, 0), u"th");
  EXPECT_EQ(r.Wide(0, 1), u"ei");
}

TEST_F(BufferFormTest, FormsNeverFetchedEndTheFetch) {
  for (uint32_t code : {6u, 7u, 8u, 18u, 19u, 21u, 22u}) {
    Stmt s(conn_);
    ASSERT_EQ(s.Run("SELECT t FROM nums"), 0u);
    ASSERT_EQ(Columns(s), 1u);
    s.rec()->cols[0].value_type = code;
    s.rec()->cols[0].elem_len = 4;
    Rows r;
    // None of these codes is filled by a fetch, so using one ends the fetch with ERR_GENERAL.
    EXPECT_EQ(Ops().DRV_Fetch(s.h(), 5, &r.set), ERR_GENERAL) << code;
  }
}

}  // namespace

namespace {

TEST_F(ExecTest, LargeBlockOfTextAndNumbers) {
  Stmt s(conn_);
  // 1000 rows of text, decimal and timestamp columns in one block: every
  // value read leaves no Java reference behind.
  ASSERT_EQ(s.Run("SELECT CAST(a.n * 100 + b.n AS VARCHAR(10)), CAST(a.n AS DECIMAL(5,1)), "
                  "TIMESTAMP '2020-01-01 00:00:00' FROM nums a, nums b, nums c"),
            0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(s.h(), 1000, &r.set), 0u) << ::testing::PrintToString(Errors(s.h()));
  ASSERT_EQ(r.set.rows_held, 1000u);
  for (uint32_t i = 0; i < 1000; ++i) {
    ASSERT_FALSE(r.Text(0, i).empty()) << i;
    // The DECIMAL(5,1) text always has a point, for example "3.0".
    ASSERT_NE(r.Text(1, i).find('.'), std::string::npos) << i;
  }
}

}  // namespace
