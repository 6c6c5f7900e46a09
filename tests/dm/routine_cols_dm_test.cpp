// SQLProcedureColumns over routines of one name in two schemas and HSQLDB
// functions of the types its JDBC driver misnames (intervals, UUID, BIT
// VARYING, sized arrays): each routine numbers its own parameters whatever
// the column pattern keeps, and gets its return value or table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
const char kJava[] = " RETURNS INT LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'a.b'";
// ddl: $ the second schema, @ the routine, ~ a Java body. Rows sorted, a
// parameter as schema:COLUMN_NAME:ORDINAL_POSITION, others as
// schema:COLUMN_TYPE:ORDINAL_POSITION:DATA_TYPE; then those a pattern keeps.
struct Case {
  Db db;
  std::vector<const char*> ddl;
  const char *all, *pattern, *matched;
};
// clang-format off
const Case kCases[] = {
    {Db::Derby, {"FUNCTION @(A INT, B INT)~", "FUNCTION $.@(C INT, B INT)~"},
     "0:5:0:4 0:A:1 0:B:2 1:5:0:4 1:B:2 1:C:1", "B", "0:B:2 1:B:2"},
    {Db::Pg, {"FUNCTION @(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT 1'",
              "FUNCTION $.@(c int, b int) RETURNS int LANGUAGE sql AS 'SELECT 1'"},
     "0:5:0:4 0:a:1 0:b:2 1:5:0:4 1:b:2 1:c:1", "b", "0:b:2 1:b:2"},
    {Db::H2, {"ALIAS @ FOR 'java.lang.Math.max(int,int)'",
              "ALIAS $.@ FOR 'java.lang.Math.abs(int)'"},
     "0:5:0:4 0:P1:1 0:P2:2 1:5:0:4 1:P1:1", "P2", "0:P2:2"},
    {Db::Hsql, {"FUNCTION @(A INTERVAL DAY(4) TO SECOND(3), B UUID, C BIT VARYING(8),"
                " D INT ARRAY[3]) RETURNS INT RETURN 1",
                "FUNCTION $.@(A INTERVAL YEAR) RETURNS BIGINT RETURN 1",
                "FUNCTION $.@(A VARCHAR(3) ARRAY[2]) RETURNS DOUBLE RETURN 1",
                "FUNCTION $.@(A UUID, B BIT VARYING(2)) RETURNS TABLE (X INT) READS SQL DATA"
                " RETURN TABLE (VALUES (1))"},
     "0:5:0:4 0:A:1 0:B:2 0:C:3 0:D:4 1:3:1:4 1:5:0:-5 1:5:0:8 1:A:1 1:A:1 1:A:1 1:B:2", "B",
     "0:B:2 1:B:2"}};
// clang-format on

using RoutineColsDm = qmr_test::DmTest;

TEST_P(RoutineColsDm, EachRoutineNumbersItsOwnParametersAndGetsItsResults) {
  for (const Case& c : kCases) {
    if (c.db != db()) continue;
    std::string f = std::string("QRC_F") + GetParam().back(), schema = f + "S";
    if (db() == Db::Pg) f = qmr_test::Lower(f), schema = qmr_test::Lower(schema);
    Exec("DROP FUNCTION " + f);  // a server keeps them from an earlier run
    Exec("DROP SCHEMA " + schema + " CASCADE");
    MustExec("CREATE SCHEMA " + schema);
    for (std::string one : c.ddl) {
      for (size_t p = one.find_first_of("$@~"); p != std::string::npos;
           p = one.find_first_of("$@~"))
        one.replace(p, 1, one[p] == '$' ? schema : one[p] == '@' ? f : kJava);
      MustExec("CREATE " + one);
    }
    for (const char* pattern : {static_cast<const char*>(nullptr), c.pattern}) {
      ASSERT_EQ(SQL_SUCCESS,
                SQLProcedureColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)f.c_str(), SQL_NTS,
                                    (SQLCHAR*)pattern, pattern ? SQL_NTS : 0));
      std::multiset<std::string> got;
      for (const qmr_test::Row& r : qmr_test::FetchRows(stmt_)) {
        const bool param = r[4].text == "1" || r[4].text == "2" || r[4].text == "4";
        got.insert((r[1].text == schema ? " 1:" : " 0:") + r[param ? 3 : 4].text + ":" +
                   r[17].text + (param ? "" : ":" + r[5].text));
      }
      std::string text;
      for (const std::string& g : got) text += g;
      EXPECT_EQ(std::string(" ") + (pattern ? c.matched : c.all), text) << c.ddl[0] << pattern;
    }
  }
}

QMR_ON_TEST_DSNS(RoutineColsDm);

}  // namespace
