// Preparing and executing: what reaches the agent, the statement's state
// afterwards, and the refusals.
#include <sql.h>
#include <sqlext.h>

#include "driver/coldesc.h"
#include "drv_jdbc/agent_codes.h"
#include "stmt/stmt_fixture.h"

namespace qmrtest {
namespace {

using PrepareExec = StmtTest;

// SampleColumns becomes the agent's result description. The test expects the text to be prepared
// once and the statement left in kStmtPrepared, marked as a select, with 14 result columns.
TEST_F(PrepareExec, ExecDirectPreparesExecutesAndLeavesAResult) {
  scriptData.cols = SampleColumns();
  SQLHSTMT h = Alloc();
  ASSERT_EQ(SQL_SUCCESS, Direct(h, "SELECT * FROM T"));
  ASSERT_EQ(1u, scriptData.prepared.size());
  EXPECT_EQ("SELECT * FROM T", scriptData.prepared[0]);
  EXPECT_EQ(1, fake.CallCount(13));
  StmtHandle* s = Stmt(h);
  EXPECT_EQ(kStmtPrepared, s->state);
  // Only the two low flag bits are compared, so other flags do not affect the check.
  EXPECT_EQ(kStmtFlagPrepared | kStmtFlagCursorOpen, s->flags & 0x3);
  EXPECT_EQ(1u, s->isSelect);
  SQLSMALLINT n = -1;
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(h, &n));
  EXPECT_EQ(14, n);
}

TEST_F(PrepareExec, CountedTextIsCutAndEmptyTextReachesTheAgent) {
  SQLHSTMT h = Alloc();
  SQLCHAR sql[] = "DELETE FROM T WHERE 1=0 garbage";
  // Length 23 keeps "DELETE FROM T WHERE 1=0" and drops " garbage". Length 0 then sends an empty
  // text, which the agent still receives.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(h, sql, 23));
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(h, sql, 0));
  ASSERT_EQ(2u, scriptData.prepared.size());
  EXPECT_EQ("DELETE FROM T WHERE 1=0", scriptData.prepared[0]);
  EXPECT_EQ("", scriptData.prepared[1]);
}

TEST_F(PrepareExec, NullTextAndBadLengthsAreRefused) {
  SQLHSTMT h = Alloc();
  // A null text is refused with HY090 even when the length is SQL_NTS.
  EXPECT_EQ(SQL_ERROR, SQLPrepare(h, nullptr, SQL_NTS));
  EXPECT_EQ("HY090", State(SQL_HANDLE_STMT, h));
  SQLCHAR sql[] = "select 1";
  // A negative length other than SQL_NTS is also refused with HY090, and neither text reaches the
  // agent.
  EXPECT_EQ(SQL_ERROR, SQLExecDirect(h, sql, -5));
  EXPECT_EQ("HY090", State(SQL_HANDLE_STMT, h));
  EXPECT_TRUE(scriptData.prepared.empty());
}

TEST_F(PrepareExec, SelectIsRecognisedByItsFirstFiveLetters) {
  SQLHSTMT h = Alloc();
  // Each text is paired with the isSelect it must give. The first five letters are compared
  // without regard to case, so a leading space or a four-letter text gives 0.
  const struct {
    const char* text;
    uint32_t select;
  } cases[] = {{"SELECT 1", 1},
               {"sElEcT 1", 1},
               {" select 1", 0},
               {"selec", 1},
               {"selection", 1},
               {"sele", 0},
               {"insert into t values (1)", 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(SQL_SUCCESS, Prepare(h, c.text)) << c.text;
    EXPECT_EQ(c.select, Stmt(h)->isSelect) << c.text;
  }
}

TEST_F(PrepareExec, AgentRefusalLeavesTheStatementUnprepared) {
  SQLHSTMT h = Alloc();
  ASSERT_EQ(SQL_SUCCESS, Prepare(h, "select 1 from t"));
  // A second preparation that the agent refuses: the earlier one is gone,
  // so SQLExecute cannot run it.
  fake.PushResult(11, 15);
  fake.PostError(Stmt(h)->agentStmt, {"Table not found", "42S02", 5501, false});
  // The refusal drops the earlier preparation: the state goes back to kStmtAllocated, and
  // SQLExecute and SQLNumResultCols then fail with HY010.
  EXPECT_EQ(SQL_ERROR, Prepare(h, "select x from nowhere"));
  EXPECT_EQ("42S02", State(SQL_HANDLE_STMT, h));
  EXPECT_EQ(kStmtAllocated, Stmt(h)->state);
  EXPECT_EQ(SQL_ERROR, SQLExecute(h));
  EXPECT_EQ("HY010", State(SQL_HANDLE_STMT, h));
  SQLSMALLINT n = 0;
  EXPECT_EQ(SQL_ERROR, SQLNumResultCols(h, &n));
  EXPECT_EQ("HY010", State(SQL_HANDLE_STMT, h));
}

TEST_F(PrepareExec, FailedParameterDescriptionClosesTheAgentCursor) {
  SQLHSTMT h = Alloc();
  fake.PushResult(16, 15);
  // The test expects HY000, one call counted under 20 by the fake, and the statement back in
  // kStmtAllocated.
  EXPECT_EQ(SQL_ERROR, Prepare(h, "select 1"));
  EXPECT_EQ("HY000", State(SQL_HANDLE_STMT, h));
  EXPECT_EQ(1, fake.CallCount(20));
  EXPECT_EQ(kStmtAllocated, Stmt(h)->state);
}

TEST_F(PrepareExec, ParameterKindsAreCountedUntilAnUnknownMode) {
  // Modes "" (input), "*O" (output) and "*B" (input/output) across four markers give counts of 1,
  // 2 and 1.
  scriptData.params = {
      Col("", SQL_INTEGER, 10, 0, 1, 5, 4, 11), Col("*O", SQL_INTEGER, 10, 0, 1, 5, 4, 11),
      Col("*B", SQL_INTEGER, 10, 0, 1, 5, 4, 11), Col("*O", SQL_INTEGER, 10, 0, 1, 5, 4, 11)};
  SQLHSTMT h = Alloc();
  ASSERT_EQ(SQL_SUCCESS, Prepare(h, "{call p(?,?,?,?)}"));
  StmtHandle* s = Stmt(h);
  EXPECT_EQ(4, s->paramCount);
  EXPECT_EQ(1, s->inParams);
  EXPECT_EQ(2, s->outParams);
  EXPECT_EQ(1, s->inOutParams);
  EXPECT_EQ(0u, s->paramRecount);

  // An unknown mode "*U" stops the count: the "*O" before it is counted, the "*B" after it is not,
  // and paramRecount becomes 1.
  scriptData.params = {Col("*O", 4, 10, 0, 1, 5, 4, 11), Col("*U", 4, 10, 0, 1, 5, 4, 11),
                       Col("*B", 4, 10, 0, 1, 5, 4, 11)};
  ASSERT_EQ(SQL_SUCCESS, Prepare(h, "{call q(?,?,?)}"));
  EXPECT_EQ(1, s->outParams);
  EXPECT_EQ(0, s->inOutParams);
  EXPECT_EQ(1u, s->paramRecount);
}

TEST_F(PrepareExec, InputMarkersWithoutValuesAreWrongNumberOfParameters) {
  // One input marker with no bound value: execution is refused with 07002, and no call under 13 is
  // counted.
  scriptData.params = {Col("", SQL_INTEGER, 10, 0, 1, 5, 4, 11)};
  SQLHSTMT h = Alloc();
  EXPECT_EQ(SQL_ERROR, Direct(h, "insert into t values (?)"));
  EXPECT_EQ("07002", State(SQL_HANDLE_STMT, h));
  EXPECT_EQ(0, fake.CallCount(13));
}

TEST_F(PrepareExec, ForwardOnlyReadOnlyNeverAsksForCursorOptions) {
  SQLHSTMT h = Alloc();
  ASSERT_EQ(SQL_SUCCESS, Prepare(h, "select 1"));
  // The default cursor needs neither information requests nor option settings.
  EXPECT_TRUE(scriptData.infoRequests.empty());
  EXPECT_TRUE(scriptData.setOptions.empty());
}

TEST_F(PrepareExec, LoweredCursorTypeIsAskedForAgainBeforeTheNextPreparation) {
  SQLHSTMT h = Alloc();
  StmtHandle* s = Stmt(h);
  // A static cursor is asked for and forward-only is answered. The result is 01S02, the type
  // lowered, the request kept and SCR_FLAG_OPTIONS_CHANGED set.
  s->cursor.cursorType = SQL_CURSOR_STATIC;
  scriptData.cursorTypeAnswer = SQL_CURSOR_FORWARD_ONLY;
  ASSERT_EQ(SQL_SUCCESS_WITH_INFO, Prepare(h, "select 1"));
  EXPECT_EQ("01S02", State(SQL_HANDLE_STMT, h));
  EXPECT_EQ(uint32_t{SQL_CURSOR_FORWARD_ONLY}, s->cursor.cursorType);
  EXPECT_EQ(uint32_t{SQL_CURSOR_STATIC}, s->cursor.cursorTypeRequested);
  EXPECT_NE(0, s->cursor.flags & SCR_FLAG_OPTIONS_CHANGED);
  // Because of that flag, the next preparation sends the cursor type and then the concurrency
  // again, in that order.
  ASSERT_EQ(SQL_SUCCESS_WITH_INFO, Prepare(h, "select 2"));
  ASSERT_EQ(2u, scriptData.setOptions.size());
  EXPECT_EQ(OPT_CURSOR_TYPE, scriptData.setOptions[0]);
  EXPECT_EQ(OPT_CONCURRENCY, scriptData.setOptions[1]);
  // The re-sent type was accepted, and the agent again answered forward-only.
  EXPECT_EQ(uint32_t{SQL_CURSOR_FORWARD_ONLY}, s->cursor.cursorType);
}

TEST_F(PrepareExec, PreparingAnExecutedStatementClosesItsResultFirst) {
  scriptData.cols = SampleColumns();
  SQLHSTMT h = Alloc();
  ASSERT_EQ(SQL_SUCCESS, Direct(h, "select * from t"));
  SQLSMALLINT n = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(h, &n));
  // The count is taken first, so the check sees exactly one more call under 20.
  const int closes = fake.CallCount(20);
  ASSERT_EQ(SQL_SUCCESS, Prepare(h, "select 1"));
  EXPECT_EQ(closes + 1, fake.CallCount(20));
  // The old result's columns are gone and the cursor flag is clear.
  EXPECT_EQ(nullptr, Stmt(h)->cols);
  EXPECT_EQ(0, Stmt(h)->flags & kStmtFlagCursorOpen);
}

TEST_F(PrepareExec, ExecuteRunsThePreparationAgainAfterClose) {
  scriptData.cols = SampleColumns();
  SQLHSTMT h = Alloc();
  EXPECT_EQ(SQL_ERROR, SQLExecute(h));  // nothing prepared
  EXPECT_EQ("HY010", State(SQL_HANDLE_STMT, h));
  ASSERT_EQ(SQL_SUCCESS, Prepare(h, "select * from t"));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(h));
  // SQL_CLOSE returns the statement to kStmtAllocated. SQLExecute still succeeds afterwards and
  // returns it to kStmtPrepared, while the list of prepared texts keeps one entry.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(h, SQL_CLOSE));
  EXPECT_EQ(kStmtAllocated, Stmt(h)->state);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(h));
  EXPECT_EQ(2, fake.CallCount(13));
  EXPECT_EQ(kStmtPrepared, Stmt(h)->state);
  EXPECT_EQ(1u, scriptData.prepared.size());
}

TEST_F(PrepareExec, ReexecutionDescribesTheNewResultAndDropsBufferedRows) {
  scriptData.cols = SampleColumns();
  SQLHSTMT h = Alloc();
  ASSERT_EQ(SQL_SUCCESS, Direct(h, "select * from t"));
  SQLSMALLINT n = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(h, &n));
  StmtHandle* s = Stmt(h);
  s->rowIndex = 3;  // as if three rows of a block had been read
  // The next execution describes two columns.
  scriptData.cols.resize(2);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(h));
  // Re-executing resets rowIndex and describes the result again, making a second describe call.
  EXPECT_EQ(0, s->rowIndex);
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(h, &n));
  EXPECT_EQ(2, n);
  EXPECT_EQ(2, scriptData.describeCalls);
}

TEST_F(PrepareExec, AgentWarningStillLeavesAnOpenResult) {
  scriptData.cols = SampleColumns();
  SQLHSTMT h = Alloc();
  fake.PushResult(13, 74);
  fake.PostError(Stmt(h)->agentStmt, {"Warning: truncated", "01004", 0, false});
  // A warning gives SQL_SUCCESS_WITH_INFO with 01004 and keeps the cursor open.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Direct(h, "select * from t"));
  EXPECT_EQ("01004", State(SQL_HANDLE_STMT, h));
  EXPECT_NE(0, Stmt(h)->flags & kStmtFlagCursorOpen);
  EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(h));
}

TEST_F(PrepareExec, AgentExecutionFailureReportsItsMessage) {
  SQLHSTMT h = Alloc();
  fake.PushResult(13, 15);
  fake.PostError(Stmt(h)->agentStmt, {"integrity constraint violation", "23505", -104, false});
  EXPECT_EQ(SQL_ERROR, Direct(h, "insert into t values (1)"));
  EXPECT_EQ("23505", State(SQL_HANDLE_STMT, h));
  // A failed execution leaves no open cursor.
  EXPECT_EQ(0, Stmt(h)->flags & kStmtFlagCursorOpen);
}

TEST_F(PrepareExec, RowCountComesFromTheAgentSignExtended) {
  SQLHSTMT h = Alloc();
  ASSERT_EQ(SQL_SUCCESS, Direct(h, "update t set a = 2"));
  scriptData.rowCount = 3;
  SQLLEN rows = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLRowCount(h, &rows));
  EXPECT_EQ(3, rows);
  // A row count of -1 must reach SQLLEN as -1; read as an unsigned 32-bit value it would be
  // 4294967295.
  scriptData.rowCount = -1;
  ASSERT_EQ(SQL_SUCCESS, SQLRowCount(h, &rows));
  EXPECT_EQ(-1, rows);
  fake.PushResult(0, 15);
  // With this result pushed, the row count call fails with HY000.
  EXPECT_EQ(SQL_ERROR, SQLRowCount(h, &rows));
  EXPECT_EQ("HY000", State(SQL_HANDLE_STMT, h));
}

}  // namespace
}  // namespace qmrtest
