// Text written through the Driver Manager, compared with what the database
// then holds: text into PostgreSQL columns of other types, fetched text
// written back by every write path, the calendar change's dates.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {
using qmr_test::Db;

class AnyTextWriteDm : public qmr_test::DmTest {
 protected:
  // Runs sql with the texts (split at '|') bound as 8-bit or wide text, the
  // first of SQL type `type`: "ok", the cells of the first row, or the SQLSTATE.
  std::string Run(const std::string& sql, const std::string& texts = "", bool wide = false,
                  SQLSMALLINT type = SQL_VARCHAR, SQLULEN size = 60, SQLSMALLINT digits = 0) {
    std::vector<std::u16string> w(16);
    std::vector<SQLLEN> len(16);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    for (size_t at = 0, i = 0; at <= texts.size() && !texts.empty(); ++i) {
      const size_t bar = std::min(texts.find('|', at), texts.size());
      w[i].assign(texts.begin() + at, texts.begin() + bar);
      len[i] = static_cast<SQLLEN>(wide ? w[i].size() * 2 : bar - at);
      SQLBindParameter(stmt_, i + 1, SQL_PARAM_INPUT, wide ? SQL_C_WCHAR : SQL_C_CHAR,
                       i == 0 ? type : SQL_VARCHAR, size, digits,
                       wide ? (SQLPOINTER)&w[i][0] : (SQLPOINTER)(texts.data() + at), 0, &len[i]);
      at = bar + 1;
    }
    if (!SQL_SUCCEEDED(Exec(sql))) return qmr_test::State(SQL_HANDLE_STMT, stmt_);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt_, &cols);
    std::string cells = cols == 0 ? "ok" : "";
    for (const auto& row : cols == 0 ? std::vector<qmr_test::Row>{} : qmr_test::FetchRows(stmt_))
      for (const qmr_test::Cell& c : row) cells += (cells.empty() ? "" : "|") + c.text;
    return cells;
  }
  bool Pg() const { return db() == Db::Pg; }
};

// PostgreSQL: text bound with a character type reaches columns of any type as
// their own text; markers it types as text, or not at all, stay text, in an
// open transaction that a refused description would spoil; a prepared
// statement whose money column became text sends its text as text.
TEST_P(AnyTextWriteDm, TextParametersOnPostgres) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL's types";
  const std::string t = Own("tp_"), cols = "i, n, d, b, u, y, j, a, v, s, e, r, x";
  Exec("DROP TABLE " + t);
  Exec("DROP TYPE " + t + "_e");
  MustExec("CREATE TYPE " + t + "_e AS ENUM ('sad', 'happy')");
  MustExec("CREATE TABLE " + t + " (i int, n numeric(6,2), d date, b boolean, u uuid, y bytea, " +
           "j jsonb, a inet, v interval, s varchar(9), e " + t + "_e, r int[], x xml)");
  const std::string in =
      "12|1.5|2024-02-29|true|A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11|\\x0102|"
      "{\"a\": 1}|10.0.0.1|1 day 02:03:04|007|sad|{1,2}|<a>1</a>";
  for (bool wide : {false, true}) {
    EXPECT_EQ("ok", Run("INSERT INTO " + t + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", in,
                        wide));
    EXPECT_EQ(
        "12|1.50|2024-02-29|1|a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11|0102|{\"a\": 1}|10.0.0.1|"
        "1 day 02:03:04|007|sad|{1,2}|<a>1</a>",
        Run("SELECT " + cols + " FROM " + t + " WHERE i = 12 AND s = ? LIMIT 1", "007"));
    // An enum takes text in a change and in a comparison as the other types.
    EXPECT_EQ("ok", Run("UPDATE " + t + " SET e = ? WHERE e = ?", "happy|sad", wide));
    EXPECT_EQ(wide ? "2" : "1", Run("SELECT COUNT(*) FROM " + t + " WHERE e = ?", "happy", wide));
    EXPECT_EQ("ok", Run("UPDATE " + t + " SET e = ?", "sad", wide));
  }
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  EXPECT_EQ("s", Run("SELECT CASE WHEN ? IS NULL THEN 'n' ELSE 's' END", "x"));
  EXPECT_EQ("007|4|42|Ab", Run("SELECT ?, length(?), ? + 1, upper(?) || 'b'", "007|abcd|41|a"));
  EXPECT_EQ("42804", Run("INSERT INTO " + t + " (i) SELECT ? WHERE ? IS NOT NULL", "7|x"));
  EXPECT_NE(std::string::npos,
            qmr_test::Diag(SQL_HANDLE_STMT, stmt_).find("stringtype=unspecified"));
  EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK));
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
  MustExec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (v money)");
  char v[8] = "1.25";
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, v, 0, nullptr);
  const std::string insert = "INSERT INTO " + t + " VALUES (?)";
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, (SQLCHAR*)insert.c_str(), SQL_NTS));
  for (int i = 0; i < 6; ++i) ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_));
  SQLHSTMT other = nullptr;  // the table made again on the same connection
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &other);
  for (const std::string& ddl : {"DROP TABLE " + t, "CREATE TABLE " + t + " (v varchar(9))"})
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)ddl.c_str(), SQL_NTS));
  SQLFreeHandle(SQL_HANDLE_STMT, other);
  for (const char* text : {"12", "hello"}) {
    std::snprintf(v, sizeof v, "%s", text);
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << text;
  }
  EXPECT_EQ("12|hello", Run("SELECT v FROM " + t + " ORDER BY v"));
}

// Text read from a column is taken back into it by a parameter of the
// column's described type, by SQLSetPos (under values concurrency its compare
// sends the text too; the timetz's offset and an era are compared by key) and
// by SQLBulkOperations.
TEST_P(AnyTextWriteDm, FetchedTextWrittenBack) {
  const struct {
    bool on;
    const char *type, *literal;
    SQLULEN concurrency;
  } values[] = {
      {Pg(), "timestamptz", "'2000-01-01 00:00:00.000001+02'", SQL_CONCUR_VALUES},
      {Pg(), "timetz", "'12:34:56+05:30'", SQL_CONCUR_LOCK},
      {Pg(), "interval", "'1 day 02:03:04'", SQL_CONCUR_VALUES},
      {Pg(), "date", "'0044-03-15 BC'", SQL_CONCUR_LOCK},
      {Pg(), "time", "'24:00:00'", SQL_CONCUR_VALUES},
      {Pg(), "numeric", "'NaN'", SQL_CONCUR_LOCK},
      {db() != Db::Derby, "DATE", "DATE '10000-01-01'", SQL_CONCUR_VALUES},
      {db() != Db::Hsql, "REAL", "3.4028235e38", SQL_CONCUR_VALUES},
      {db() != Db::Derby, "TIMESTAMP", "TIMESTAMP '2024-01-02 03:04:05.5'", SQL_CONCUR_VALUES}};
  const std::string t = Own("tw_");
  for (const auto& v : values) {
    if (!v.on) continue;
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (id INTEGER NOT NULL PRIMARY KEY, v " + v.type + ")");
    MustExec("INSERT INTO " + t + " VALUES (1, " + v.literal + ")");
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT v FROM " + t));
    SQLSMALLINT type = 0, digits = 0;
    SQLULEN size = 0;
    SQLDescribeCol(stmt_, 1, nullptr, 0, nullptr, &type, &size, &digits, nullptr);
    const std::string text = qmr_test::FetchRows(stmt_).at(0).at(0).text;
    EXPECT_EQ("ok", Run("INSERT INTO " + t + " VALUES (2, ?)", text, false, type, size, digits))
        << v.literal << " " << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
    SQLHSTMT h = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, (SQLPOINTER)v.concurrency, 0);
    SQLINTEGER id = 0;
    char buf[80] = {};
    SQLBindCol(h, 1, SQL_C_LONG, &id, 0, nullptr);
    SQLBindCol(h, 2, SQL_C_CHAR, buf, sizeof buf, nullptr);
    SQLExecDirect(h, (SQLCHAR*)("SELECT id, v FROM " + t + " WHERE id = 1").c_str(), SQL_NTS);
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(h));
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(h, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << v.literal;
    id = 3;
    EXPECT_EQ(SQL_SUCCESS, SQLBulkOperations(h, SQL_ADD)) << v.literal;
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    EXPECT_EQ(text + "|" + text + "|" + text, Run("SELECT v FROM " + t + " ORDER BY id"))
        << v.literal;
  }
}

// A day the Gregorian calendar's start skipped is stored as given or refused
// (HSQLDB would move it ten days on), from text as from a structure.
TEST_P(AnyTextWriteDm, DatesOfTheCalendarChange) {
  const std::string t = Own("tg_");
  Exec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (d DATE)");
  const std::string text =
      Run("INSERT INTO " + t + " VALUES (?)", "1582-10-10", true, SQL_TYPE_DATE);
  SQL_DATE_STRUCT d{1582, 10, 10};
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &d, 0,
                   nullptr);
  const bool stored = SQL_SUCCEEDED(Exec("INSERT INTO " + t + " VALUES (?)"));
  EXPECT_EQ(text, stored ? "ok" : qmr_test::State(SQL_HANDLE_STMT, stmt_));
  const std::string rows = Run("SELECT d FROM " + t);
  EXPECT_TRUE((stored && rows == "1582-10-10|1582-10-10") || (text == "22007" && rows.empty()))
      << text << " " << rows;
}

// A user's own binaryTransferDisable (in the URL, or a data source's) is
// joined with the types the driver reads as text: the sixth execute and later
// still read 24:00:00 and the offset.
TEST_P(AnyTextWriteDm, OwnBinaryTransferSetting) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL's JDBC driver";
  const std::string url = qmr_test::DsnValue(GetParam(), "URLString");
  const std::string ds = ";JDBC=org.postgresql.ds.PGSimpleDataSource;URL={URL=" + url;
  for (const std::string& way :
       {";URL=" + url + "?binaryTransferDisable=DATE", ds + ";binaryTransferDisable=DATE}"}) {
    qmr_test::DmSession s;
    ASSERT_TRUE(s.NewEnv() && s.ConnectString("DSN=" + GetParam() + way));
    SQLPrepare(s.stmt_,
               (SQLCHAR*)"SELECT CAST('24:00:00' AS time), CAST('12:34:56+05:30' AS timetz)",
               SQL_NTS);
    for (int i = 0; i < 7; ++i) {
      ASSERT_EQ(SQL_SUCCESS, SQLExecute(s.stmt_)) << way;
      const auto rows = qmr_test::FetchRows(s.stmt_);
      EXPECT_EQ("24:00:00|12:34:56+05:30", rows.at(0).at(0).text + "|" + rows[0].at(1).text)
          << way << i;
    }
  }
}

QMR_ON_TEST_DSNS(AnyTextWriteDm);
}  // namespace
