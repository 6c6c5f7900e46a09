// Statement kinds past the first keyword (described before they run, their
// counts, read-only), SQL_NO_DATA for a searched change of no row, a SELECT
// array's failing set, and information answers. AnyBackend: all four sources.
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
using qmr_test::State;
// Casts away const, so the pointer lives only as long as s; every call passes a string that
// outlives the ODBC call it is given to.
SQLCHAR* Text(const std::string& s) { return (SQLCHAR*)s.c_str(); }
// A mask bit for each backend; kAll is all four bits. Bit() shifts 1 by the position DbOf gives,
// so these values assume HSQLDB, PostgreSQL, H2 and Derby sit at positions 0 to 3 in that order.
enum : unsigned { kHsql = 1, kPg = 2, kH2 = 4, kDerby = 8, kAll = 15 };

class AnyKindsDm : public qmr_test::DmTest {
 protected:
  // The single mask bit of the data source under test, compared against a KindCase's dbs or
  // against one backend's constant.
  unsigned Bit() const { return 1u << static_cast<unsigned>(qmr_test::DbOf(GetParam())); }
  // %T: a table (a, b) of rows 1, 2, 3; %S: one of rows 1, 2; %P: a procedure's
  // rows; %M: a procedure that adds a row to %S.
  std::string Fill(std::string sql) {
    // Every name comes from the data source, so sources sharing a database never collide: for a
    // source "Pg", t is "sk_t_pg", %S is "sk_t_pgs", p is "sk_p_pg" and m is "sk_m_pg".
    const std::string t = "sk_t_" + qmr_test::Lower(GetParam()), p = "sk_p" + t.substr(4),
                      m = "sk_m" + t.substr(4);
    // On HSQLDB the procedures read and write the tables, so they are dropped before the tables;
    // Exec ignores failure when an object does not exist yet.
    if (Bit() == kHsql)
      for (const std::string& d : {p, m}) Exec("DROP PROCEDURE " + d);
    // Both tables are dropped and refilled on every call, so each case starts from rows 1, 2, 3
    // and 1, 2, whatever an earlier case changed.
    for (const std::string& d : {t, t + "s"}) Exec("DROP TABLE " + d);
    MustExec("CREATE TABLE " + t + " (a INTEGER, b VARCHAR(9))");
    MustExec("CREATE TABLE " + t + "s (a INTEGER)");
    MustExec("INSERT INTO " + t + " VALUES (1, 'x'), (2, 'x'), (3, 'x')");
    MustExec("INSERT INTO " + t + "s VALUES (1), (2)");
    if (Bit() == kHsql)
      MustExec("CREATE PROCEDURE " + p +
               "(IN k INTEGER) READS SQL DATA DYNAMIC RESULT SETS 1 "
               "BEGIN ATOMIC DECLARE c CURSOR WITH RETURN FOR SELECT a FROM " +
               t + "; OPEN c; END");
    // On PostgreSQL %P is a set-returning function; CREATE OR REPLACE needs no drop first.
    if (Bit() == kPg)
      MustExec("CREATE OR REPLACE FUNCTION " + p + "(k INTEGER) RETURNS TABLE (a INTEGER) " +
               "LANGUAGE sql AS 'SELECT a FROM " + t + "'");
    // %M exists only on HSQLDB, the only backend whose cases name it.
    if (Bit() == kHsql)
      MustExec("CREATE PROCEDURE " + m +
               "(IN k INTEGER) MODIFIES SQL DATA BEGIN ATOMIC INSERT INTO " + t +
               "s VALUES (k); END");
    // Closes whatever cursor the last Exec left, so the caller can prepare on stmt_ at once.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    // The m in the pair list is the outer procedure name; the loop's own m is the token.
    // Replacements hold no '%', so each search from the start ends; %P and %M are filled in on
    // every backend, but only cases for backends that created them use them.
    for (const auto& [m, by] :
         {std::pair<std::string, std::string>{"%S", t + "s"}, {"%T", t}, {"%P", p}, {"%M", m}})
      for (size_t at; (at = sql.find(m)) != std::string::npos;) sql.replace(at, 2, by);
    return sql;
  }
};

// One statement kind: where it runs, how it is described before and after it runs, the count of
// each result, and whether a read-only connection accepts it.
struct KindCase {
  // Mask of the backends the case runs on; the test skips any case whose mask lacks Bit().
  unsigned dbs;
  // Placeholders %T, %S, %P and %M are filled by Fill before use.
  const char* sql;
  SQLSMALLINT before, after;   // SQLNumResultCols after SQLPrepare, after SQLExecute
  std::vector<SQLLEN> counts;  // SQLRowCount of each result
  bool reads;                  // a read-only connection runs it
};
// A result set counts -1; a change counts its rows. In the last case the UPDATE's 3 comes first
// and the SELECT's -1 second, so right after SQLExecute the current result has no columns, and
// after is 0 although before is 1.
const KindCase kKinds[] = {
    {kHsql | kPg | kH2, "WITH c (a) AS (SELECT a FROM %T) SELECT a FROM c", 1, 1, {-1}, true},
    {kAll, "VALUES (1, 'v')", 2, 2, {-1}, true},
    {kPg | kH2, "TABLE %T", 2, 2, {-1}, true},
    {kPg, "SHOW search_path", 1, 1, {-1}, true},
    {kH2, "SHOW SCHEMAS", 1, 1, {-1}, true},
    {kPg | kH2, "EXPLAIN SELECT a FROM %T", 1, 1, {-1}, true},
    {kHsql, "EXPLAIN PLAN FOR SELECT a FROM %T", 1, 1, {-1}, true},
    // HSQLDB describes no call before it runs; a read-only connection runs a
    // call of a routine declared to read only.
    {kHsql, "CALL %P(2)", 0, 1, {-1}, true},
    {kHsql, "{call %P(2)}", 0, 1, {-1}, true},
    {kHsql, "CALL %P(ABS(2))", 0, 1, {-1}, false},  // an argument may call what changes data
    {kPg, "{call %P(2)}", 1, 1, {-1}, false},       // pgjdbc describes it; PostgreSQL: MODIFIES
    {kHsql, "CALL %M(5)", 0, 0, {0}, false},        // the count HSQLDB gives a call
    {kAll,
     "MERGE INTO %T USING %S ON %T.a = %S.a WHEN MATCHED THEN UPDATE SET b = 'm'",
     0,
     0,
     {2},
     false},
    {kPg, "UPDATE %T SET b = 'r' WHERE a < 3 RETURNING a", 1, 1, {2}, false},
    {kPg, "WITH d AS (DELETE FROM %T WHERE a = 3 RETURNING a) SELECT a FROM d", 1, 1, {-1}, false},
    {kPg, "WITH c AS (SELECT a FROM %S) INSERT INTO %T SELECT a, 'w' FROM c", 0, 0, {2}, false},
    {kPg, "SELECT 1; UPDATE %T SET b = 'b'; DELETE FROM %T WHERE a = 1", 1, 1, {-1, 3, 1}, false},
    {kPg, "UPDATE %T SET b = 'b'; SELECT a FROM %T", 1, 0, {3, -1}, false},
};

TEST_P(AnyKindsDm, KindsAreDescribedCountedAndReadOnlyAsTheyRun) {
  // One read-only session serves every case; a reading case is both prepared and run on it, a
  // changing one only prepared.
  qmr_test::DmSession ro;
  ASSERT_TRUE(ro.NewEnv() && ro.ConnectString("DSN=" + GetParam() + ";READONLY=yes"));
  for (const KindCase& c : kKinds) {
    if ((c.dbs & Bit()) == 0) continue;
    // Fill recreates the tables, so the counts below (MERGE matching rows 1 and 2 gives 2) hold
    // for every case.
    const std::string sql = Fill(c.sql);
    SCOPED_TRACE(sql);
    // Starts at -1 so a call that leaves cols unset fails the check.
    SQLSMALLINT cols = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, Text(sql), SQL_NTS)) << Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt_, &cols));
    EXPECT_EQ(c.before, cols);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt_))) << Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt_, &cols));
    EXPECT_EQ(c.after, cols);
    std::vector<SQLLEN> counts;
    SQLRETURN more = SQL_SUCCESS;
    // Collects each result's row count, using -99 when SQLRowCount fails. It stops at the first
    // SQLMoreResults answer other than SQL_SUCCESS, or after 5 results so a driver that never ends
    // cannot loop forever. "SELECT 1; UPDATE ...; DELETE ..." gives -1, 3, 1 and then SQL_NO_DATA.
    for (SQLLEN n = -7; more == SQL_SUCCESS && counts.size() < 5; more = SQLMoreResults(stmt_))
      counts.push_back(SQLRowCount(stmt_, &n) == SQL_SUCCESS ? n : -99);
    EXPECT_EQ(SQL_NO_DATA, more);
    EXPECT_EQ(c.counts, counts);
    // Closes the last result before the same text goes to the read-only session.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    // A read-only connection refuses a changing statement at prepare time with IM916. After a
    // successful prepare, State must answer an empty string.
    EXPECT_EQ(c.reads ? SQL_SUCCESS : SQL_ERROR, SQLPrepare(ro.stmt_, Text(sql), SQL_NTS));
    EXPECT_EQ(c.reads ? "" : "IM916", State(SQL_HANDLE_STMT, ro.stmt_));
    // Only reading cases run on ro; running a changing one would alter the tables.
    if (c.reads) {
      EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(ro.stmt_))) << Diag(SQL_HANDLE_STMT, ro.stmt_);
    }
    SQLFreeStmt(ro.stmt_, SQL_CLOSE);
  }
}

// A query whose function writes is refused on a read-only connection in
// both commit modes, read-only given at connect or set after it, and
// writes again once the connection is read-write.
TEST_P(AnyKindsDm, ReadOnlyHoldsForWritingFunctionsInEveryCommitMode) {
  // PostgreSQL is the only backend here whose SELECT can call a function that inserts.
  if (Bit() != kPg) GTEST_SKIP() << "a query that writes needs PostgreSQL's functions";
  // Called for its side effect: both tables remade, %S holding rows 1 and 2; the return value is
  // %S's name.
  const std::string t = Fill("%S");
  // The function inserts k into %S and returns it, so "SELECT name_log(7)" is a query that writes.
  MustExec("CREATE OR REPLACE FUNCTION " + t + "_log(k INTEGER) RETURNS INTEGER LANGUAGE sql AS " +
           "'INSERT INTO " + t + " VALUES (k) RETURNING k'");
  const std::string call = "SELECT " + t + "_log(7)", count = "SELECT COUNT(*) FROM " + t;
  // Four combinations: read-only given at connect or set later, with auto-commit on or off.
  for (bool atConnect : {true, false}) {
    for (bool autoCommit : {true, false}) {
      SCOPED_TRACE(std::string(atConnect ? "READONLY=yes" : "SQL_ATTR_ACCESS_MODE") +
                   (autoCommit ? ", auto-commit" : ", manual commit"));
      qmr_test::DmSession ro;
      // A fresh session for each combination, so no access mode carries over from the one before.
      ASSERT_TRUE(ro.NewEnv() &&
                  ro.ConnectString("DSN=" + GetParam() + (atConnect ? ";READONLY=yes" : "")));
      // An ASSERT inside the lambda leaves only the lambda, not the test.
      auto set = [&](SQLINTEGER attr, SQLULEN v) {
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(ro.dbc_, attr, (SQLPOINTER)v, 0))
            << Diag(SQL_HANDLE_DBC, ro.dbc_);
      };
      // Auto-commit is turned off before read-only is set, so both orders of attribute changes are
      // covered.
      if (!autoCommit) set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
      if (!atConnect) set(SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY);
      // 25006 is the read-only transaction refusal; it must arrive in both commit modes.
      EXPECT_EQ(SQL_ERROR, ro.Exec(call));
      EXPECT_EQ("25006", State(SQL_HANDLE_STMT, ro.stmt_));
      // In manual commit the refusal leaves the transaction failed, and the rollback clears it
      // before the read-write try.
      SQLEndTran(SQL_HANDLE_DBC, ro.dbc_, SQL_ROLLBACK);
      SQLFreeStmt(ro.stmt_, SQL_CLOSE);
      set(SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE);
      // The connection switched back to read-write now runs the same writing query.
      EXPECT_TRUE(SQL_SUCCEEDED(ro.Exec(call))) << Diag(SQL_HANDLE_STMT, ro.stmt_);
      SQLFreeStmt(ro.stmt_, SQL_CLOSE);
      // In manual commit this rollback undoes the insert; under auto-commit the insert is already
      // committed. Only those two runs remain, which gives the 4 below.
      SQLEndTran(SQL_HANDLE_DBC, ro.dbc_, SQL_ROLLBACK);
    }
  }
  SQLINTEGER rows = -1;
  ASSERT_TRUE(SQL_SUCCEEDED(Exec(count)) && SQL_SUCCEEDED(SQLFetch(stmt_)));
  SQLGetData(stmt_, 1, SQL_C_SLONG, &rows, 0, nullptr);
  EXPECT_EQ(4, rows);  // the two rows Fill made, and the two read-write calls in auto-commit
}

// Refusals answer ODBC 3's SQLSTATEs: a type number that is no SQL type,
// an execute with a marker left unbound, a date for an integer marker.
TEST_P(AnyKindsDm, RefusalsAnswerOdbc3States) {
  if (Bit() != kHsql && Bit() != kPg) GTEST_SKIP() << "the rules are the driver's own";
  // 9999 is no SQL type number, so SQLGetTypeInfo answers HY004.
  EXPECT_EQ(SQL_ERROR, SQLGetTypeInfo(stmt_, 9999));
  EXPECT_EQ("HY004", State(SQL_HANDLE_STMT, stmt_));
  // A valid type still works after the refusal; its result set is closed before the next prepare.
  EXPECT_TRUE(SQL_SUCCEEDED(SQLGetTypeInfo(stmt_, SQL_INTEGER))) << Diag(SQL_HANDLE_STMT, stmt_);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Remakes both tables so the INSERT target exists.
  const std::string t = Fill("%S");
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, Text("INSERT INTO " + t + " VALUES (?)"), SQL_NTS));
  // The statement has one marker and nothing is bound to it, hence 07002.
  EXPECT_EQ(SQL_ERROR, SQLExecute(stmt_));
  EXPECT_EQ("07002", State(SQL_HANDLE_STMT, stmt_));
  // A date bound to an integer marker cannot be converted, so execution answers 07006.
  SQL_DATE_STRUCT d{2024, 2, 29};
  // The length indicator gives the structure's size.
  SQLLEN n = sizeof d;
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_INTEGER,
                                          0, 0, &d, sizeof d, &n));
  EXPECT_EQ(SQL_ERROR, SQLExecute(stmt_));
  EXPECT_EQ("07006", State(SQL_HANDLE_STMT, stmt_));
}

// Checks that a searched UPDATE or DELETE that touches no row returns SQL_NO_DATA under ODBC 3 and
// SQL_SUCCESS under ODBC 2. An INSERT of zero rows and a changing statement that returns rows keep
// their usual answer.
TEST_P(AnyKindsDm, SearchedChangeOfNoRowIsNoDataInOdbc3Only) {
  // way 0 runs by SQLExecDirect, way 1 by SQLPrepare then SQLExecute, and way 2 adds a
  // data-at-execution parameter whose outcome comes from the final SQLParamData.
  const struct {
    SQLULEN version;
    int way;
    const char* sql;
    SQLRETURN rc;
    SQLLEN count;
  } cases[] = {
      {SQL_OV_ODBC3, 0, "UPDATE %T SET b = 'z' WHERE a = 99", SQL_NO_DATA, 0},
      {SQL_OV_ODBC3, 1, "DELETE FROM %T WHERE a = 99", SQL_NO_DATA, 0},
      {SQL_OV_ODBC3, 2, "UPDATE %T SET b = ? WHERE a = 99", SQL_NO_DATA, 0},  // at SQLParamData
      {SQL_OV_ODBC3, 0, "UPDATE %T SET b = 'z' WHERE a = 1", SQL_SUCCESS, 1},
      {SQL_OV_ODBC3, 0, "INSERT INTO %T SELECT a, b FROM %T WHERE a = 99", SQL_SUCCESS, 0},
      {SQL_OV_ODBC2, 0, "DELETE FROM %T WHERE a = 99", SQL_SUCCESS, 0},
      {SQL_OV_ODBC2, 2, "UPDATE %T SET b = ? WHERE a = 99", SQL_SUCCESS, 0},
      {SQL_OV_ODBC3, 0, "UPDATE %T SET b = 'z' WHERE a = 99 RETURNING a", SQL_NO_DATA, 0},
      {SQL_OV_ODBC3, 2, "DELETE FROM %T WHERE b = ? RETURNING a", SQL_NO_DATA, 0},
      {SQL_OV_ODBC3, 1, "INSERT INTO %T VALUES (7, 'n'), (8, 'n') RETURNING a", SQL_SUCCESS, 2}};
  for (const auto& c : cases) {
    // Only PostgreSQL takes RETURNING, so those cases are skipped on the other backends.
    if (std::strstr(c.sql, "RETURNING") != nullptr && Bit() != kPg) continue;  // PostgreSQL's
    const std::string sql = Fill(c.sql);
    SCOPED_TRACE(sql + " ODBC " + std::to_string(c.version));
    // The ODBC version belongs to the environment, so each case opens its own session at the
    // case's version.
    qmr_test::DmSession app;
    ASSERT_TRUE(app.Open(GetParam(), c.version));
    SQLHSTMT st = app.stmt_;
    // atExec marks the parameter as data at execution; n starts at -7 so an unset count fails.
    SQLLEN atExec = SQL_DATA_AT_EXEC, n = -7;
    SQLPOINTER token = nullptr;
    // For ways 1 and 2 this holds SQLPrepare's answer until SQLExecute's replaces it.
    SQLRETURN rc =
        c.way == 0 ? SQLExecDirect(st, Text(sql), SQL_NTS) : SQLPrepare(st, Text(sql), SQL_NTS);
    // The buffer pointer 1 is only the token SQLParamData hands back; it is never read.
    if (c.way == 2)
      SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 9, 0, (SQLPOINTER)1, 0,
                       &atExec);
    if (c.way > 0) rc = SQLExecute(st);
    // SQLExecute asks for data, SQLParamData names the parameter, SQLPutData sends "z", and the
    // last SQLParamData runs the statement. If any step answers differently, rc stays at
    // SQLExecute's answer and the check fails.
    if (c.way == 2 && rc == SQL_NEED_DATA && SQLParamData(st, &token) == SQL_NEED_DATA &&
        SQLPutData(st, (SQLPOINTER) "z", 1) == SQL_SUCCESS)
      rc = SQLParamData(st, &token);
    EXPECT_EQ(c.rc, rc) << Diag(SQL_HANDLE_STMT, st);
    // Even when the answer is SQL_NO_DATA, the row count is still given, and it is 0.
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(st, &n));
    EXPECT_EQ(c.count, n);
  }
}

// Sets 10 / 5, 10 / 0, 10 / 2: each reports its outcome when its result comes,
// and the failing second ends the array.
TEST_P(AnyKindsDm, SelectArraySetsReportTheirOwnOutcomes) {
  // HSQLDB and PostgreSQL run each set as its own result; the other backends fail only at fetch
  // time.
  if ((Bit() & (kHsql | kPg)) == 0) GTEST_SKIP() << "the others divide only at the fetch";
  // Expected answers for the four calls: the return code, the fetched text, the sets processed and
  // the three statuses after the call.
  const struct {
    SQLRETURN rc;
    const char* value;
    SQLULEN processed;
    std::vector<SQLUSMALLINT> statuses;
  } calls[] = {{SQL_SUCCESS, "2", 1, {SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_UNUSED}},
               {SQL_ERROR, "", 2, {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}},
               // The failing set ends the array: the third never runs.
               {SQL_NO_DATA, "", 2, {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}},
               {SQL_NO_DATA, "", 2, {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}}};
  // The WHERE keeps one row, so set 1 yields "2" (10 / 5).
  const std::string sql = Fill("SELECT 10 / ? FROM %T WHERE a = 1");
  SQLINTEGER divisors[3] = {5, 0, 2};
  // 99 never appears as a status, so any entry the driver leaves untouched shows.
  SQLUSMALLINT statuses[3] = {99, 99, 99};
  SQLULEN processed = 99;
  // Three parameter sets go as one array; the bound divisors array supplies one value for each
  // set.
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
  // The indicator pointer is null, so no set is NULL; the fixed-size integer needs no buffer
  // length.
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, divisors, 0, nullptr);
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, Text(sql), SQL_NTS));
  // Call 0 is SQLExecute, which runs set 1. Call 1 is SQLMoreResults, which runs set 2 and fails
  // with division by zero. Calls 2 and 3 answer SQL_NO_DATA because the failure ended the array,
  // leaving set 3 unused.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].rc, i == 0 ? SQLExecute(stmt_) : SQLMoreResults(stmt_))
        << Diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(calls[i].processed, processed);
    EXPECT_EQ(calls[i].statuses, std::vector<SQLUSMALLINT>(statuses, statuses + 3));
    SQLLEN row = 0;
    if (calls[i].rc == SQL_ERROR) {
      EXPECT_EQ("22012", State(SQL_HANDLE_STMT, stmt_));
      // The diagnostic's row number names the failing set, 2.
      SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
      EXPECT_EQ(2, row);
    }
    SQLCHAR v[16] = "";
    // Only the first call has a row; the statement is not closed, since SQLMoreResults must go on
    // with the array.
    if (*calls[i].value != '\0' && SQLFetch(stmt_) == SQL_SUCCESS)  // no close: results follow
      SQLGetData(stmt_, 1, SQL_C_CHAR, v, sizeof v, &row);
    // v stays empty whenever no value is expected.
    EXPECT_EQ(std::string(calls[i].value), (char*)v);
  }
}

TEST_P(AnyKindsDm, InformationAnswersHoldWhatTheyClaim) {
  char ver[32] = "";
  SQLUSMALLINT ident = 0, column = 1;
  // Odd starting values, so an answer that never arrives still shows.
  SQLUINTEGER guid = 7, mask = 0, id = 7;
  SQLGetInfo(dbc_, SQL_DRIVER_VER, ver, sizeof ver, nullptr);
  // The driver version must have the form ##.##.####: ten characters, dots at positions 2 and 5.
  EXPECT_TRUE(std::string(ver).size() == 10 && ver[2] == '.' && ver[5] == '.') << ver;
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(dbc_, SQL_CONVERT_GUID, &guid, sizeof guid, nullptr));
  SQLGetInfo(dbc_, SQL_MAX_IDENTIFIER_LEN, &ident, sizeof ident, nullptr);
  SQLGetInfo(dbc_, SQL_MAX_COLUMN_NAME_LEN, &column, sizeof column, nullptr);
  // The longest identifier and the longest column name must be claimed equal.
  EXPECT_EQ(column, ident);
  // ver is reused; on Derby the catalog-name answer must be "N".
  SQLGetInfo(dbc_, SQL_CATALOG_NAME, ver, sizeof ver, nullptr);
  if (Bit() == kDerby) {
    EXPECT_EQ(std::string("N"), ver);
  }
  // A quoted name found in another case only where its case is not kept apart.
  SQLUSMALLINT quoted = 0;
  // Under SQL_IC_SENSITIVE, "QKMIX" must not find "QkMix"; under any other answer it must.
  SQLGetInfo(dbc_, SQL_QUOTED_IDENTIFIER_CASE, &quoted, sizeof quoted, nullptr);
  // Ignores failure when the table is absent.
  Exec("DROP TABLE \"QkMix\"");
  MustExec("CREATE TABLE \"QkMix\" (i INT)");
  EXPECT_EQ(quoted != SQL_IC_SENSITIVE, SQL_SUCCEEDED(Exec("SELECT i FROM \"QKMIX\""))) << quoted;
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Every conversion claimed runs: each source's value through each claimed target.
  // clang-format off
  const char* targets[] = {
      "CHAR", "NUMERIC", "DECIMAL", "INTEGER", "SMALLINT", "FLOAT", "REAL", "DOUBLE", "VARCHAR",
      "LONGVARCHAR", "BINARY", "VARBINARY", "BIT", "TINYINT", "BIGINT", "DATE", "TIME",
      "TIMESTAMP", "LONGVARBINARY", "INTERVAL_YEAR_TO_MONTH", "INTERVAL_DAY_TO_SECOND", "WCHAR",
      "WLONGVARCHAR", "WVARCHAR", "GUID"};
  // clang-format on
  const std::pair<SQLUSMALLINT, const char*> sources[] = {
      {SQL_CONVERT_BIGINT, "CAST(1 AS BIGINT)"},
      {SQL_CONVERT_BINARY, "X'01'"},
      {SQL_CONVERT_BIT, "TRUE"},  // a BOOLEAN is described as BIT
      {SQL_CONVERT_CHAR, "CAST('1' AS CHAR(1))"},
      {SQL_CONVERT_DATE, "{d '2020-01-02'}"},
      {SQL_CONVERT_DECIMAL, "CAST(1.5 AS DECIMAL(9,2))"},
      {SQL_CONVERT_DOUBLE, "CAST(1 AS DOUBLE)"},
      {SQL_CONVERT_FLOAT, "CAST(1 AS FLOAT)"},
      {SQL_CONVERT_INTEGER, "1"},
      {SQL_CONVERT_LONGVARCHAR, "CAST('1' AS LONGVARCHAR)"},
      {SQL_CONVERT_NUMERIC, "CAST(1.5 AS NUMERIC(9,2))"},
      {SQL_CONVERT_REAL, "CAST(1 AS REAL)"},
      {SQL_CONVERT_SMALLINT, "CAST(1 AS SMALLINT)"},
      {SQL_CONVERT_TIME, "{t '10:11:12'}"},
      {SQL_CONVERT_TIMESTAMP, "{ts '2020-01-02 10:11:12'}"},
      {SQL_CONVERT_TINYINT, "CAST(1 AS TINYINT)"},
      {SQL_CONVERT_VARBINARY, "X'01'"},
      {SQL_CONVERT_VARCHAR, "'1'"},
      {SQL_CONVERT_LONGVARBINARY, "X'01'"},
      {SQL_CONVERT_WCHAR, "CAST('1' AS CHAR(1))"},
      {SQL_CONVERT_WLONGVARCHAR, "CAST('1' AS LONGVARCHAR)"},
      {SQL_CONVERT_WVARCHAR, "'1'"},
      {SQL_CONVERT_GUID, "'1'"}};
  unsigned walked = 0;
  for (const auto& [type, value] : sources) {
    SQLGetInfo(dbc_, type, &mask, sizeof mask, nullptr);
    // Bit b of the SQL_CVT_ mask is targets[b], in ODBC's bit order over bits 0 to 24. For example
    // bit 3, SQL_CVT_INTEGER, gives CONVERT(value, SQL_INTEGER).
    for (unsigned b = 0; b < 25; ++b) {
      if ((mask & (1u << b)) == 0) continue;
      // Counts the claimed conversions tried, summed over all sources.
      ++walked;
      const std::string sql =
          std::string("VALUES ({fn CONVERT(") + value + ", SQL_" + targets[b] + ")})";
      // A conversion counts as run only if both the statement and its fetch succeed.
      SQLRETURN rc = Exec(sql);
      if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt_);
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << type << ": " << sql << Diag(SQL_HANDLE_STMT, stmt_);
      SQLFreeStmt(stmt_, SQL_CLOSE);
    }
  }
  if (Bit() == kHsql) {
    // Most of HSQLDB's claims are tried, over 200 pairs.
    EXPECT_LT(200u, walked);  // it takes ODBC's names: most claims stay
  }
  // SQL_ATTR_METADATA_ID is set false on both the connection and the statement and read back from
  // each.
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc_, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_FALSE, 0));
  EXPECT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc_, SQL_ATTR_METADATA_ID, &id, sizeof id, nullptr));
  EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_FALSE, 0));
  SQLULEN sid = 7;
  EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt_, SQL_ATTR_METADATA_ID, &sid, sizeof sid, nullptr));
  // Both values are unsigned, so a sum of 0 means both read back as 0.
  EXPECT_EQ(0u, id + sid);
  // A statement refuses to set the attribute true.
  EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt_, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0));
}

// One instance of the suite for each test data source.
INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyKindsDm, ::testing::ValuesIn(qmr_test::TestDsns()));

}  // namespace
