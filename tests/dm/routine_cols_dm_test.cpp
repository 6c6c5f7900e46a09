// SQLProcedureColumns over routines of one name in three schemas ($1 $2 $3)
// and over HSQLDB functions whose parameter types its JDBC driver misnames,
// every backend, both builds: each routine numbers its own parameters
// whatever the column pattern keeps, and gets its return value or table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;

struct Case {
  Db db;
  std::string ddl;  // statements split by ';', @ the routine's name
  const char *all, *pattern, *matched;
};
std::string Spread(const std::string& kind, const std::string& tail) {
  return kind + "$1.@(A INT, B INT)" + tail + ";" + kind + "$2.@(A INT, B INT)" + tail + ";" +
         kind + "$3.@(C INT, B INT)" + tail;
}
const char kJava[] = " LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'a.b'";
const char kPgOne[] = " RETURNS int LANGUAGE sql AS 'SELECT 1'";
// Every parameter as schema.COLUMN_NAME:ORDINAL_POSITION, every other row as
// schema.COLUMN_TYPE:ORDINAL_POSITION:DATA_TYPE, sorted.
const Case kCases[] = {
    {Db::Derby, Spread("FUNCTION ", std::string(" RETURNS INT") + kJava),
     "1.5:0:4 1.A:1 1.B:2 2.5:0:4 2.A:1 2.B:2 3.5:0:4 3.B:2 3.C:1", "B", "1.B:2 2.B:2 3.B:2"},
    {Db::Derby, Spread("PROCEDURE ", kJava), "1.A:1 1.B:2 2.A:1 2.B:2 3.B:2 3.C:1", "B",
     "1.B:2 2.B:2 3.B:2"},
    {Db::Hsql,
     Spread("FUNCTION ", " RETURNS INT RETURN 1") + ";FUNCTION $1.@(C INT) RETURNS INT RETURN 1",
     "1.5:0:4 1.5:0:4 1.A:1 1.B:2 1.C:1 2.5:0:4 2.A:1 2.B:2 3.5:0:4 3.B:2 3.C:1", "B",
     "1.B:2 2.B:2 3.B:2"},
    {Db::Pg, Spread("FUNCTION ", kPgOne) + ";FUNCTION $1.@(c int)" + kPgOne,
     "1.5:0:4 1.5:0:4 1.a:1 1.b:2 1.c:1 2.5:0:4 2.a:1 2.b:2 3.5:0:4 3.b:2 3.c:1", "b",
     "1.b:2 2.b:2 3.b:2"},
    {Db::H2,
     "ALIAS $1.@ FOR 'java.lang.Math.max(int,int)';ALIAS $2.@ FOR 'java.lang.Math.abs(int)'",
     "1.5:0:4 1.P1:1 1.P2:2 2.5:0:4 2.P1:1", "P2", "1.P2:2"},
    // Intervals, UUID, BIT VARYING and sized arrays; overloads by such types.
    {Db::Hsql,
     "FUNCTION $1.@(A INTERVAL DAY(4) TO SECOND(3), B UUID, C BIT VARYING(8), D INT ARRAY[3])"
     " RETURNS INT RETURN 1;FUNCTION $2.@(A INTERVAL YEAR) RETURNS INT RETURN 1;"
     "FUNCTION $2.@(A UUID) RETURNS BIGINT RETURN 1;FUNCTION $2.@(A VARCHAR(3) ARRAY[2])"
     " RETURNS DOUBLE RETURN 1;FUNCTION $3.@(A INTERVAL MINUTE TO SECOND, B BIT VARYING(2))"
     " RETURNS TABLE (X INT, Y BIGINT) READS SQL DATA RETURN TABLE (VALUES (1, 2))",
     "1.5:0:4 1.A:1 1.B:2 1.C:3 1.D:4 2.5:0:-5 2.5:0:4 2.5:0:8 2.A:1 2.A:1 2.A:1 3.3:1:4 "
     "3.3:2:-5 3.A:1 3.B:2",
     "A", "1.A:1 2.A:1 2.A:1 2.A:1 3.A:1"}};

class RoutineColsDm : public qmr_test::DmTest {
 protected:
  std::string Listed(const std::vector<std::string>& schemas, const std::string& f,
                     const char* pattern) {
    EXPECT_EQ(SQL_SUCCESS, SQLProcedureColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)f.c_str(),
                                               SQL_NTS, (SQLCHAR*)pattern, pattern ? SQL_NTS : 0))
        << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
    std::vector<std::string> got;
    for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) {
      const bool param = r[4].text == "1" || r[4].text == "2" || r[4].text == "4";
      const auto at = std::find(schemas.begin(), schemas.end(), r[1].text) - schemas.begin();
      got.push_back(std::to_string(at + 1) + "." + r[param ? 3 : 4].text + ":" + r[17].text +
                    (param ? "" : ":" + r[5].text));
    }
    std::sort(got.begin(), got.end());
    std::string out;
    for (const std::string& g : got) out += (out.empty() ? "" : " ") + g;
    return out;
  }
};

TEST_P(RoutineColsDm, EachRoutineNumbersItsOwnParametersAndGetsItsResults) {
  const Db db = qmr_test::DbOf(GetParam());
  auto name = [&](std::string n) { return db == Db::Pg ? qmr_test::Lower(n) : n; };
  const std::string build = GetParam().back() == 'U' ? "_U" : "_A";
  int n = 0;
  for (const Case& c : kCases) {
    if (c.db != db) continue;
    const std::string f = name("QRC_F" + std::to_string(n) + build);
    std::vector<std::string> schemas;
    for (int i = 1; i <= 3; ++i) {
      schemas.push_back(name("QRC" + std::to_string(++n) + build));
      Exec("DROP SCHEMA " + schemas.back() + " CASCADE");  // Derby's are new
      MustExec("CREATE SCHEMA " + schemas.back());
    }
    for (size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
      std::string one = c.ddl.substr(at, (end = c.ddl.find(';', at)) - at);
      for (size_t p = one.find_first_of("$@"); p != std::string::npos; p = one.find_first_of("$@"))
        one.replace(p, one[p] == '$' ? 2 : 1, one[p] == '$' ? schemas[one[p + 1] - '1'] : f);
      MustExec("CREATE " + one);
    }
    EXPECT_EQ(c.all, Listed(schemas, f, nullptr)) << c.ddl;
    EXPECT_EQ(c.matched, Listed(schemas, f, c.pattern)) << c.ddl << " " << c.pattern;
  }
}

INSTANTIATE_TEST_SUITE_P(AnyBackend, RoutineColsDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
