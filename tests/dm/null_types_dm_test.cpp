// A NULL is stored as NULL into a column of any type, whatever C and SQL
// type the application bound it with: the NULL goes with the column's type
// where the driver can learn it, since strictly typed servers refuse a NULL
// of another type.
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

using NullTypesDm = qmr_test::DmTest;

// Each bound pair is tried against each column, one insert per key k, so one failed insert shows
// up both as its own failure and as a short count at the end.
TEST_P(NullTypesDm, ANullOfAnyBoundTypeIsStoredIntoAnyColumn) {
  // PostgreSQL and Derby each spell a variable binary column their own way; the other databases
  // take VARBINARY(16).
  const std::string binary = db() == Db::Pg      ? "BYTEA"
                             : db() == Db::Derby ? "VARCHAR(16) FOR BIT DATA"
                                                 : "VARBINARY(16)";
  std::vector<std::string> columns = {"INTEGER",       "BIGINT",      "DOUBLE PRECISION",
                                      "DECIMAL(10,2)", "VARCHAR(10)", "BOOLEAN",
                                      "DATE",          "TIMESTAMP",   binary};
  const std::string t = Own("qnt_");
  // This goes through Exec rather than MustExec, since on a first run there is no table to drop.
  Exec("DROP TABLE " + t);
  if (db() == Db::Pg) {
    // The table is dropped first because its column depends on this enum type.
    Exec("DROP TYPE " + t + "_e");
    MustExec("CREATE TYPE " + t + "_e AS ENUM ('a', 'b')");
    // On PostgreSQL the server's own types, including the enum just created, raise the column
    // count from 9 to 17.
    columns.insert(columns.end(),
                   {"UUID", "JSONB", "INET", "INTERVAL", "INTEGER[]", "XML", "MONEY", t + "_e"});
  }
  // SQL type 0: the type SQLDescribeParam gives the marker.
  const struct {
    SQLSMALLINT cType, sqlType;
  } bound[] = {
      {SQL_C_CHAR, SQL_VARCHAR},        {SQL_C_SLONG, SQL_INTEGER},    {SQL_C_SBIGINT, SQL_BIGINT},
      {SQL_C_DOUBLE, SQL_DOUBLE},       {SQL_C_NUMERIC, SQL_NUMERIC},  {SQL_C_BIT, SQL_BIT},
      {SQL_C_TYPE_DATE, SQL_TYPE_DATE}, {SQL_C_BINARY, SQL_VARBINARY}, {SQL_C_ULONG, SQL_NUMERIC},
      {SQL_C_GUID, SQL_GUID},           {SQL_C_WCHAR, SQL_WVARCHAR},   {SQL_C_CHAR, 0}};
  std::string ddl = "CREATE TABLE " + t + " (k INTEGER";
  // Columns are named c0, c1, … by index, so the name "c" + c in the inserts matches columns[c].
  for (size_t c = 0; c < columns.size(); ++c) ddl += ", c" + std::to_string(c) + " " + columns[c];
  MustExec(ddl + ")");
  int k = 0;
  for (const auto& b : bound) {
    for (size_t c = 0; c < columns.size(); ++c) {
      ++k;
      char buf[32] = {};
      // SQL_NULL_DATA makes the parameter NULL, so buf's zeros are never sent; buf only gives the
      // bind a valid address.
      SQLLEN ind = SQL_NULL_DATA;
      const std::string sql = "INSERT INTO " + t + " (k, c" + std::to_string(c) + ") VALUES (" +
                              std::to_string(k) + ", ?)";
      SQLPrepare(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
      SQLSMALLINT type = b.sqlType, digits = 0, nullable = 0;
      SQLULEN size = 10;
      // Only for the {SQL_C_CHAR, 0} row do the type, size and digits come from the driver's
      // description of the marker.
      if (type == 0) SQLDescribeParam(stmt_, 1, &type, &size, &digits, &nullable);
      SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, b.cType, type, size, digits, buf, sizeof buf,
                       &ind);
      EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt_)))
          << "C " << b.cType << " SQL " << type << " into " << columns[c] << ": "
          << Diag(SQL_HANDLE_STMT, stmt_);
      // The binding is reset before the next pass rebinds to new locals.
      SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    }
  }
  // Starting with 1 = 1 lets every column append its IS NULL test the same way.
  std::string nulls = "SELECT COUNT(*) FROM " + t + " WHERE 1 = 1";
  for (size_t c = 0; c < columns.size(); ++c) nulls += " AND c" + std::to_string(c) + " IS NULL";
  MustExec(nulls);
  // k ends at 12 bound pairs × 9 columns = 108, or 12 × 17 = 204 on PostgreSQL.
  EXPECT_EQ(std::to_string(k), qmr_test::FetchRows(stmt_).at(0).at(0).text);
}

QMR_ON_TEST_DSNS(NullTypesDm);

}  // namespace
