// Text written through the Driver Manager, compared with what the database
// then holds: text into PostgreSQL columns of other types, a statement run
// after its table changed, fetched text written back by every write path, a
// user's own binary-transfer setting.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {
using qmr_test::Db;

class AnyTextWriteDm : public qmr_test::DmTest {
 protected:
  bool Pg() const { return qmr_test::DbOf(GetParam()) == Db::Pg; }
  // Runs sql with the text (none when empty) bound as 8-bit or wide text of
  // that SQL type: "ok", the first cell, or the SQLSTATE.
  std::string Run(const std::string& sql, const std::string& text, bool wide = false,
                  SQLSMALLINT type = SQL_VARCHAR, SQLULEN size = 60, SQLSMALLINT digits = 0) {
    std::u16string w(text.begin(), text.end());
    SQLLEN len = static_cast<SQLLEN>(wide ? w.size() * 2 : text.size());
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    if (!text.empty())
      SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, wide ? SQL_C_WCHAR : SQL_C_CHAR, type, size,
                       digits, wide ? (SQLPOINTER)&w[0] : (SQLPOINTER)text.data(), 0, &len);
    if (!SQL_SUCCEEDED(Exec(sql))) return qmr_test::State(SQL_HANDLE_STMT, stmt_);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt_, &cols);
    const auto rows = cols > 0 ? qmr_test::FetchRows(stmt_) : std::vector<qmr_test::Row>{};
    return cols == 0 ? "ok" : rows.empty() ? "<none>" : rows[0][0].text;
  }
  std::string T(const char* stem) const { return stem + qmr_test::Lower(GetParam()); }
};

// Text bound with a character type reaches a column of any type as the
// database's text of it; markers typed as text, or not typed at all, stay
// text, in an open transaction that a refused description would spoil.
TEST_P(AnyTextWriteDm, TextParametersOnPostgres) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL's types";
  const std::string t = T("tp_");
  const char* cols[][3] = {
      {"integer", "12", "12"},
      {"numeric(6,2)", "1.5", "1.50"},
      {"date", "2024-02-29", "2024-02-29"},
      {"boolean", "true", "true"},
      {"uuid", "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"bytea", "\\x0102", "\\x0102"},
      {"jsonb", "{\"a\": 1}", "{\"a\": 1}"},
      {"inet", "10.0.0.1", "10.0.0.1/32"},
      {"interval", "1 day 02:03:04", "1 day 02:03:04"},
      {"varchar(9)", "007", "007"}};
  for (const auto& c : cols) {
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (v " + c[0] + ")");
    EXPECT_EQ("ok", Run("INSERT INTO " + t + " VALUES (?)", c[1])) << c[0];
    EXPECT_EQ("ok", Run("INSERT INTO " + t + " VALUES (?)", c[1], true)) << c[0];
    EXPECT_EQ(std::string(c[2]) + "|" + c[2], Run("SELECT string_agg(v::text, '|') FROM " + t, ""));
  }
  const std::string cmp = "SELECT count(*) FROM " + t + " WHERE v = ?";
  const char* exprs[][3] = {{"SELECT ?", "007", "007"},
                            {"SELECT length(?)", "abcd", "4"},
                            {"SELECT CASE WHEN ? IS NULL THEN 'n' ELSE 's' END", "x", "s"},
                            {"SELECT ? + 1", "41", "42"},
                            {"SELECT upper(?) || 'b'", "a", "Ab"},
                            {cmp.c_str(), "007", "2"}};
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  for (const auto& e : exprs)
    for (bool wide : {false, true}) EXPECT_EQ(e[2], Run(e[0], e[1], wide)) << e[0] << wide;
  EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT));
  Exec("DROP TABLE " + t);
}

// A prepared statement run after its table was made again with another type
// sends text as text: what was learned of the money column is not trusted.
TEST_P(AnyTextWriteDm, ParameterTypesAfterTheTableChanged) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL's money";
  const std::string t = T("ts_");
  Exec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (v money)");
  char v[8] = "1.25";
  SQLLEN len = SQL_NTS;
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, v, 0, &len);
  ASSERT_EQ(SQL_SUCCESS,
            SQLPrepare(stmt_, (SQLCHAR*)("INSERT INTO " + t + " VALUES (?)").c_str(), SQL_NTS));
  for (int i = 0; i < 6; ++i) ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_));
  SQLHSTMT other = nullptr;  // the same connection
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &other);
  for (const std::string& ddl : {"DROP TABLE " + t, "CREATE TABLE " + t + " (v varchar(9))"})
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)ddl.c_str(), SQL_NTS));
  SQLFreeHandle(SQL_HANDLE_STMT, other);
  for (const char* text : {"12", "hello"}) {
    std::strcpy(v, text);
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << text;
  }
  EXPECT_EQ("12,hello", Run("SELECT string_agg(v, ',' ORDER BY v) FROM " + t, ""));
  Exec("DROP TABLE " + t);
}

// Text read from a column is taken back into it by a parameter of the
// column's described type, by SQLSetPos (under values concurrency its
// compare sends the text too) and by SQLBulkOperations.
TEST_P(AnyTextWriteDm, FetchedTextWrittenBack) {
  const Db db = qmr_test::DbOf(GetParam());
  const struct {
    bool on;
    const char *type, *literal;
    SQLULEN concurrency;  // the timetz's offset and BC are compared by key only
  } values[] = {
      {Pg(), "timestamptz", "'2024-06-01 12:00:00+02'", SQL_CONCUR_VALUES},
      {Pg(), "timestamptz", "'2000-01-01 00:00:00.000001+00'", SQL_CONCUR_VALUES},
      {Pg(), "timetz", "'12:34:56+05:30'", SQL_CONCUR_LOCK},
      {Pg(), "interval", "'1 day 02:03:04'", SQL_CONCUR_VALUES},
      {Pg(), "date", "'0044-03-15 BC'", SQL_CONCUR_LOCK},
      {db != Db::Hsql, "REAL", "3.4028235e38", SQL_CONCUR_VALUES},
      {db != Db::Derby, "TIMESTAMP", "TIMESTAMP '2024-01-02 03:04:05.5'", SQL_CONCUR_VALUES}};
  const std::string t = T("tw_");
  for (const auto& v : values) {
    if (!v.on) continue;
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (id INTEGER NOT NULL PRIMARY KEY, v " + v.type + ")");
    MustExec("INSERT INTO " + t + " VALUES (1, " + v.literal + ")");
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT v FROM " + t)) << v.literal;
    SQLSMALLINT type = 0, digits = 0;
    SQLULEN size = 0;
    SQLDescribeCol(stmt_, 1, nullptr, 0, nullptr, &type, &size, &digits, nullptr);
    const std::string text = qmr_test::FetchRows(stmt_).at(0).at(0).text;
    EXPECT_EQ("ok", Run("INSERT INTO " + t + " VALUES (2, ?)", text, false, type, size, digits));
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
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(h, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE))
        << v.literal << qmr_test::Diag(SQL_HANDLE_STMT, h);
    id = 3;
    EXPECT_EQ(SQL_SUCCESS, SQLBulkOperations(h, SQL_ADD)) << v.literal;
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT v FROM " + t + " ORDER BY id"));
    std::string all;
    for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) all += r.at(0).text + "|";
    EXPECT_EQ(text + "|" + text + "|" + text + "|", all) << v.literal;
  }
  Exec("DROP TABLE " + t);
}

// A day the Gregorian calendar's start skipped, which some databases move
// (HSQLDB), is stored as given or refused, from a structure or text.
TEST_P(AnyTextWriteDm, DatesOfTheCalendarChange) {
  const std::string t = T("tg_");
  Exec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (d DATE)");
  SQL_DATE_STRUCT d{1582, 10, 10};
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &d, 0,
                   nullptr);
  const std::string struct_ = SQL_SUCCEEDED(Exec("INSERT INTO " + t + " VALUES (?)"))
                                  ? "ok"
                                  : qmr_test::State(SQL_HANDLE_STMT, stmt_);
  for (const std::string& got :
       {struct_, Run("INSERT INTO " + t + " VALUES (?)", "1582-10-10", true, SQL_TYPE_DATE, 10)})
    EXPECT_TRUE(got == "ok" || got == "22007") << got;
  ASSERT_EQ(SQL_SUCCESS, Exec("SELECT d FROM " + t));
  for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) EXPECT_EQ("1582-10-10", r.at(0).text);
}

// A user's own binaryTransferDisable (URL, data-source property or URL) is
// joined with the types the driver reads as text: the sixth execute and
// later still read 24:00:00 and the offset.
TEST_P(AnyTextWriteDm, OwnBinaryTransferSetting) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL's JDBC driver";
  const std::string url = qmr_test::DsnValue(GetParam(), "URLString");
  const std::string ds = ";JDBC=org.postgresql.ds.PGSimpleDataSource;URL={URL=" + url;
  for (const std::string& way :
       {";URL=" + url + "?binaryTransferDisable=DATE", ds + ";binaryTransferDisable=DATE}",
        ds + "?binaryTransferDisable=DATE}"}) {
    qmr_test::DmSession s;
    ASSERT_TRUE(s.NewEnv() && s.ConnectString("DSN=" + GetParam() + way));
    SQLPrepare(s.stmt_,
               (SQLCHAR*)"SELECT CAST('24:00:00' AS time), CAST('12:34:56+05:30' AS timetz)",
               SQL_NTS);
    for (int i = 0; i < 7; ++i) {
      ASSERT_EQ(SQL_SUCCESS, SQLExecute(s.stmt_)) << way;
      const auto rows = qmr_test::FetchRows(s.stmt_);
      EXPECT_EQ("24:00:00.000000|12:34:56.000000+05:30",
                rows.at(0).at(0).text + "|" + rows[0].at(1).text)
          << way << i;
    }
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& i) { return i.param; }
INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyTextWriteDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         Name);
}  // namespace
