// Values read back as the database's own text gives them, function escapes
// against ODBC's answers, and what a schema change on PostgreSQL leaves of
// learned parameter types and of the application's own prepared statements.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::State;

// One bit a database, as Db numbers them.
enum : unsigned { kHsql = 1, kPg = 2, kH2 = 4, kDerby = 8, kAll = 15 };

class AnyDbTextDm : public qmr_test::DmTest {
 protected:
  unsigned Bit() const { return 1u << static_cast<unsigned>(db()); }
  // The first cell of sql run with the given integers bound, or the SQLSTATE.
  std::string One(const std::string& sql, std::vector<SQLINTEGER> ints = {}) {
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    for (size_t i = 0; i < ints.size(); ++i)
      SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG,
                       SQL_INTEGER, 0, 0, &ints[i], 0, nullptr);
    if (!SQL_SUCCEEDED(Exec(sql))) return State(SQL_HANDLE_STMT, stmt_);
    const auto rows = qmr_test::FetchRows(stmt_);
    return rows.empty() || rows[0].empty() ? "none" : rows[0][0].text;
  }
};

// A value of each row is stored (by its literal, or by an integer bound as
// SQL_INTEGER where the literal is a number) and read beside the database's
// own text of it: as text, and as SQL_C_SLONG and SQL_C_SSHORT where it is a
// number ("22003" where a short cannot hold it).
TEST_P(AnyDbTextDm, ValuesReadAsTheDatabaseWritesThem) {
  const struct {
    unsigned dbs;
    const char *type, *value, *asShort;
  } rows[] = {{kHsql, "SMALLINT", "40000", "22003"},  // let in by HSQLDB's own setInt
              {kHsql, "SMALLINT", "-32768", "-32768"},
              {kAll, "SMALLINT", "12345", "12345"},
              {kHsql | kH2, "TINYINT", "100", "100"},
              {kHsql, "TINYINT", "300", "300"},
              {kH2, "DATE", "DATE '-999999999-01-01'", nullptr},
              {kH2, "DATE", "DATE '999999999-12-31'", nullptr},
              {kH2, "TIMESTAMP(9)", "TIMESTAMP '999999999-12-31 23:59:59.999999999'", nullptr},
              {kAll, "TIME", "CAST('13:45:56' AS TIME)", nullptr},
              {kPg, "TIME(6)", "TIME '13:45:56.789'", nullptr},
              {kPg, "TIME WITH TIME ZONE", "'13:45:56.789+05:30'", nullptr},
              {kPg, "TIME WITH TIME ZONE", "'13:45:56+05:30'", nullptr},
              {kPg, "TIMESTAMP", "TIMESTAMP '2024-01-01 13:45:56'", nullptr},
              {kPg, "TIMESTAMP WITH TIME ZONE", "'2024-01-01 13:45:56.5+02'", nullptr}};
  const std::string t = Own("dt_");
  // Derby casts a number to CHAR only, with the blanks trimmed here.
  const std::string own =
      db() == Db::Derby ? "TRIM(CAST(v AS CHAR(60)))" : "CAST(v AS VARCHAR(60))";
  for (const auto& r : rows) {
    if ((r.dbs & Bit()) == 0) continue;
    SCOPED_TRACE(std::string(r.type) + " " + r.value);
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (v " + r.type + ")");
    const bool number = r.asShort != nullptr;
    SQLINTEGER n = number ? std::stoi(r.value) : 0, asLong = 0;
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, nullptr);
    MustExec("INSERT INTO " + t + " VALUES (" + (number ? "?" : r.value) + ")");
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    MustExec("SELECT v, " + own + ", v, v FROM " + t);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_));
    char text[80] = "", ownText[80] = "";
    SQLSMALLINT asShort = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 1, SQL_C_CHAR, text, sizeof text, nullptr));
    SQLGetData(stmt_, 2, SQL_C_CHAR, ownText, sizeof ownText, nullptr);
    EXPECT_EQ(std::string(ownText), text);
    if (number) {
      EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 3, SQL_C_SLONG, &asLong, 0, nullptr));
      EXPECT_EQ(n, asLong);
      const SQLRETURN rc = SQLGetData(stmt_, 4, SQL_C_SSHORT, &asShort, 0, nullptr);
      EXPECT_EQ(r.asShort,
                rc == SQL_SUCCESS ? std::to_string(asShort) : State(SQL_HANDLE_STMT, stmt_));
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
}

// ODBC's LOCATE counts from the string's start whatever the start of the
// search, and SQL_STRING_FUNCTIONS claims it; TIMESTAMPDIFF is computed
// where SQL_TIMEDATE_FUNCTIONS claims it and refused (HYC00) where it does not.
TEST_P(AnyDbTextDm, FunctionEscapesGiveOdbcsResultOrARefusal) {
  SQLUINTEGER timeDate = 0, strings = 0;
  SQLGetInfo(dbc_, SQL_TIMEDATE_FUNCTIONS, &timeDate, 0, nullptr);
  SQLGetInfo(dbc_, SQL_STRING_FUNCTIONS, &strings, 0, nullptr);
  EXPECT_NE(0u, strings & SQL_FN_STR_LOCATE);
  const bool diff = (timeDate & SQL_FN_TD_TIMESTAMPDIFF) != 0;
  const struct {
    const char* fn;
    std::vector<SQLINTEGER> ints;
    const char* want;
  } rows[] = {
      {"LOCATE('needle', 'this is a needle', 2)", {}, "11"},
      {"LOCATE('b', 'abcb', 3)", {}, "4"},
      {"LOCATE('b', 'abcb', 2)", {}, "2"},
      {"LOCATE('b', 'abcb')", {}, "2"},
      {"LOCATE('z', 'abcb', 2)", {}, "0"},
      {"LOCATE('b', 'ab(c),b', CAST(? AS INTEGER))", {3}, "7"},
      {"TIMESTAMPDIFF(SQL_TSI_SECOND, CAST('2024-01-01 00:00:00' AS TIMESTAMP), "
       "CAST('2024-01-01 00:01:30' AS TIMESTAMP))",
       {},
       diff ? "90" : "HYC00"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.want, One(std::string("SELECT {fn ") + r.fn + "}" + OneRowFrom(), r.ints)) << r.fn;
}

// A statement that changes the schema through code the driver cannot see
// into (a DO block, a procedure, a function) leaves no value stored as the
// type a marker had before, on the statement that learned it and on a new
// one; the application's own PREPAREd statement outlives the change.
TEST_P(AnyDbTextDm, SchemaChangesInsideCodeReachLearnedTypes) {
  if (Bit() != kPg) GTEST_SKIP() << "PostgreSQL's server statements";
  const std::string t = Own("sc_");
  const std::string alter = "ALTER TABLE " + t + " ALTER COLUMN v TYPE varchar(20)";
  Exec("DROP PROCEDURE " + t + "_p");
  Exec("DROP FUNCTION " + t + "_f");
  MustExec("CREATE PROCEDURE " + t + "_p() LANGUAGE plpgsql AS $$ BEGIN EXECUTE '" + alter +
           "'; END $$");
  MustExec("CREATE FUNCTION " + t + "_f() RETURNS int LANGUAGE plpgsql AS $$ BEGIN EXECUTE '" +
           alter + "'; RETURN 1; END $$");
  Exec("DEALLOCATE myq");
  MustExec("PREPARE myq AS SELECT 42");
  const std::string ways[] = {"DO $$ BEGIN EXECUTE '" + alter + "'; END $$", "CALL " + t + "_p()",
                              "{call " + t + "_f}", "SELECT " + t + "_f()"};
  for (const std::string& way : ways) {
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (v money)");
    char v[8] = "12";
    SQLHSTMT h = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
    SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, v, 0, nullptr);
    const std::string insert = "INSERT INTO " + t + " VALUES (?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(h, (SQLCHAR*)insert.c_str(), SQL_NTS));
    for (int i = 0; i < 6; ++i) ASSERT_EQ(SQL_SUCCESS, SQLExecute(h)) << way;
    ASSERT_TRUE(SQL_SUCCEEDED(Exec(way))) << way << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << way;
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(h, (SQLCHAR*)insert.c_str(), SQL_NTS)) << way;
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    EXPECT_EQ("2", One("SELECT COUNT(*) FROM " + t + " WHERE v = '12'")) << way;
    EXPECT_EQ("42", One("EXECUTE myq")) << way;
  }
}

QMR_ON_TEST_DSNS(AnyDbTextDm);

}  // namespace
