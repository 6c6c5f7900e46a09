// SQLProcedureColumns over routines of one name in several schemas and over
// routines whose parameters are of types a JDBC driver misnames, every
// backend and both builds: each routine numbers its own parameters, whatever
// the column pattern keeps, and each gets its return value.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::Row;

class RoutineColsDm : public qmr_test::DmTest {
 protected:
  Db db() const { return qmr_test::DbOf(GetParam()); }
  std::string Fold(const std::string& n) const { return db() == Db::Pg ? qmr_test::Lower(n) : n; }
  std::string Name(const std::string& stem) const {
    return Fold(stem + (GetParam().back() == 'U' ? "_U" : "_A"));
  }
  std::string DefaultSchema() const {
    return db() == Db::Pg ? "public" : db() == Db::Derby ? "APP" : "PUBLIC";
  }
  // SCHEMA.COLUMN:ORDINAL of every parameter and COLUMN_TYPE:ORDINAL:DATA_TYPE
  // of every other row, sorted: the order is not what is asked here.
  std::string Columns(const char* schema, const std::string& name, const char* pattern) {
    EXPECT_EQ(SQL_SUCCESS, SQLProcedureColumns(stmt_, nullptr, 0, (SQLCHAR*)schema,
                                               schema ? SQL_NTS : 0, (SQLCHAR*)name.c_str(),
                                               SQL_NTS, (SQLCHAR*)pattern, pattern ? SQL_NTS : 0))
        << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
    std::vector<std::string> got;
    for (const Row& r : qmr_test::FetchRows(stmt_)) {
      const bool parameter = r[4].text == "1" || r[4].text == "2" || r[4].text == "4";
      const std::string schemaPart = r[1].text == DefaultSchema() ? "" : r[1].text + ".";
      got.push_back(schemaPart + (parameter ? r[3].text : r[4].text) + ":" +
                    (r[17].null ? "<null>" : r[17].text) + (parameter ? "" : ":" + r[5].text));
    }
    std::sort(got.begin(), got.end());
    std::string out;
    for (const std::string& g : got) out += (out.empty() ? "" : " ") + g;
    return out;
  }
};

// One routine name in the default schema and two others (S2, S3; $ stands
// for a schema's name, @ for the routine's), asked for in every schema with
// and without a column pattern.
struct Spread {
  Db db;
  const char* kind;
  std::vector<const char*> routines;                // the default schema's, S2's, S3's, ...
  const char *all, *pattern, *matched, *tail = "";  // the tail every routine's text ends in
};
const Spread kSpreads[] = {
    {Db::Derby,
     "FUNCTION",
     {"@(A INT, B INT)", "$.@(A INT, B INT)", "$.@(C INT)"},
     "5:0:4 A:1 B:2 S2.5:0:4 S2.A:1 S2.B:2 S3.5:0:4 S3.C:1",
     "B",
     "B:2 S2.B:2",
     " RETURNS INT LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'java.lang.Math.abs'"},
    {Db::Derby,
     "PROCEDURE",
     {"@(IN A INT, OUT B INT)", "$.@(INOUT B INT)", "$.@(IN C INT, IN B INT)"},
     "A:1 B:2 S2.B:1 S3.B:2 S3.C:1",
     "B",
     "B:2 S2.B:1 S3.B:2",
     " LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'a.b'"},
    // Overloads in S3, each numbered from 1.
    {Db::Hsql,
     "FUNCTION",
     {"@(A INT, B INT) RETURNS INT RETURN 1", "$.@(A INT, B INT) RETURNS INT RETURN 1",
      "$.@(C INT) RETURNS INT RETURN 1", "$.@(C INT, B INT) RETURNS INT RETURN 1"},
     "5:0:4 A:1 B:2 S2.5:0:4 S2.A:1 S2.B:2 S3.5:0:4 S3.5:0:4 S3.B:2 S3.C:1 S3.C:1",
     "B",
     "B:2 S2.B:2 S3.B:2"},
    {Db::Pg,
     "FUNCTION",
     {"@(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT 1'",
      "$.@(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT 1'",
      "$.@(c int) RETURNS int LANGUAGE sql AS 'SELECT 1'",
      "$.@(c int, b int) RETURNS int LANGUAGE sql AS 'SELECT 1'"},
     "5:0:4 a:1 b:2 s2.5:0:4 s2.a:1 s2.b:2 s3.5:0:4 s3.5:0:4 s3.b:2 s3.c:1 s3.c:1",
     "b",
     "b:2 s2.b:2 s3.b:2"},
    {Db::H2,
     "ALIAS",
     {"@ FOR 'java.lang.Math.max(int,int)'", "$.@ FOR 'java.lang.Math.max(int,int)'",
      "$.@ FOR 'java.lang.Math.abs(int)'"},
     "5:0:4 P1:1 P2:2 S2.5:0:4 S2.P1:1 S2.P2:2 S3.5:0:4 S3.P1:1",
     "P2",
     "P2:2 S2.P2:2"}};

std::string Replaced(std::string text, char mark, const std::string& by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, 1, by);
  return text;
}

TEST_P(RoutineColsDm, EachRoutineNumbersItsOwnParameters) {
  for (const Spread& row : kSpreads) {
    if (row.db != db()) continue;
    const std::string f = Name("QRC_SAME"), what = std::string(row.kind) + " " + row.routines[0];
    const std::vector<std::string> schemas = {"", Name("S2"), Name("S3")};
    const std::string drop = db() == Db::Derby ? " RESTRICT" : " CASCADE";
    auto clean = [&] {
      for (size_t i = 0; i < row.routines.size(); ++i)
        Exec("DROP " + std::string(row.kind) + " " +
             (i == 0 ? f : schemas[std::min<size_t>(i, 2)] + "." + f));
      for (size_t i = 1; i < schemas.size(); ++i) Exec("DROP SCHEMA " + schemas[i] + drop);
    };
    clean();
    for (size_t i = 1; i < schemas.size(); ++i) MustExec("CREATE SCHEMA " + schemas[i]);
    for (size_t i = 0; i < row.routines.size(); ++i) {
      const std::string schema = schemas[std::min<size_t>(i, 2)];
      MustExec("CREATE " + std::string(row.kind) + " " +
               Replaced(Replaced(row.routines[i], '$', schema), '@', f) + row.tail);
    }
    // The other schemas' names carry the build's suffix.
    auto expand = [&](std::string want) {
      for (const char* stem : {"S2", "S3"})
        for (size_t at = want.find(Fold(stem) + "."); at != std::string::npos;
             at = want.find(Fold(stem) + ".", at + 1))
          want.replace(at, 2, Name(stem));
      return want;
    };
    EXPECT_EQ(expand(row.all), Columns(nullptr, f, nullptr)) << what;
    EXPECT_EQ(expand(row.matched), Columns(nullptr, f, row.pattern)) << what << " " << row.pattern;
    clean();
  }
}

INSTANTIATE_TEST_SUITE_P(AnyBackend, RoutineColsDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
