// Procedure calls through the Driver Manager: input, output and
// input/output parameters bound with SQLBindParameter come back into the
// application's buffers for {call p(?,?,?)}, CALL p(?,?,?) and
// {? = call f(?)}; a cut character value answers 01004 with the full length
// in its indicator; NULL outputs; every common type in both builds; a value
// longer than any default width arrives whole into a large buffer; a
// procedure's result set is fetched.
//
// ProcCall runs on HSQLDB (SQL procedures), on Derby (Java procedures of
// tests/dm/java) and, in dm_tests_pg, on PostgreSQL (functions with OUT
// parameters behind the call escape, real procedures behind CALL); H2 has
// no output parameters. FunctionValue needs a backend that returns a
// function's value through the leading marker: PostgreSQL, H2 and Derby
// (HSQLDB takes that marker as an input).
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <sys/resource.h>
#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::DbOf;
using qmr_test::Diag;
using qmr_test::FromUtf8;

// Per-data-source base for procedure tests. SetUp reads the DSN, its backend and its build before
// the session opens; Create records a drop for each routine it makes, and TearDown replays those
// drops in order on the same statement.
class ProcDmBase : public qmr_test::DmTest {
 protected:
  // The members are filled before the base SetUp runs. A DSN name ending in 'U' marks the wide
  // build; the emptiness check keeps back() off an empty string.
  void SetUp() override {
    dsn_ = GetParam();
    db_ = DbOf(dsn_);
    wide_ = !dsn_.empty() && dsn_.back() == 'U';
    // The suffix keeps the two builds' routines apart in a shared database: Name("qmr_arith")
    // gives "qmr_arith_u" in the wide build and "qmr_arith_a" otherwise.
    suffix_ = wide_ ? "u" : "a";
    qmr_test::DmTest::SetUp();
  }
  void TearDown() override {
    // The drops run only while a statement handle exists. Their results are ignored, so a routine
    // that is already gone does not fail the test.
    if (stmt_ != nullptr) {
      for (const std::string& drop : drops_) {
        // Closing first frees the statement from any open result, so each drop can execute.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLExecDirect(stmt_, (SQLCHAR*)drop.c_str(), SQL_NTS);
      }
    }
    qmr_test::DmTest::TearDown();
  }
  std::vector<std::string> States() { return qmr_test::States(SQL_HANDLE_STMT, stmt_); }
  // Every routine name in these tests goes through here, so both builds can run against one
  // database without clashing.
  std::string Name(const std::string& stem) const { return stem + "_" + suffix_; }

  // Creates a routine, dropping an older one of that name first; it is
  // dropped again at the end of the test.
  void Create(const std::string& kind, const std::string& name, const std::string& ddl) {
    // Derby and H2 get a DROP without IF EXISTS. On the first run that drop fails for an absent
    // routine, and its result is not checked.
    const std::string drop = db_ == Db::Derby || db_ == Db::H2
                                 ? "DROP " + kind + " " + name
                                 : "DROP " + kind + " IF EXISTS " + name;
    // The statement is closed before the drop and again before the DDL, so a pending cursor cannot
    // keep either from executing.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLExecDirect(stmt_, (SQLCHAR*)drop.c_str(), SQL_NTS);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    const SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR*)ddl.c_str(), SQL_NTS);
    // On failure ASSERT returns before the push below, so TearDown only drops routines whose
    // creation succeeded.
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << ddl << "\n" << Diag(SQL_HANDLE_STMT, stmt_);
    drops_.push_back(drop);
    // Leaves the statement closed, so the test can prepare or execute on it at once.
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  // A thin pass-through that keeps SQLBindParameter's return code for the caller's ASSERT.
  SQLRETURN Bind(SQLUSMALLINT n, SQLSMALLINT io, SQLSMALLINT ctype, SQLSMALLINT sqltype,
                 SQLULEN size, SQLSMALLINT digits, void* buf, SQLLEN buflen, SQLLEN* ind) {
    return SQLBindParameter(stmt_, n, io, ctype, sqltype, size, digits, buf, buflen, ind);
  }
  // Direct execution without a prepare: the parameters must already be bound.
  SQLRETURN Run(const std::string& sql) {
    return SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
  }

  std::string dsn_;
  std::string suffix_;
  Db db_ = Db::Hsql;
  bool wide_ = false;
  std::vector<std::string> drops_;
};

// ---------------------------------------------------------------------------
// Procedures with input, output and input/output parameters.
class ProcCall : public ProcDmBase {
 protected:
  // The skip comes after the base SetUp, so db_ is known and the session is open when GTEST_SKIP
  // ends the test.
  void SetUp() override {
    ProcDmBase::SetUp();
    if (db_ == Db::H2) GTEST_SKIP() << "H2 has no output parameters";
  }
  // A Derby procedure: the Java method of QmrTestProcs behind it.
  void CreateDerby(const std::string& name, const std::string& params, const std::string& method,
                   const std::string& access = "NO SQL") {
    // `access` defaults to NO SQL. The result-set test passes "READS SQL DATA DYNAMIC RESULT SETS
    // 1" instead, so Derby lets the method return rows.
    Create("PROCEDURE", name,
           "CREATE PROCEDURE " + name + "(" + params + ") LANGUAGE JAVA PARAMETER STYLE JAVA " +
               access + " EXTERNAL NAME 'QmrTestProcs." + method + "'");
  }
  // p(IN a INTEGER, OUT b INTEGER, INOUT c INTEGER): b = 2a, c = c + a.
  // On PostgreSQL the call escape runs a function (the JDBC driver turns
  // it into a SELECT) and CALL a procedure.
  void CreateArith(const std::string& name, bool forCallKeyword) {
    // On PostgreSQL the same arithmetic is created in two forms. The CALL form makes b INOUT, and
    // the call-escape form is a function with an OUT b.
    switch (db_) {
      case Db::Pg:
        if (forCallKeyword)
          Create("PROCEDURE", name,
                 "CREATE PROCEDURE " + name +
                     "(IN a INTEGER, INOUT b INTEGER, INOUT c INTEGER)"
                     " LANGUAGE plpgsql AS $$ BEGIN b := a * 2; c := c + a; END $$");
        else
          Create("FUNCTION", name,
                 "CREATE FUNCTION " + name +
                     "(IN a INTEGER, OUT b INTEGER, INOUT c INTEGER)"
                     " LANGUAGE plpgsql AS $$ BEGIN b := a * 2; c := c + a; END $$");
        break;
      case Db::Derby:
        CreateDerby(name, "IN a INTEGER, OUT b INTEGER, INOUT c INTEGER", "arith");
        break;
      // HSQLDB takes the SQL procedure (H2 was skipped in SetUp).
      default:
        Create("PROCEDURE", name,
               "CREATE PROCEDURE " + name +
                   "(IN a INTEGER, OUT b INTEGER, INOUT c INTEGER)"
                   " BEGIN ATOMIC SET b = a * 2; SET c = c + a; END");
        break;
    }
  }
  // One OUT value of the given SQL type computed by `expr` (HSQLDB syntax
  // and PostgreSQL syntax), or on Derby by a Java method.
  void CreateOneOut(const std::string& name, const std::string& type, const std::string& hsqlExpr,
                    const std::string& pgExpr, const std::string& derbyMethod) {
    // One OUT parameter named v in all three forms. The Derby method name is the only thing that
    // decides its value there.
    if (db_ == Db::Derby)
      CreateDerby(name, "OUT v " + type, derbyMethod);
    else if (db_ == Db::Pg)
      Create("FUNCTION", name,
             "CREATE FUNCTION " + name + "(OUT v " + type +
                 ") LANGUAGE plpgsql AS $$ BEGIN v := " + pgExpr + "; END $$");
    else
      Create("PROCEDURE", name,
             "CREATE PROCEDURE " + name + "(OUT v " + type + ") BEGIN ATOMIC SET v = " + hsqlExpr +
                 "; END");
  }
};

// Prepared once and executed twice, which checks that the bound buffers are read again on each
// execution.
TEST_P(ProcCall, InOutAndInOutParametersThroughTheCallEscape) {
  const std::string p = Name("qmr_arith");
  CreateArith(p, false);
  // b starts at -1, so a missing write is visible. With a = 5 and c = 10, the procedure gives b =
  // 10 and c = 15.
  SQLINTEGER a = 5, b = -1, c = 10;
  SQLLEN aInd = 0, bInd = 0, cInd = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, (SQLCHAR*)("{call " + p + "(?,?,?)}").c_str(), SQL_NTS))
      << Diag(SQL_HANDLE_STMT, stmt_);
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aInd));
  ASSERT_EQ(SQL_SUCCESS, Bind(2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b, 0, &bInd));
  ASSERT_EQ(SQL_SUCCESS,
            Bind(3, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &c, 0, &cInd));
  SQLRETURN rc = SQLExecute(stmt_);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(10, b);
  EXPECT_EQ(15, c);
  // An integer output's indicator holds its byte length, sizeof(SQLINTEGER), which is 4.
  EXPECT_EQ(static_cast<SQLLEN>(sizeof(SQLINTEGER)), bInd);
  EXPECT_EQ(static_cast<SQLLEN>(sizeof(SQLINTEGER)), cInd);
  EXPECT_EQ(5, a) << "an input buffer is never written";

  // Executed again, the statement sends the new inputs (c holds what came
  // back) and returns fresh outputs, not the first call's.
  a = 7;
  b = -1;
  // The first execution's state is closed before the statement runs again. c still holds 15 from
  // the first call, so a = 7 gives b = 14 and c = 15 + 7 = 22.
  SQLFreeStmt(stmt_, SQL_CLOSE);
  rc = SQLExecute(stmt_);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(14, b);
  EXPECT_EQ(22, c);
}

TEST_P(ProcCall, CallKeywordWithoutEscape) {
  const std::string p = Name("qmr_arithk");
  CreateArith(p, true);
  SQLINTEGER a = 3, b = 0, c = 100;
  SQLLEN aInd = 0, bInd = 0, cInd = 0;
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aInd));
  // PostgreSQL's procedures have no OUT-only parameter the JDBC driver can
  // register through CALL: there the second one is INOUT too.
  const SQLSMALLINT second = db_ == Db::Pg ? SQL_PARAM_INPUT_OUTPUT : SQL_PARAM_OUTPUT;
  ASSERT_EQ(SQL_SUCCESS, Bind(2, second, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b, 0, &bInd));
  ASSERT_EQ(SQL_SUCCESS,
            Bind(3, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &c, 0, &cInd));
  // Executed directly rather than prepared, and without the braces of the call escape.
  const SQLRETURN rc = Run("CALL " + p + "(?, ?, ?)");
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(6, b);
  EXPECT_EQ(103, c);
}

TEST_P(ProcCall, OutputParameterCountsAsMarker) {
  // The markers of a call escape are the statement's parameters.
  const std::string p = Name("qmr_arithn");
  CreateArith(p, false);
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, (SQLCHAR*)("{call " + p + "(?,?,?)}").c_str(), SQL_NTS))
      << Diag(SQL_HANDLE_STMT, stmt_);
  SQLSMALLINT n = -1;
  // SQLNumParams is asked right after the prepare; all three markers count, outputs included.
  ASSERT_EQ(SQL_SUCCESS, SQLNumParams(stmt_, &n));
  EXPECT_EQ(3, n);
}

TEST_P(ProcCall, TruncatedCharacterOutputKeepsItsWarningAndFullLength) {
  const std::string p = Name("qmr_text");
  // This text is 21 bytes long, and the indicator below must report all of them.
  const std::string text = "Hello procedure world";  // 21 characters
  CreateOneOut(p, "VARCHAR(40)", "'" + text + "'", "'" + text + "'", "text");
  char small[6];
  // The buffer is filled with '#' so that a missing terminator would show in the comparison below.
  std::memset(small, '#', sizeof small);
  SQLLEN ind = 0;
  ASSERT_EQ(SQL_SUCCESS,
            Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, small, sizeof small, &ind));
  const SQLRETURN rc = Run("{call " + p + "(?)}");
  ASSERT_EQ(SQL_SUCCESS_WITH_INFO, rc) << Diag(SQL_HANDLE_STMT, stmt_);
  const std::vector<std::string> states = States();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ("01004", states[0]);
  // A 6-byte buffer holds 5 characters plus the terminator, so only "Hello" arrives.
  EXPECT_STREQ("Hello", small);
  EXPECT_EQ(static_cast<SQLLEN>(text.size()), ind) << "the indicator holds the whole length";

  if (wide_) {
    SQLWCHAR wsmall[4];
    SQLLEN wind = 0;
    SQLFreeStmt(stmt_, SQL_CLOSE);
    // Parameters are reset so that parameter 1 can be bound again as a wide buffer.
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, wsmall,
                                sizeof wsmall, &wind));
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, Run("{call " + p + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_FALSE(States().empty());
    EXPECT_EQ("01004", States()[0]);
    // Four SQLWCHARs (8 bytes) hold three characters plus a terminator, and the indicator is the
    // full length in bytes: 2 * 21 = 42.
    EXPECT_EQ(std::u16string(u"Hel"), std::u16string(reinterpret_cast<char16_t*>(wsmall)));
    EXPECT_EQ(static_cast<SQLLEN>(2 * text.size()), wind);
  }
}

// A buffer declared huge costs what the value needs: 2^31 failed HY001 and
// a gigabyte was allocated and touched for a short value.
TEST_P(ProcCall, AHugeOutputBufferCostsOnlyItsValue) {
  const std::string p = Name("qmr_huge"), text = "Hello procedure world";
  CreateOneOut(p, "VARCHAR(40)", "'" + text + "'", "'" + text + "'", "text");
  // The declared lengths are 2^30 and 2^31, while the real buffer is only 64 bytes. A 21-byte
  // value still fits, so only memory growth can tell the cases apart.
  for (const SQLLEN declared : {SQLLEN{1} << 30, SQLLEN{1} << 31}) {
    char buf[64] = {};
    SQLLEN ind = 0;
    rusage before{}, after{};
    Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2147483647, 0, buf, declared, &ind);
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(SQL_SUCCESS, Run("{call " + p + "(?)}")) << declared << Diag(SQL_HANDLE_STMT, stmt_);
    // The peak resident size is compared before and after the call. The limit of 64 * 1024 is read
    // as kilobytes, as the failure message says.
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(text, buf);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << declared << ": kB grown";
    // Closed between iterations, so the second declared size runs on a clean statement.
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
}

TEST_P(ProcCall, NullOutputGivesNullIndicator) {
  const std::string p = Name("qmr_null");
  CreateOneOut(p, "INTEGER", "NULL", "NULL", "nullInt");
  // v starts at 77, so the test relies on the indicator, not on the buffer, to show NULL.
  SQLINTEGER v = 77;
  SQLLEN ind = 0;
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &v, 0, &ind));
  ASSERT_EQ(SQL_SUCCESS, Run("{call " + p + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(SQL_NULL_DATA, ind);

  // A character output that is NULL too.
  const std::string q = Name("qmr_nullc");
  CreateOneOut(q, "VARCHAR(10)", "NULL", "NULL", "nullText");
  // "unchanged" is the starting text; only the indicator is checked for a NULL.
  char text[16] = "unchanged";
  SQLLEN tind = 0;
  // Clears the integer binding before parameter 1 is bound to the character buffer for the second
  // routine.
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  ASSERT_EQ(SQL_SUCCESS,
            Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, sizeof text, &tind));
  ASSERT_EQ(SQL_SUCCESS, Run("{call " + q + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(SQL_NULL_DATA, tind);
}

TEST_P(ProcCall, EveryCommonTypeComesBack) {
  const std::string p = Name("qmr_types");
  const std::string nonAscii =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xE6\x97\xA5";  // Grüße € 日
  // The same seven outputs are made in each backend's syntax, with the same values.
  if (db_ == Db::Derby) {
    CreateDerby(p,
                "OUT i INTEGER, OUT b BIGINT, OUT d DOUBLE, OUT n DECIMAL(12,2), OUT v VARCHAR(40),"
                " OUT dt DATE, OUT ts TIMESTAMP",
                "types");
  } else if (db_ == Db::Pg) {
    Create("FUNCTION", p,
           "CREATE FUNCTION " + p +
               "(OUT i INTEGER, OUT b BIGINT, OUT d DOUBLE PRECISION, OUT n NUMERIC(12,2),"
               " OUT v VARCHAR(40), OUT dt DATE, OUT ts TIMESTAMP) LANGUAGE plpgsql AS $$ BEGIN"
               " i := -42; b := 9000000000123; d := 2.5; n := 1234.56; v := '" +
               nonAscii +
               "';"
               " dt := DATE '2024-02-29'; ts := TIMESTAMP '2024-02-29 13:05:09.5'; END $$");
  } else {
    Create("PROCEDURE", p,
           "CREATE PROCEDURE " + p +
               "(OUT i INTEGER, OUT b BIGINT, OUT d DOUBLE, OUT n DECIMAL(12,2),"
               " OUT v VARCHAR(40), OUT dt DATE, OUT ts TIMESTAMP) BEGIN ATOMIC"
               " SET i = -42; SET b = 9000000000123; SET d = 2.5; SET n = 1234.56; SET v = '" +
               nonAscii +
               "'; SET dt = DATE '2024-02-29';"
               " SET ts = TIMESTAMP '2024-02-29 13:05:09.5'; END");
  }
  SQLINTEGER i = 0;
  SQLBIGINT b = 0;
  double d = 0;
  char n[32] = "";
  SQLCHAR v8[64] = "";
  SQLWCHAR v16[64] = {};
  SQL_DATE_STRUCT dt{};
  SQL_TIMESTAMP_STRUCT ts{};
  // One indicator per output, indexed by parameter number minus one.
  SQLLEN ind[7] = {};
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, &ind[0]));
  ASSERT_EQ(SQL_SUCCESS,
            Bind(2, SQL_PARAM_OUTPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b, 0, &ind[1]));
  ASSERT_EQ(SQL_SUCCESS, Bind(3, SQL_PARAM_OUTPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0, &ind[2]));
  // DECIMAL(12,2) is read as text into a 32-byte buffer, so the database's own formatting of
  // 1234.56 is checked.
  ASSERT_EQ(SQL_SUCCESS,
            Bind(4, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 2, n, sizeof n, &ind[3]));
  // The wide build reads the non-ASCII text as UTF-16, and the other build reads it as UTF-8
  // bytes.
  if (wide_)
    ASSERT_EQ(SQL_SUCCESS, Bind(5, SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, v16,
                                sizeof v16, &ind[4]));
  else
    ASSERT_EQ(SQL_SUCCESS,
              Bind(5, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, v8, sizeof v8, &ind[4]));
  ASSERT_EQ(SQL_SUCCESS,
            Bind(6, SQL_PARAM_OUTPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &dt, 0, &ind[5]));
  ASSERT_EQ(SQL_SUCCESS, Bind(7, SQL_PARAM_OUTPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6,
                              &ts, 0, &ind[6]));
  const SQLRETURN rc = Run("{call " + p + "(?,?,?,?,?,?,?)}");
  ASSERT_EQ(SQL_SUCCESS, rc) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(-42, i);
  EXPECT_EQ(9000000000123LL, b);
  EXPECT_DOUBLE_EQ(2.5, d);
  EXPECT_STREQ("1234.56", n);
  // The length of "1234.56" is 7 characters, with no padding to the declared precision.
  EXPECT_EQ(7, ind[3]);
  if (wide_) {
    const std::u16string want = FromUtf8(nonAscii);
    EXPECT_EQ(want, std::u16string(reinterpret_cast<char16_t*>(v16)));
    // The wide indicator counts bytes: two per UTF-16 unit of the converted text.
    EXPECT_EQ(static_cast<SQLLEN>(2 * want.size()), ind[4]);
  } else {
    EXPECT_EQ(nonAscii, std::string(reinterpret_cast<char*>(v8)));
    EXPECT_EQ(static_cast<SQLLEN>(nonAscii.size()), ind[4]);
  }
  EXPECT_EQ(2024, dt.year);
  EXPECT_EQ(2, dt.month);
  EXPECT_EQ(29, dt.day);
  EXPECT_EQ(2024, ts.year);
  EXPECT_EQ(29, ts.day);
  EXPECT_EQ(13, ts.hour);
  EXPECT_EQ(5, ts.minute);
  EXPECT_EQ(9, ts.second);
  // The .5 second appears as nanoseconds in the fraction field: 500000000.
  EXPECT_EQ(500000000u, ts.fraction);
}

TEST_P(ProcCall, OutputConvertedIntoAnotherCType) {
  // Bound with a C type other than the SQL type's own: DECIMAL into a
  // double, SMALLINT into a 32-bit integer, DATE into a timestamp structure
  // and TIMESTAMP into a date structure.
  const std::string p = Name("qmr_mixed");
  if (db_ == Db::Derby)
    CreateDerby(p, "OUT n DECIMAL(12,3), OUT sm SMALLINT, OUT dt DATE, OUT ts TIMESTAMP", "mixed");
  else if (db_ == Db::Pg)
    Create("FUNCTION", p,
           "CREATE FUNCTION " + p +
               "(OUT n NUMERIC(12,3), OUT sm SMALLINT, OUT dt DATE, OUT ts TIMESTAMP) LANGUAGE"
               " plpgsql AS $$ BEGIN n := -98.125; sm := 300; dt := DATE '2024-02-29';"
               " ts := TIMESTAMP '2024-02-29 13:05:09.5'; END $$");
  else
    Create("PROCEDURE", p,
           "CREATE PROCEDURE " + p +
               "(OUT n DECIMAL(12,3), OUT sm SMALLINT, OUT dt DATE, OUT ts TIMESTAMP) BEGIN ATOMIC"
               " SET n = -98.125; SET sm = 300; SET dt = DATE '2024-02-29';"
               " SET ts = TIMESTAMP '2024-02-29 13:05:09.5'; END");
  // Each output is bound to a C type that differs from its SQL type, so the driver must convert.
  double n = 0;
  SQLINTEGER sm = 0;
  SQL_TIMESTAMP_STRUCT dt;
  // The timestamp struct is filled with 0x7F bytes, so that time fields left unwritten would fail
  // the zero checks below.
  std::memset(&dt, 0x7F, sizeof dt);
  SQL_DATE_STRUCT ts{};
  SQLLEN ind[4] = {};
  ASSERT_EQ(SQL_SUCCESS,
            Bind(1, SQL_PARAM_OUTPUT, SQL_C_DOUBLE, SQL_DECIMAL, 12, 3, &n, 0, &ind[0]));
  ASSERT_EQ(SQL_SUCCESS,
            Bind(2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_SMALLINT, 0, 0, &sm, 0, &ind[1]));
  ASSERT_EQ(SQL_SUCCESS,
            Bind(3, SQL_PARAM_OUTPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, 10, 0, &dt, 0, &ind[2]));
  ASSERT_EQ(SQL_SUCCESS,
            Bind(4, SQL_PARAM_OUTPUT, SQL_C_TYPE_DATE, SQL_TYPE_TIMESTAMP, 26, 6, &ts, 0, &ind[3]));
  const SQLRETURN rc = Run("{call " + p + "(?,?,?,?)}");
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diag(SQL_HANDLE_STMT, stmt_);
  // -98.125 is exact in binary, so the double can be compared exactly.
  EXPECT_DOUBLE_EQ(-98.125, n);
  EXPECT_EQ(300, sm);
  EXPECT_EQ(2024, dt.year);
  EXPECT_EQ(2, dt.month);
  EXPECT_EQ(29, dt.day);
  // A DATE converted into a timestamp struct must get a zero time of day and a zero fraction.
  EXPECT_EQ(0, dt.hour);
  EXPECT_EQ(0, dt.minute);
  EXPECT_EQ(0, dt.second);
  EXPECT_EQ(0u, dt.fraction);
  EXPECT_EQ(2024, ts.year);
  EXPECT_EQ(2, ts.month);
  EXPECT_EQ(29, ts.day);
  // No output may come back as NULL.
  for (SQLLEN i : ind) EXPECT_NE(SQL_NULL_DATA, i);
}

TEST_P(ProcCall, NumericStructOutput) {
  const std::string p = Name("qmr_num");
  CreateOneOut(p, "DECIMAL(12,3)", "-98.125", "-98.125", "decimal");
  SQL_NUMERIC_STRUCT num{};
  SQLLEN ind = 0;
  // The binding alone sets the C type to SQL_C_NUMERIC. Precision and scale are then set on the
  // application descriptor's record 1.
  ASSERT_EQ(SQL_SUCCESS,
            Bind(1, SQL_PARAM_OUTPUT, SQL_C_NUMERIC, SQL_DECIMAL, 12, 3, &num, sizeof num, &ind));
  // The descriptor's precision and scale decide how the value is scaled.
  SQLHDESC apd = nullptr;
  ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt_, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr));
  ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 1, SQL_DESC_PRECISION, (SQLPOINTER)12, 0));
  ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 1, SQL_DESC_SCALE, (SQLPOINTER)3, 0));
  // The data pointer is set last, after the fields that shape the value, so the record is bound
  // again to num.
  ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, &num, 0));
  ASSERT_EQ(SQL_SUCCESS, Run("{call " + p + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
  // In SQL_NUMERIC_STRUCT a sign of 0 means negative and 1 means positive.
  EXPECT_EQ(0, num.sign) << "negative";
  EXPECT_EQ(3, num.scale);
  // val holds the scaled magnitude little-endian. -98.125 at scale 3 gives 98125, which is below
  // 2^24, so three bytes hold it.
  const unsigned value = num.val[0] | (num.val[1] << 8) | (num.val[2] << 16);
  EXPECT_EQ(98125u, value);
}

TEST_P(ProcCall, LongOutputArrivesWholeIntoALargeBuffer) {
  // Longer than any default width: the application's buffer decides.
  const std::string p = Name("qmr_long");
  // 8999 'x' plus 'y' makes 9000 characters, more than any default width.
  CreateOneOut(p, "VARCHAR(12000)", "REPEAT('x', 8999) || 'y'", "repeat('x', 8999) || 'y'",
               "longText");
  // The buffer is 20001 bytes of '#', so the terminator written after the 9000 characters ends the
  // string compared below.
  std::vector<char> buf(20001, '#');
  SQLLEN ind = 0;
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 12000, 0, buf.data(),
                              static_cast<SQLLEN>(buf.size()), &ind));
  ASSERT_EQ(SQL_SUCCESS, Run("{call " + p + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
  ASSERT_EQ(9000, ind);
  EXPECT_EQ(std::string(8999, 'x') + "y", std::string(buf.data()));

  if (wide_) {
    // The wide buffer holds 12001 units filled with 0x2323 and is declared as 24002 bytes. The
    // indicator is 9000 * 2 = 18000 bytes, and unit 9000 must be the terminator.
    std::vector<SQLWCHAR> wbuf(12001, 0x2323);
    SQLLEN wind = 0;
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_WVARCHAR, 12000, 0,
                                wbuf.data(), static_cast<SQLLEN>(wbuf.size() * 2), &wind));
    ASSERT_EQ(SQL_SUCCESS, Run("{call " + p + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(18000, wind);
    EXPECT_EQ(u'y', wbuf[8999]);
    EXPECT_EQ(0, wbuf[9000]);
  }
}

TEST_P(ProcCall, LongInputOutputValueComesBackWhole) {
  // An INOUT text longer than what was sent: the buffer is the width.
  const std::string p = Name("qmr_grow");
  if (db_ == Db::Derby)
    CreateDerby(p, "INOUT v VARCHAR(8000)", "grow");
  else if (db_ == Db::Pg)
    Create("FUNCTION", p,
           "CREATE FUNCTION " + p +
               "(INOUT v VARCHAR(8000)) LANGUAGE plpgsql AS $$ BEGIN"
               " v := v || repeat('z', 5000); END $$");
  else
    Create("PROCEDURE", p,
           "CREATE PROCEDURE " + p +
               "(INOUT v VARCHAR(8000)) BEGIN ATOMIC"
               " SET v = v || REPEAT('z', 5000); END");
  // The buffer starts as "abc" with its terminator, and SQL_NTS takes the input length from that
  // terminator.
  std::vector<char> buf(8001, 0);
  std::memcpy(buf.data(), "abc", 4);
  SQLLEN ind = SQL_NTS;
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 8000, 0,
                              buf.data(), static_cast<SQLLEN>(buf.size()), &ind));
  ASSERT_EQ(SQL_SUCCESS, Run("{call " + p + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
  // 3 sent characters plus 5000 appended give 5003. The buffer's 8001 bytes, not the input length,
  // bound the output.
  ASSERT_EQ(5003, ind);
  EXPECT_EQ("abc" + std::string(5000, 'z'), std::string(buf.data()));
}

TEST_P(ProcCall, ProcedureWithInputReturnsAResultSet) {
  const std::string p = Name("qmr_rows");
  // Each backend returns rows of k and k*k for k from 1 to n: a Derby Java method, a PostgreSQL
  // table function, or an HSQLDB cursor left open WITH RETURN.
  if (db_ == Db::Derby)
    CreateDerby(p, "IN n INTEGER", "rows", "READS SQL DATA DYNAMIC RESULT SETS 1");
  else if (db_ == Db::Pg)
    Create("FUNCTION", p,
           "CREATE FUNCTION " + p +
               "(n INTEGER) RETURNS TABLE(k INTEGER, sq INTEGER)"
               " LANGUAGE sql AS $$ SELECT g, g * g FROM generate_series(1, n) g $$");
  else
    Create("PROCEDURE", p,
           "CREATE PROCEDURE " + p +
               "(IN n INTEGER) READS SQL DATA DYNAMIC RESULT SETS 1"
               " BEGIN ATOMIC DECLARE cur CURSOR WITH RETURN FOR"
               " SELECT c1, c1 * c1 FROM (VALUES (1), (2), (3), (4), (5)) AS t(c1) WHERE c1 <= n;"
               " OPEN cur; END");
  // With n = 3 only the rows for 1, 2 and 3 come back, so the filter on the input is checked.
  SQLINTEGER n = 3;
  SQLLEN nInd = 0;
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &nInd));
  ASSERT_TRUE(SQL_SUCCEEDED(Run("{call " + p + "(?)}"))) << Diag(SQL_HANDLE_STMT, stmt_);
  SQLSMALLINT cols = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt_, &cols));
  ASSERT_EQ(2, cols);
  std::vector<int> squares;
  // Fetching stops at the first result that is not SQL_SUCCESS, which is normally SQL_NO_DATA
  // after the last row.
  while (SQLFetch(stmt_) == SQL_SUCCESS) {
    SQLINTEGER k = 0, sq = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 1, SQL_C_SLONG, &k, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 2, SQL_C_SLONG, &sq, 0, nullptr));
    EXPECT_EQ(k * k, sq);
    squares.push_back(sq);
  }
  // The squares must arrive in the order 1, 4, 9.
  EXPECT_EQ((std::vector<int>{1, 4, 9}), squares);
}

TEST_P(ProcCall, OutputIntoCharacterBufferFromInteger) {
  // An INTEGER output read as text: converted, not cut to a default width.
  const std::string p = Name("qmr_itxt");
  CreateOneOut(p, "INTEGER", "-123456", "-123456", "intValue");
  char text[16] = "";
  SQLLEN ind = 0;
  // Column size 10 does not cut the text. -123456 converts to 7 characters within the 16-byte
  // buffer.
  ASSERT_EQ(SQL_SUCCESS,
            Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, text, sizeof text, &ind));
  ASSERT_EQ(SQL_SUCCESS, Run("{call " + p + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_STREQ("-123456", text);
  EXPECT_EQ(7, ind);
}

// Each DSN from TestDsns becomes one instance; H2 instances skip in SetUp.
INSTANTIATE_TEST_SUITE_P(AnyBackend, ProcCall, ::testing::ValuesIn(qmr_test::TestDsns()));

// ---------------------------------------------------------------------------
// A function's value through {? = call f(?)}.
class FunctionValue : public ProcDmBase {
 protected:
  // Skipped on HSQLDB, so the default branch of CreateAbs is never reached with a routine to
  // create.
  void SetUp() override {
    ProcDmBase::SetUp();
    if (db_ == Db::Hsql) GTEST_SKIP() << "HSQLDB takes the leading marker as an input";
  }
  // f(x INTEGER) RETURNS INTEGER: |x|.
  void CreateAbs(const std::string& name) {
    switch (db_) {
      case Db::Pg:
        Create("FUNCTION", name,
               "CREATE FUNCTION " + name +
                   "(x INTEGER) RETURNS INTEGER LANGUAGE sql AS"
                   " $$ SELECT abs(x) $$");
        break;
      case Db::H2:
        // H2 maps the alias straight onto the Java int overload of Math.abs.
        Create("ALIAS", name, "CREATE ALIAS " + name + " FOR 'java.lang.Math.abs(int)'");
        break;
      case Db::Derby:
        Create("FUNCTION", name,
               "CREATE FUNCTION " + name +
                   "(x INTEGER) RETURNS INTEGER LANGUAGE JAVA"
                   " PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'java.lang.Math.abs'");
        break;
      // No routine is made here; only the skipped HSQLDB backend gets this far.
      default: break;
    }
  }
};

TEST_P(FunctionValue, ReturnValueLandsInTheFirstMarker) {
  const std::string f = Name("qmr_abs");
  CreateAbs(f);
  SQLINTEGER x = -17, r = 0;
  SQLLEN xInd = 0, rInd = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, (SQLCHAR*)("{? = call " + f + "(?)}").c_str(), SQL_NTS))
      << Diag(SQL_HANDLE_STMT, stmt_);
  SQLSMALLINT n = 0;
  // The leading return-value marker counts as a parameter, so the statement has 2.
  ASSERT_EQ(SQL_SUCCESS, SQLNumParams(stmt_, &n));
  EXPECT_EQ(2, n);
  // Marker 1 is the function's value and is bound as output; marker 2 is the argument.
  ASSERT_EQ(SQL_SUCCESS, Bind(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r, 0, &rInd));
  ASSERT_EQ(SQL_SUCCESS, Bind(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &x, 0, &xInd));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(17, r);
  EXPECT_EQ(static_cast<SQLLEN>(sizeof r), rInd);

  x = 4;
  // r is reset to -1 so that a stale 17 or a missing write cannot pass the check that |4| = 4.
  r = -1;
  SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(4, r);
}

TEST_P(FunctionValue, ReturnValueAsText) {
  const std::string f = Name("qmr_abst");
  CreateAbs(f);
  SQLINTEGER x = -250;
  SQLLEN xInd = 0, rInd = 0;
  // An 8-byte character buffer receives the value as text. |-250| gives "250", so the indicator is
  // 3.
  char r[8] = "";
  ASSERT_EQ(SQL_SUCCESS,
            Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, r, sizeof r, &rInd));
  ASSERT_EQ(SQL_SUCCESS, Bind(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &x, 0, &xInd));
  ASSERT_EQ(SQL_SUCCESS, Run("{? = call " + f + "(?)}")) << Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_STREQ("250", r);
  EXPECT_EQ(3, rInd);
}

INSTANTIATE_TEST_SUITE_P(AnyBackend, FunctionValue, ::testing::ValuesIn(qmr_test::TestDsns()));

}  // namespace
