// Catalog columns by ODBC's rules, every backend and both builds: a table of
// many types, each SQLColumns row against ODBC's fixed sizes, SQLDescribeCol
// of the column and SQLGetTypeInfo's row of its type; routine and special
// columns' sizes; catalog text read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::Row;
// Text that T returns for a NULL field, so a NULL and an empty string compare differently; it is
// also the expected DECIMAL_DIGITS for types whose digits must be NULL.
constexpr const char* kNull = "<null>";
// Expected COLUMN_SIZE, BUFFER_LENGTH and DECIMAL_DIGITS of one type, as the text the catalog
// returns.
struct Fixed {
  const char *size, *octets, *digits;
};
// Keyed by ODBC SQL type code; ExpectFixed checks only types listed here. For example, SQL_INTEGER
// must read "10 4 0", and SQL_REAL must read "7 4 <null>".
const std::map<int, Fixed> kFixed = {
    {SQL_BIT, {"1", "1", kNull}},    {SQL_TINYINT, {"3", "1", "0"}},
    {SQL_SMALLINT, {"5", "2", "0"}}, {SQL_INTEGER, {"10", "4", "0"}},
    {SQL_BIGINT, {"19", "8", "0"}},  {SQL_REAL, {"7", "4", kNull}},
    {SQL_FLOAT, {"15", "8", kNull}}, {SQL_DOUBLE, {"15", "8", kNull}}};
// Each entry is split on ';'. The first piece is the routine's DDL, with '@' standing for its
// name; its first word is the kind used in DROP. Each later piece becomes the type of column C1,
// C2 and so on, in order.
const std::map<Db, std::string> kTypes = {  // (the routine) and the table's column types
    {Db::Hsql,
     "FUNCTION @(A INTEGER, B DOUBLE, C TIMESTAMP, D VARCHAR(9)) RETURNS TABLE (X INT)"
     " READS SQL DATA RETURN TABLE (VALUES (A));TINYINT;SMALLINT;INTEGER;BIGINT;"
     "DECIMAL(10,2);REAL;DOUBLE;BOOLEAN;CHAR(5);VARCHAR(20);LONGVARCHAR;CLOB(1000);"
     "BINARY(4);VARBINARY(8);BLOB(1000);DATE;TIME;TIME(3) WITH TIME ZONE;TIMESTAMP(6);"
     "TIMESTAMP WITH TIME ZONE;INTERVAL DAY TO SECOND;INTEGER ARRAY;BIT(3);TIME(3);UUID;"
     "INTERVAL YEAR TO MONTH;INTERVAL SECOND(4,2);NUMERIC(30,5);FLOAT;LONGVARBINARY"},
    {Db::H2,
     "ALIAS @ FOR 'java.lang.Integer.bitCount';TINYINT;SMALLINT;INTEGER;BIGINT;"
     "DECIMAL(10,2);REAL;DOUBLE PRECISION;BOOLEAN;CHAR(5);VARCHAR(20);CLOB(1000);BINARY(4);"
     "VARBINARY(8);BLOB(1000);DATE;TIME;TIMESTAMP;JSON;INTEGER ARRAY;TIMESTAMP WITH TIME ZONE;"
     "INTERVAL DAY TO SECOND;INTERVAL YEAR;INTERVAL HOUR(3) TO MINUTE;UUID;"
     "TIME(3) WITH TIME ZONE;INTERVAL YEAR TO MONTH;VARCHAR_IGNORECASE(7);ENUM('a','b');"
     "JAVA_OBJECT;CHARACTER LARGE OBJECT;BINARY VARYING(9);NUMERIC(30,5);TIMESTAMP(2)"},
    {Db::Derby,
     "PROCEDURE @(IN A BIGINT) LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME"
     " 'java.lang.Thread.sleep';SMALLINT;INTEGER;BIGINT;DECIMAL(10,2);REAL;DOUBLE;BOOLEAN;"
     "CHAR(5);VARCHAR(20);LONG VARCHAR;CLOB(1000);CHAR(4) FOR BIT DATA;VARCHAR(8) FOR BIT"
     " DATA;LONG VARCHAR FOR BIT DATA;BLOB(1000);DATE;TIME;TIMESTAMP;FLOAT;NUMERIC(30,5)"},
    {Db::Pg,
     "FUNCTION @(a int4, b timestamp, c varchar, e float8, f bool, g text, h int8, i bytea,"
     " j date) RETURNS TABLE (x int4, y text) LANGUAGE sql AS 'SELECT 1, ''a''';int2;int4;"
     "int8;numeric(10,2);float4;float8;money;bool;char(5);varchar(20);text;bytea;date;time;"
     "timestamp;timestamptz;interval;uuid;json;xml;int4[];oid;bit(3);\"char\";qcm_dom;bit(1);"
     "interval year;interval month;interval day;interval hour;interval minute;interval second;"
     "interval second(3);interval year to month;interval day to hour;interval day to minute;"
     "interval day to second;interval day to second(2);interval hour to minute;"
     "interval hour to second;interval minute to second;interval(0);timetz;timetz(2);"
     "timestamptz(0);"
     "time(3);varbit(8);inet;cidr;macaddr;point;name;jsonb;numeric;"
     "int4range;tsvector;float(10)"}};

// Fields are indexed from 0 without a bounds check.
std::string T(const Row& r, size_t c) { return r[c].null ? kNull : r[c].text; }
// Covers SQL_WLONGVARCHAR through SQL_WCHAR, -1 through 1 (which takes in SQL_LONGVARCHAR and
// SQL_CHAR), and 12, which is SQL_VARCHAR.
bool Text(int t) {
  return (t >= SQL_WLONGVARCHAR && t <= SQL_WCHAR) || (t >= -1 && t <= 1) || t == 12;
}
// SQL_LONGVARBINARY through SQL_BINARY, so SQL_VARBINARY too.
bool Binary(int t) { return t >= SQL_LONGVARBINARY && t <= SQL_BINARY; }
// The sizes ODBC fixes; `at` is the row's DATA_TYPE (0-based), size, buffer and digits after it.
void ExpectFixed(const Row& r, size_t at, const std::string& what) {
  // Offsets run from at: DATA_TYPE, then TYPE_NAME, then size, buffer and digits. SQLColumns uses
  // at = 4 (fields 6 to 8), SQLProcedureColumns uses 5 (fields 7 to 9) and SQLSpecialColumns uses
  // 2 (fields 4 to 6).
  const auto f = kFixed.find(std::stoi(r[at].text));
  if (f == kFixed.end()) return;
  // The three fields are joined into one string, so a failure shows all three at once, e.g. "10 4
  // 0".
  EXPECT_EQ(T(r, at + 2) + " " + T(r, at + 3) + " " + T(r, at + 4),
            std::string(f->second.size) + " " + f->second.octets + " " + f->second.digits)
      << what;
}

class CatColsDm : public qmr_test::DmTest {
 protected:
  // Appends "_U" or "_A" from the last letter of the test parameter, so the parameter variants
  // don't share objects. PostgreSQL folds unquoted names to lower case, and the catalog calls pass
  // the name unquoted, so the name is lowered there to match what the catalog stores.
  std::string Name(const std::string& stem) const {
    const std::string n = stem + (GetParam().back() == 'U' ? "_U" : "_A");
    return db() == Db::Pg ? qmr_test::Lower(n) : n;
  }
  // Each backend's default schema, in the case its catalog stores it.
  SQLCHAR* Schema() const {
    return (SQLCHAR*)(db() == Db::Pg ? "public" : db() == Db::Derby ? "APP" : "PUBLIC");
  }
  // Only an exact SQL_SUCCESS passes, so SQL_SUCCESS_WITH_INFO fails too. The rows are fetched
  // even after a failure, so the test goes on.
  std::vector<Row> Rows(SQLRETURN rc) {
    EXPECT_EQ(rc, SQL_SUCCESS) << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
    return qmr_test::FetchRows(stmt_);
  }
};

TEST_P(CatColsDm, ColumnsAgreeWithOdbcTheDescriptionAndTheTypeInformation) {
  // Splits kTypes on ';'. semi is set inside the length argument. On the last piece, find returns
  // npos, npos - at takes the rest, and at becomes npos, which ends the loop. For "A;B": "A" (semi
  // 1), then "B" from at 2.
  std::vector<std::string> types;
  for (size_t at = 0, semi; at != std::string::npos;
       at = semi == std::string::npos ? semi : semi + 1)
    types.push_back(kTypes.at(db()).substr(at, (semi = kTypes.at(db()).find(';', at)) - at));
  const std::string t = Name("QCM_T"), f = Name("QCM_F");
  // The DROP's result isn't checked, so a run with nothing left to drop goes on.
  Exec("DROP TABLE " + t);
  Exec("DROP " + types[0].substr(0, types[0].find(' ')) + " " + f);
  if (db() == Db::Pg) {
    // CASCADE also removes anything still built on the domain before it is recreated; one of the
    // table's columns uses it.
    Exec("DROP DOMAIN qcm_dom CASCADE");
    MustExec("CREATE DOMAIN qcm_dom AS varchar(12)");
  }
  std::string ddl;
  // Column Ci takes types[i], so row j of SQLColumns (from 0) is types[j + 1].
  for (size_t i = 1; i < types.size(); ++i)
    ddl += (i > 1 ? ", C" : "C") + std::to_string(i) + " " + types[i];
  // K comes last, so the table has types.size() columns: one per type piece, plus K.
  MustExec("CREATE TABLE " + t + " (" + ddl + ", K INTEGER PRIMARY KEY)");
  const std::vector<Row> info = Rows(SQLGetTypeInfo(stmt_, SQL_ALL_TYPES));
  // Each VARCHAR type row must also appear in the SQL_ALL_TYPES list, matched on TYPE_NAME and
  // DATA_TYPE.
  for (const Row& v : Rows(SQLGetTypeInfo(stmt_, SQL_VARCHAR))) {  // among all types in both builds
    bool listed = false;
    for (const Row& a : info) listed |= a[0].text == v[0].text && a[1].text == v[1].text;
    EXPECT_TRUE(listed) << v[0].text;
  }
  const std::vector<Row> cols = Rows(
      SQLColumns(stmt_, nullptr, 0, Schema(), SQL_NTS, (SQLCHAR*)t.c_str(), SQL_NTS, nullptr, 0));
  // Fatal, because the loop below indexes types and SQLDescribeCol columns by this count.
  ASSERT_EQ(cols.size(), types.size());
  // The open result set lets SQLDescribeCol describe column i + 1 in the same order as SQLColumns,
  // which ODBC sorts by ORDINAL_POSITION.
  MustExec("SELECT * FROM " + t);
  for (size_t i = 0; i < cols.size(); ++i) {
    const Row& r = cols[i];
    const int odbc = std::stoi(r[4].text);
    // The declared type, or "K" for the key, followed by the backend's TYPE_NAME; this labels
    // every failure in the loop.
    const std::string what = (i + 1 < types.size() ? types[i + 1] : "K") + ": " + r[5].text;
    SQLSMALLINT type = 0, digits = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), nullptr, 0,
                                          nullptr, &type, &size, &digits, nullptr));
    EXPECT_EQ(odbc, type) << what;
    // The long types' COLUMN_SIZE is not compared with the described size.
    if (odbc != SQL_LONGVARCHAR && odbc != SQL_WLONGVARCHAR && odbc != SQL_LONGVARBINARY) {
      EXPECT_EQ(T(r, 6), std::to_string(size)) << what;
    }
    ExpectFixed(r, 4, what);
    // IS_NULLABLE must be "NO" for NULLABLE 0, "YES" for 1, and the empty string otherwise, not
    // NULL.
    EXPECT_EQ(T(r, 17), r[10].text == "0" ? "NO" : r[10].text == "1" ? "YES" : "") << what;
    EXPECT_TRUE(r[0].null || !r[0].text.empty()) << what;  // no catalog is NULL
    // The numeric types are those in kFixed except SQL_BIT, plus DECIMAL and NUMERIC. Each must
    // report NUM_PREC_RADIX "10", even REAL and DOUBLE; every other type must report NULL.
    const bool number =
        (kFixed.count(odbc) != 0 && odbc != SQL_BIT) || odbc == SQL_DECIMAL || odbc == SQL_NUMERIC;
    EXPECT_EQ(T(r, 9), number ? "10" : kNull) << what;
    if (number && !r[8].null) {
      EXPECT_EQ(std::stoi(T(r, 8)), digits) << what;
    }
    // SQL_DATA_TYPE is 9 (SQL_DATETIME) for the codes SQL_TYPE_DATE through SQL_TYPE_TIMESTAMP,
    // and equals DATA_TYPE otherwise.
    EXPECT_EQ(T(r, 13), odbc >= SQL_TYPE_DATE && odbc <= SQL_TYPE_TIMESTAMP ? "9" : r[4].text)
        << what;
    // CHAR_OCTET_LENGTH is NULL exactly when the type is neither text nor binary.
    EXPECT_EQ(r[15].null, !Text(odbc) && !Binary(odbc)) << what;
    if (!r[15].null) {  // bytes of binary data, at least a byte or UTF-16 unit of text a character
      EXPECT_EQ(T(r, 7), T(r, 15)) << what;
      // Codes below -7 are the wide text types, which count two bytes per character. For example,
      // a narrow VARCHAR(20) needs at least 20 octets and a wide one at least 40; binary octets
      // must equal the size. The bound is capped at 2147483647, so a huge size doubled can't
      // exceed it.
      const long long chars = std::stoll(T(r, 6)), octets = std::stoll(T(r, 15)),
                      per = odbc < -7 ? 2 : 1;
      EXPECT_TRUE(Binary(odbc) ? octets == chars : octets >= std::min(per * chars, 2147483647LL))
          << what;
    }
    char prefix[64] = "";
    // The return code is not checked; if the call fails, prefix stays "".
    SQLColAttribute(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_LITERAL_PREFIX, prefix,
                    sizeof prefix, nullptr, nullptr);
    for (const Row& ti : info) {  // the type information's row of the type
      // Picks the type rows whose TYPE_NAME and DATA_TYPE match the column. A column with no
      // matching row gets none of these checks.
      if (ti[0].text != r[5].text || ti[1].text != r[4].text) continue;
      // A NULL LITERAL_PREFIX counts as "".
      EXPECT_EQ(ti[3].null ? "" : ti[3].text, prefix) << what;
      if (kFixed.count(odbc) != 0) {
        // The type row's COLUMN_SIZE and NUM_PREC_RADIX must equal the column's size and radix.
        EXPECT_EQ(ti[2].text + " " + T(ti, 17), T(r, 6) + " " + T(r, 9)) << what;
      }
      if (odbc >= SQL_TYPE_DATE && odbc <= SQL_TYPE_TIMESTAMP) {  // the type's largest
        EXPECT_GE(std::stoll(ti[2].text), std::stoll(T(r, 6))) << what;
      }
      if (odbc == SQL_DECIMAL || odbc == SQL_NUMERIC) {  // signed, as large and as fine
        EXPECT_GE(std::stoll(ti[2].text), std::stoll(T(r, 6))) << what;
        EXPECT_GE(std::stoll(T(ti, 14)), std::stoll(T(r, 8))) << what;
        // UNSIGNED_ATTRIBUTE "0", and MAXIMUM_SCALE at least the column's DECIMAL_DIGITS.
        EXPECT_EQ("0", T(ti, 9)) << what;
      }
    }
  }
  // Closes the cursor of the SELECT still open on stmt_; ODBC refuses a catalog call on a
  // statement with an open cursor.
  SQLFreeStmt(stmt_, SQL_CLOSE);
  for (const Row& r :
       Rows(SQLPrimaryKeys(stmt_, nullptr, 0, Schema(), SQL_NTS, (SQLCHAR*)t.c_str(), SQL_NTS)))
    EXPECT_TRUE(r[0].null || !r[0].text.empty()) << "primary key's TABLE_CAT";
  std::string routine = "CREATE " + types[0];
  // '@' in the DDL becomes f, the name dropped earlier.
  MustExec(routine.replace(routine.find('@'), 1, f));
  for (const Row& r : Rows(SQLProcedureColumns(stmt_, nullptr, 0, Schema(), SQL_NTS,
                                               (SQLCHAR*)f.c_str(), SQL_NTS, nullptr, 0))) {
    // Every parameter and result column needs a COLUMN_SIZE and a BUFFER_LENGTH.
    EXPECT_FALSE(r[7].null || r[8].null) << r[3].text;
    ExpectFixed(r, 5, r[3].text);
    // Rows named x or y, the lower-case RETURNS TABLE columns, must have COLUMN_TYPE 3
    // (SQL_RESULT_COL).
    EXPECT_TRUE(r[4].text == "3" || (r[3].text != "x" && r[3].text != "y")) << "RETURNS TABLE";
    if (r[5].text == std::to_string(SQL_TYPE_TIMESTAMP)) {  // six digits, as a column's
      // A TIMESTAMP parameter must read size 26, buffer 16 and 6 digits.
      EXPECT_EQ("26 16 6", T(r, 7) + " " + T(r, 8) + " " + T(r, 9)) << r[3].text;
    }
  }
  // A routine taking a parameter of every type the table has (H2's aliases
  // take Java's types): each parameter listed, of its column's type where
  // the routine keeps the type's length (PostgreSQL's drop it).
  const std::string g = Name("QCM_G");
  // The kind and the text after the parameter list, per backend; there is no H2 entry, and H2
  // skips this part.
  const std::map<Db, std::pair<std::string, std::string>> shape = {
      {Db::Pg, {"FUNCTION ", " RETURNS int LANGUAGE sql AS 'SELECT 1'"}},
      {Db::Hsql, {"FUNCTION ", " RETURNS INT RETURN 1"}},
      {Db::Derby,
       {"PROCEDURE ", " LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'a.b'"}}};
  if (db() != Db::H2) {
    std::string params;
    size_t n = 0;
    for (size_t i = 1; i < types.size(); ++i)
      if (types[i].find("LONG VARCHAR") == std::string::npos && ++n)  // Derby takes none
        params += (params.empty() ? "P" : ", P") + std::to_string(i) + " " + types[i];
    const auto& [kind, tail] = shape.at(db());
    Exec("DROP " + kind + g);
    MustExec("CREATE " + kind + g + "(" + params + ")" + tail);
    for (const Row& r : Rows(SQLProcedureColumns(stmt_, nullptr, 0, Schema(), SQL_NTS,
                                                 (SQLCHAR*)g.c_str(), SQL_NTS, nullptr, 0))) {
      // Only SQL_PARAM_INPUT rows are checked, so a return value row is skipped.
      if (r[4].text != "1") continue;
      // "P12" (or "p12" once PostgreSQL folds it) maps to cols[11], the column declared with
      // types[12].
      const Row& c = cols[std::stoul(r[3].text.substr(1)) - 1];
      EXPECT_TRUE(db() == Db::Pg || T(c, 4) == T(r, 5)) << r[3].text << " " << r[6].text;
      // On PostgreSQL, for type rows whose DATA_TYPE is above SQL_TYPE_DATE, the parameter's
      // COLUMN_SIZE must equal the type's listed COLUMN_SIZE.
      for (const Row& ti : info)  // PostgreSQL's default fraction, the type's largest
        if (db() == Db::Pg && ti[0].text == r[6].text && std::stoi(ti[1].text) > SQL_TYPE_DATE) {
          EXPECT_EQ(ti[2].text, T(r, 7)) << r[6].text;
        }
      // Each input row uses up one counted parameter, so n reaches 0 only if every one was listed.
      --n;
    }
    EXPECT_EQ(0u, n) << "parameters not listed";
  }
  // What lists the routine's parameters lists the routine, once, as its kind.
  const std::vector<Row> procs =
      Rows(SQLProcedures(stmt_, nullptr, 0, Schema(), SQL_NTS, (SQLCHAR*)f.c_str(), SQL_NTS));
  ASSERT_EQ(1u, procs.size());
  const std::string kind = types[0].substr(0, types[0].find(' '));
  // PROCEDURE_TYPE 1 is SQL_PT_PROCEDURE and 2 is SQL_PT_FUNCTION; FUNCTION and ALIAS both expect
  // 2.
  EXPECT_EQ(kind == "PROCEDURE" ? "1" : "2", procs[0][7].text);  // H2's alias returns a value
  for (SQLUSMALLINT kind : {SQL_BEST_ROWID, SQL_ROWVER})
    for (const Row& r :
         Rows(SQLSpecialColumns(stmt_, kind, nullptr, 0, Schema(), SQL_NTS, (SQLCHAR*)t.c_str(),
                                SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE))) {
      // COLUMN_SIZE and BUFFER_LENGTH must both be set, for both kinds of special column.
      EXPECT_FALSE(r[4].null || r[5].null) << r[1].text;
      ExpectFixed(r, 2, r[1].text);
    }
}

// Every routine kind through both procedure calls: SQLProcedures lists it
// once, SQLProcedureColumns its parameters, return value and result columns
// as COLUMN_TYPE:ORDINAL_POSITION, both with one PROCEDURE_CAT; with a
// column pattern, those it matches.
struct Routine {
  Db db;
  // columns lists the expected rows, in order, as COLUMN_TYPE:ORDINAL_POSITION, e.g. "5:0 1:1" for
  // a return value and then one input. matched is the list for the column pattern; a null pattern
  // means no second query.
  const char *kind, *ddl, *columns, *pattern = nullptr, *matched = nullptr;
};
// Escaped in C, so the pattern reads R%\_V_LUE: "\_" matches a literal underscore and each bare
// '_' any one character.
const Routine kRoutines[] = {
    {Db::Hsql, "PROCEDURE", "(IN A INT, OUT B INT) BEGIN ATOMIC SET B = A; END", "1:1 4:2"},
    // A function's value and table come from its call's description.
    {Db::Hsql, "FUNCTION", "(A INT, B VARCHAR(5)) RETURNS BIGINT RETURN A", "5:0 1:1 1:2", "A",
     "1:1"},
    {Db::Hsql, "FUNCTION", "() RETURNS DECIMAL(10,2) RETURN 1.5", "5:0", "R%\\_V_LUE", "5:0"},
    {Db::Hsql, "FUNCTION",
     "(A INT) RETURNS TABLE (X INT, Y VARCHAR(10)) READS SQL DATA"
     " RETURN TABLE (VALUES (A, 'a'))",
     "1:1 3:1 3:2", "Y", "3:2"},
    {Db::Derby, "PROCEDURE",
     "(IN A INT, OUT B INT) LANGUAGE JAVA PARAMETER STYLE JAVA"
     " NO SQL EXTERNAL NAME 'a.b'",
     "1:1 4:2"},
    {Db::Derby, "FUNCTION",
     "(A INT) RETURNS BIGINT LANGUAGE JAVA PARAMETER STYLE JAVA"
     " NO SQL EXTERNAL NAME 'a.b'",
     "5:0 1:1"},
    {Db::Pg, "PROCEDURE", "(a int, b text) LANGUAGE sql AS 'SELECT 1'", "1:1 1:2"},
    {Db::Pg, "PROCEDURE", "(a int, INOUT b int) LANGUAGE sql AS 'SELECT 1'", "1:1 2:2"},
    {Db::Pg, "FUNCTION", "(a int) RETURNS int8 LANGUAGE sql AS 'SELECT 1::int8'", "5:0 1:1"},
    {Db::Pg, "FUNCTION",
     "(a int) RETURNS TABLE (x int, y text) LANGUAGE sql"
     " AS 'SELECT 1, ''a'''",
     "1:1 3:1 3:2", "y", "3:2"},
    {Db::Pg, "FUNCTION",
     "(a int) RETURNS SETOF pg_namespace LANGUAGE sql"
     " AS 'SELECT * FROM pg_namespace'",
     "1:1 3:1 3:2 3:3 3:4", "nsp_%", "3:2 3:3 3:4"},
    // OUT parameters: of a set of rows its columns, of one row parameters.
    {Db::Pg, "FUNCTION",
     "(a int, OUT x int, OUT y text) RETURNS SETOF record LANGUAGE sql"
     " AS 'SELECT 1, ''a'''",
     "1:1 3:1 3:2"},
    {Db::Pg, "FUNCTION", "(a int, OUT x int, OUT y text) LANGUAGE sql AS 'SELECT 1, ''a'''",
     "1:1 4:2 4:3"},
    {Db::H2, "ALIAS", " FOR 'java.lang.Integer.bitCount'", "5:0 1:1"}};

TEST_P(CatColsDm, EveryRoutineKindThroughBothProcedureCalls) {
  int n = 0;
  for (const Routine& k : kRoutines) {
    if (k.db != db()) continue;
    // n counts only this backend's routines, giving QCM_R1, QCM_R2 and so on.
    const std::string f = Name("QCM_R" + std::to_string(++n)), what = f + " " + k.ddl;
    Exec(std::string("DROP ") + k.kind + " " + f);
    MustExec(std::string("CREATE ") + k.kind + " " + f + k.ddl);
    const std::vector<Row> procs =
        Rows(SQLProcedures(stmt_, nullptr, 0, Schema(), SQL_NTS, (SQLCHAR*)f.c_str(), SQL_NTS));
    ASSERT_EQ(1u, procs.size()) << what;
    // The first query passes no column pattern and must list every row; a second query with the
    // pattern runs only when the routine has one.
    std::vector<std::pair<const char*, const char*>> asks = {{nullptr, k.columns}};
    if (k.pattern != nullptr) asks.emplace_back(k.pattern, k.matched);
    for (const auto& [pattern, want] : asks) {
      std::string got;
      for (const Row& r :
           Rows(SQLProcedureColumns(stmt_, nullptr, 0, Schema(), SQL_NTS, (SQLCHAR*)f.c_str(),
                                    SQL_NTS, (SQLCHAR*)pattern, pattern ? SQL_NTS : 0))) {
        // A NULL ORDINAL_POSITION shows as "<null>" and fails the comparison.
        got += (got.empty() ? "" : " ") + r[4].text + ":" + T(r, 17);
        EXPECT_EQ(T(procs[0], 0), T(r, 0)) << what;
        EXPECT_TRUE(r[0].null || !r[0].text.empty()) << what;
      }
      // Compared as one string, so the order of the rows counts.
      EXPECT_EQ(want, got) << what << " " << (pattern != nullptr ? pattern : "");
    }
    Exec(std::string("DROP ") + k.kind + " " + f);
  }
}

// Catalog text whole: a name as long as the database allows (H2 256
// characters, HSQLDB and Derby 128, PostgreSQL 63 bytes), in three-byte
// UTF-8, free text past any fixed room, a default past COLUMN_DEF's as
// TRUNCATED, and a table's one catalog in every call (Derby's none).
TEST_P(CatColsDm, CatalogTextComesWholeOrTruncated) {
  // Name("_") adds 3 characters, so euros = chars - 3 gives exactly 256 or 128 characters. On
  // PostgreSQL, 20 three-byte euro signs make 60 bytes and the suffix adds 3, for 63.
  std::string name = Name("_"), h2 = ", N ENUM('v0'";
  const size_t chars = db() == Db::H2 ? 256 : 128, euros = db() == Db::Pg ? 20 : chars - 3;
  for (size_t i = 0; i < euros; ++i) name = "€" + name;  // PostgreSQL: 60 bytes and 3
  // Pads with 'x' up to 63 bytes when the name is shorter.
  if (db() == Db::Pg) name = std::string(63 - name.size(), 'x') + name;
  // H2's ENUM holds values 'v0' through 'v40'; its closing parenthesis is added in the CREATE
  // TABLE.
  for (int i = 1; i <= 40; ++i) h2 += ", 'v" + std::to_string(i) + "'";
  const std::string q = '"' + name + '"', remark(5000, 'r'),
                    def(db() == Db::Derby ? 250 : 300, 'd');
  Exec("DROP TABLE " + q);  // Derby's own catalog query fails on a default past 254 characters
  // The table's first column bears its name, and F refers back to the table's own key, so every
  // catalog call finds the same long name.
  MustExec("CREATE TABLE " + q + " (" + q + " INT PRIMARY KEY, F INT REFERENCES " + q +
           ", D VARCHAR(400) DEFAULT '" + def + "'" + (db() == Db::H2 ? h2 + ")" : "") + ")");
  if (db() != Db::Derby) MustExec("COMMENT ON TABLE " + q + " IS '" + remark + "'");
  // A partial index whose WHERE clause carries the remark, which makes FILTER_CONDITION long.
  if (db() == Db::Pg) MustExec("CREATE INDEX ON " + q + " (d) WHERE d <> '" + remark + "'");
  auto* t = (SQLCHAR*)name.c_str();
  // at(0) throws if the call returns no rows.
  auto one = [&](SQLRETURN rc) { return Rows(rc).at(0); };
  const Row tab = one(SQLTables(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, nullptr, 0)),
            key = one(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS)),
            fk = one(SQLForeignKeys(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, nullptr, 0, nullptr,
                                    0, nullptr, 0)),
            best = one(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, t, SQL_NTS,
                                         SQL_SCOPE_CURROW, SQL_NULLABLE));
  const auto cols = Rows(SQLColumns(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, nullptr, 0)),
             stats = Rows(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, SQL_INDEX_ALL,
                                        SQL_QUICK));
  const bool pg = db() == Db::Pg, derby = db() == Db::Derby;
  // Each case gives the row, the field and the text the field must end with; an empty expectation
  // skips the case.
  const std::tuple<const char*, const Row*, size_t, std::string> cases[] = {
      // the text's end
      {"SQLTables TABLE_NAME", &tab, 2, name},
      {"SQLTables REMARKS", &tab, 4, derby ? "" : remark},
      {"SQLColumns COLUMN_NAME", &cols.at(0), 3, name},
      {"SQLColumns COLUMN_DEF", &cols.at(2), 12, derby ? def + "'" : "TRUNCATED"},
      {"SQLColumns TYPE_NAME", &cols.back(), 5, db() == Db::H2 ? "'v39', 'v40')" : ""},
      {"SQLStatistics FILTER_CONDITION", &stats.back(), 12, pg ? remark + "'::text)" : ""},
      {"SQLSpecialColumns COLUMN_NAME", &best, 1, name},
      {"SQLColumns TABLE_CAT", &cols.at(0), 0, T(tab, 0)},
      {"SQLPrimaryKeys TABLE_CAT", &key, 0, T(tab, 0)},
      {"SQLStatistics TABLE_CAT", &stats.at(0), 0, T(tab, 0)},
      {"SQLForeignKeys FKTABLE_CAT", &fk, 4, T(tab, 0)}};
  for (const auto& [what, row, column, end] : cases) {
    const std::string got = T(*row, column);
    if (end.empty()) continue;
    // Compares the last end.size() bytes of the field, or the whole field if it is shorter. For
    // example, "TRUNCATED" is checked against the default's last 9 bytes.
    EXPECT_EQ(end, got.substr(got.size() - std::min(got.size(), end.size()))) << what;
  }
}

// A PostgreSQL routine's text parameter, which keeps no length, called with
// a buffer of the size SQLProcedureColumns gives it.
TEST_P(CatColsDm, UnboundedTextParameterCallsWithItsDescribedSize) {
  if (db() != Db::Pg) GTEST_SKIP() << "the others' text parameters have a bound";
  // 254 characters, so the 255-character result just fits the described size.
  const std::string f = Name("qcm_echo"), in(254, 'x');
  Exec("DROP FUNCTION " + f);
  MustExec("CREATE FUNCTION " + f + "(a text, OUT b text) LANGUAGE sql AS 'SELECT a || ''!'''");
  // The column pattern "b" selects only the OUT parameter's row.
  const auto b = Rows(SQLProcedureColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)f.c_str(),
                                          SQL_NTS, (SQLCHAR*)"b", SQL_NTS));
  // A text parameter with no length must be described as 255 characters taking 1020 bytes, four
  // per character.
  ASSERT_EQ("255 1020", b.at(0)[7].text + " " + b.at(0)[8].text);
  // 256 bytes holds the 255-character result plus its terminating NUL.
  std::vector<char> out(256, 0);
  SQLLEN nts = SQL_NTS, ind = 0;
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0,
                   (SQLPOINTER)in.c_str(), 0, &nts);
  SQLBindParameter(stmt_, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, out.data(), 256,
                   &ind);
  // Calls the function through the ODBC call escape, with both bound parameters.
  ASSERT_EQ(SQL_SUCCESS, Exec("{call " + f + "(?, ?)}")) << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(in + "!", std::string(out.data()));
}

QMR_ON_TEST_DSNS(CatColsDm);

}  // namespace
