// Values written as text, compared with what the database then holds: text
// into PostgreSQL columns of other types, text the driver read written back
// into its column by every write path, a statement run again after its table
// changed, a user's own binary-transfer setting, and dates of the calendar
// change on every backend.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {
using qmr_test::Db;
using qmr_test::Diag;
using qmr_test::State;

SQLCHAR* Text(const std::string& s) { return (SQLCHAR*)s.c_str(); }

class AnyTextWriteDm : public qmr_test::DmTest {
 protected:
  Db db() const { return qmr_test::DbOf(GetParam()); }
  std::string T(const char* stem) const { return stem + qmr_test::Lower(GetParam()); }
  // The first column of the first row, or "<refused> STATE".
  std::string First(const std::string& sql, SQLHSTMT h = nullptr) {
    h = h != nullptr ? h : stmt_;
    SQLFreeStmt(h, SQL_CLOSE);
    if (!SQL_SUCCEEDED(SQLExecDirect(h, Text(sql), SQL_NTS)))
      return "<refused> " + State(SQL_HANDLE_STMT, h);
    const auto rows = qmr_test::FetchRows(h);
    return rows.empty() ? "<none>" : rows[0][0].text;
  }
  // Binds text as parameter i: 8-bit, or wide with the type's wide form.
  void BindText(SQLUSMALLINT i, const std::string& text, bool wide, SQLSMALLINT type = SQL_VARCHAR,
                SQLULEN size = 0, SQLSMALLINT digits = 0) {
    narrow_[i] = text;
    wide_[i].assign(text.begin(), text.end());
    len_[i] = static_cast<SQLLEN>(wide ? wide_[i].size() * 2 : text.size());
    if (wide && type == SQL_VARCHAR) type = SQL_WVARCHAR;
    SQLBindParameter(stmt_, i, SQL_PARAM_INPUT, wide ? SQL_C_WCHAR : SQL_C_CHAR, type,
                     size != 0 ? size : 200, digits,
                     wide ? (SQLPOINTER)&wide_[i][0] : (SQLPOINTER)narrow_[i].data(), 0, &len_[i]);
  }
  std::string narrow_[3];
  std::u16string wide_[3];
  SQLLEN len_[3] = {};
};

// Text bound with a character type reaches a column of any type as the
// database's own text of it, while a marker the database types as text, or
// cannot type, stays text.
TEST_P(AnyTextWriteDm, TextParametersOnPostgres) {
  if (db() != Db::Pg) GTEST_SKIP() << "PostgreSQL's column types";
  struct Col {
    const char *type, *text, *stored;
  };
  const Col cols[] = {
      {"integer", "12", "12"},
      {"numeric(6,2)", "1.5", "1.50"},
      {"date", "2024-02-29", "2024-02-29"},
      {"boolean", "true", "true"},
      {"uuid", "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"bytea", "\\x0102", "\\x0102"},
      {"jsonb", "{\"a\": 1}", "{\"a\": 1}"},
      {"inet", "10.0.0.1", "10.0.0.1/32"},
      {"interval", "1 day 02:03:04", "1 day 02:03:04"},
      {"varchar(20)", "007", "007"},
  };
  const std::string t = T("tp_");
  for (const Col& c : cols) {
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (v " + c.type + ")");
    for (bool wide : {false, true}) {
      BindText(1, c.text, wide);
      EXPECT_EQ(SQL_SUCCESS, Exec("INSERT INTO " + t + " VALUES (?)"))
          << c.type << wide << Diag(SQL_HANDLE_STMT, stmt_);
    }
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    EXPECT_EQ(std::string(c.stored) + "|" + c.stored,
              First("SELECT string_agg(v::text, '|') FROM " + t))
        << c.type;
  }
  struct Expr {
    const char *sql, *text, *result;
  };
  const Expr exprs[] = {
      {"SELECT ?", "007", "007"},
      {"SELECT CASE WHEN ? IS NULL THEN 'null' ELSE 'set' END", "x", "set"},
      {"SELECT length(?)", "abcd", "4"},
      {"SELECT ? + 1", "41", "42"},
      {"SELECT upper(?) || 'b'", "a", "Ab"},
      {"SELECT count(*) FROM tpx WHERE v = ?", "007", "1"},
  };
  // In a transaction, which a refused description of a marker would spoil.
  Exec("DROP TABLE tpx");
  MustExec("CREATE TABLE tpx (v text)");
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  MustExec("INSERT INTO tpx VALUES ('007')");
  for (const Expr& e : exprs) {
    for (bool wide : {false, true}) {
      BindText(1, e.text, wide);
      EXPECT_EQ(e.result, First(e.sql)) << e.sql << wide << Diag(SQL_HANDLE_STMT, stmt_);
    }
  }
  EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT));
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
  EXPECT_EQ("1", First("SELECT count(*) FROM tpx"));
  Exec("DROP TABLE tpx");
  Exec("DROP TABLE " + t);
}

// A prepared statement run after its table was made again with another
// type sends its text as text: what was learned of the money column before
// is not trusted after.
TEST_P(AnyTextWriteDm, ParameterTypesAfterTheTableChanged) {
  if (db() != Db::Pg) GTEST_SKIP() << "PostgreSQL's money";
  const std::string t = T("ts_");
  Exec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (v money)");
  const std::string insert = "INSERT INTO " + t + " VALUES (?)";
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, Text(insert), SQL_NTS));
  BindText(1, "1.25", false);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << Diag(3, stmt_);
  SQLHSTMT other = nullptr;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &other));
  SQLExecDirect(other, Text("DROP TABLE " + t), SQL_NTS);
  EXPECT_EQ(SQL_SUCCESS,
            SQLExecDirect(other, Text("CREATE TABLE " + t + " (v varchar(20))"), SQL_NTS));
  for (const char* v : {"12", "hello"}) {
    BindText(1, v, false);
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << v << Diag(SQL_HANDLE_STMT, stmt_);
    SQLHSTMT fresh = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &fresh);
    SQLBindParameter(fresh, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                     (SQLPOINTER)narrow_[1].data(), 0, &len_[1]);
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(fresh, Text(insert), SQL_NTS)) << Diag(3, fresh);
    SQLFreeHandle(SQL_HANDLE_STMT, fresh);
  }
  EXPECT_EQ("12,12,hello,hello", First("SELECT string_agg(v, ',' ORDER BY v) FROM " + t, other));
  SQLFreeHandle(SQL_HANDLE_STMT, other);
  Exec("DROP TABLE " + t);
}

// Text read from a column is taken back into it: by a parameter of the
// column's described type, by SQLSetPos under values concurrency (whose
// compare sends it too) and by SQLBulkOperations; every row then reads as
// the first.
TEST_P(AnyTextWriteDm, FetchedTextWrittenBack) {
  struct Value {
    const char* dbs;  // p PostgreSQL, 2 H2, d Derby, h HSQLDB
    const char *type, *literal;
    SQLULEN concurrency;  // how SQLSetPos finds the row
  };
  const Value values[] = {
      {"p", "timestamptz", "'2024-06-01 12:00:00+02'", SQL_CONCUR_VALUES},
      {"p", "timestamptz", "'2000-01-01 00:00:00.000001+00'", SQL_CONCUR_VALUES},
      {"p", "timetz", "'12:34:56+05:30'", SQL_CONCUR_LOCK},
      {"p", "interval", "'1 day 02:03:04'", SQL_CONCUR_VALUES},
      {"p", "date", "'0044-03-15 BC'", SQL_CONCUR_LOCK},
      {"p2d", "REAL", "3.4028235e38", SQL_CONCUR_VALUES},
      {"p2dh", "TIMESTAMP", "TIMESTAMP('2024-01-02 03:04:05.5')", SQL_CONCUR_VALUES},
  };
  const char mark = db() == Db::Pg ? 'p' : db() == Db::H2 ? '2' : db() == Db::Derby ? 'd' : 'h';
  const std::string t = T("tw_");
  for (const Value& v : values) {
    if (std::string(v.dbs).find(mark) == std::string::npos) continue;
    std::string literal = v.literal;
    if (db() != Db::Derby && literal.rfind("TIMESTAMP(", 0) == 0)
      literal = "TIMESTAMP " + literal.substr(10, literal.size() - 11);
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (id INTEGER NOT NULL PRIMARY KEY, v " + v.type + ")");
    MustExec("INSERT INTO " + t + " VALUES (1, " + literal + ")");
    const std::string what = std::string(v.type) + " " + v.literal;
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt_, Text("SELECT v FROM " + t), SQL_NTS)) << what;
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(stmt_, 1, nullptr, 0, nullptr, &type, &size, &digits, &nullable);
    const std::string text = qmr_test::FetchRows(stmt_).at(0).at(0).text;
    BindText(1, text, false, type, size, digits);
    EXPECT_EQ(SQL_SUCCESS, Exec("INSERT INTO " + t + " VALUES (2, ?)"))
        << what << " " << text << Diag(SQL_HANDLE_STMT, stmt_);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);

    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h));
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, (SQLPOINTER)v.concurrency, 0);
    SQLINTEGER id = 0;
    char buf[80] = {};
    SQLLEN idInd = 0, bufInd = SQL_NTS;
    SQLBindCol(h, 1, SQL_C_LONG, &id, 0, &idInd);
    SQLBindCol(h, 2, SQL_C_CHAR, buf, sizeof buf, &bufInd);
    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(h, Text("SELECT id, v FROM " + t + " WHERE id = 1"), SQL_NTS))
        << what << Diag(SQL_HANDLE_STMT, h);
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(h)) << what;
    EXPECT_EQ(text, buf) << what;
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(h, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE))
        << what << Diag(SQL_HANDLE_STMT, h);
    id = 3;
    bufInd = SQL_NTS;
    EXPECT_EQ(SQL_SUCCESS, SQLBulkOperations(h, SQL_ADD)) << what << Diag(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);

    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(stmt_, Text("SELECT v FROM " + t + " ORDER BY id"), SQL_NTS));
    std::string all;
    for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) all += r.at(0).text + "|";
    EXPECT_EQ(text + "|" + text + "|" + text + "|", all) << what;
  }
  Exec("DROP TABLE " + t);
}

// A date of the days the calendar change skipped (which some databases
// cannot hold) is stored as given or refused, never as another date.
TEST_P(AnyTextWriteDm, DatesOfTheCalendarChange) {
  const std::string t = T("tg_");
  Exec("DROP TABLE " + t);
  MustExec("CREATE TABLE " + t + " (d DATE)");
  SQL_DATE_STRUCT d{1582, 10, 10};
  SQLLEN dateLen = sizeof d;
  for (int via = 0; via < 3; ++via) {
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    if (via == 0)
      SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &d, 0,
                       &dateLen);
    else
      BindText(1, "1582-10-10", via == 2, SQL_TYPE_DATE, 10);
    Exec("DELETE FROM " + t);
    const SQLRETURN rc = Exec("INSERT INTO " + t + " VALUES (?)");
    const std::string state = State(SQL_HANDLE_STMT, stmt_);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    if (rc == SQL_ERROR) {
      EXPECT_EQ("22007", state) << via;
    } else {
      EXPECT_EQ(SQL_SUCCESS, rc) << via;
      EXPECT_EQ("1582-10-10", First("SELECT d FROM " + t)) << via;
    }
  }
  Exec("DROP TABLE " + t);
}

// A user's own binaryTransferDisable is joined with the types the driver
// reads as text: the sixth execute and later still read 24:00:00 and the
// offset, by the Driver's URL and by a data source's property or URL.
TEST_P(AnyTextWriteDm, OwnBinaryTransferSetting) {
  if (db() != Db::Pg) GTEST_SKIP() << "PostgreSQL's JDBC driver";
  const std::string url = qmr_test::DsnValue(GetParam(), "URLString");
  const std::string ds = ";JDBC=org.postgresql.ds.PGSimpleDataSource;URL={URL=" + url;
  const std::string ways[] = {
      ";URL=" + url + "?binaryTransferDisable=DATE",
      ds + ";binaryTransferDisable=DATE}",
      ds + "?binaryTransferDisable=DATE}",
  };
  for (const std::string& way : ways) {
    qmr_test::DmSession s;
    ASSERT_TRUE(s.NewEnv());
    ASSERT_TRUE(s.ConnectString("DSN=" + GetParam() + way));
    ASSERT_EQ(SQL_SUCCESS,
              SQLPrepare(s.stmt_, Text("SELECT CAST(? AS time), CAST('12:34:56+05:30' AS timetz)"),
                         SQL_NTS));
    char p[] = "24:00:00";
    SQLBindParameter(s.stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, p, 0, nullptr);
    for (int i = 0; i < 7; ++i) {
      ASSERT_EQ(SQL_SUCCESS, SQLExecute(s.stmt_)) << way << Diag(SQL_HANDLE_STMT, s.stmt_);
      const auto rows = qmr_test::FetchRows(s.stmt_);
      ASSERT_EQ(1u, rows.size());
      EXPECT_EQ("24:00:00.000000", rows[0].at(0).text) << way << i;
      EXPECT_EQ("12:34:56.000000+05:30", rows[0].at(1).text) << way << i;
    }
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& i) { return i.param; }
INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyTextWriteDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         Name);
}  // namespace
