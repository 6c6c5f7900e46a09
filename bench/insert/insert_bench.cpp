// Insert benchmark: 100,000 rows in parameter arrays of 1000, a commit after
// each array, through the driver (the Driver Manager, the Unicode build) and
// through JDBC's executeBatch, on HSQLDB in memory and on PostgreSQL when its
// server can be started. Two tables: (INTEGER, VARCHAR(40), DOUBLE
// PRECISION), and the fetch benchmark's seven types, whose decimals travel
// as text, dates and timestamps as ODBC's structures.
//   insert_bench [rows [array]]
#include <cstring>
#include <vector>

#include "common/bench.h"

namespace {

using bench::Check;

// Parameter arrays bound column-wise, element i of each vector belonging to row i of one
// SQLExecute. A name takes 41 bytes a row and a decimal 16, each text with its terminator; the
// driver keeps the vectors' addresses once bound, so they must not be resized while the statement
// is in use.
struct Arrays {
  explicit Arrays(SQLULEN n)
      : id(n),
        name(n * 41),
        nameLen(n),
        amount(n),
        big(n),
        dec(n * 16),
        decLen(n),
        day(n),
        at(n),
        status(n) {}
  std::vector<SQLINTEGER> id;
  std::vector<SQLCHAR> name;
  std::vector<SQLLEN> nameLen;
  std::vector<SQLDOUBLE> amount;
  std::vector<SQLBIGINT> big;
  std::vector<SQLCHAR> dec;
  std::vector<SQLLEN> decLen;
  std::vector<SQL_DATE_STRUCT> day;
  std::vector<SQL_TIMESTAMP_STRUCT> at;
  std::vector<SQLUSMALLINT> status;
  // Written by the driver on each SQLExecute through SQL_ATTR_PARAMS_PROCESSED_PTR; InsertRows
  // expects it to equal the array size.
  SQLULEN processed = 0;
};

// The two tables: their columns, and whether the arrays bind all seven.
struct Shape {
  const char* name;  // as the JDBC side knows it
  const char* columns;
  // When true, BindShape binds all seven columns; otherwise only id, name and amount.
  bool typed;
};
constexpr Shape kShapes[] = {
    {"plain", "id INTEGER, name VARCHAR(40), amount DOUBLE PRECISION", false},
    {"typed",
     "id INTEGER, b BIGINT, name VARCHAR(40), amount DOUBLE PRECISION, n DECIMAL(12,2),"
     " dt DATE, ts TIMESTAMP",
     true},
};

// Row id's values, the same on the JDBC side (JdbcBench.insertRows).
void FillRow(Arrays& a, SQLULEN i, long id) {
  // Example for id 12345: name "name 12345" (nameLen 10), amount 6172.5, big 12345037035, dec
  // "123.45" (decLen 6), day 2020-10-26, at 09:45:25.345.
  a.id[i] = static_cast<SQLINTEGER>(id);
  a.nameLen[i] = std::snprintf(reinterpret_cast<char*>(&a.name[i * 41]), 41, "name %ld", id);
  a.amount[i] = id * 0.5;
  a.big[i] = id * 1000003LL;
  a.decLen[i] =
      std::snprintf(reinterpret_cast<char*>(&a.dec[i * 16]), 16, "%ld.%02ld", id / 100, id % 100);
  // A day of 1 to 28 is valid in every month, so no date is ever rejected.
  a.day[i] = SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(2000 + id % 25),
                             static_cast<SQLUSMALLINT>(1 + id % 12),
                             static_cast<SQLUSMALLINT>(1 + id % 28)};
  // The fraction is in nanoseconds, so id % 1000 milliseconds are multiplied by 1000000.
  a.at[i] = SQL_TIMESTAMP_STRUCT{a.day[i].year,
                                 a.day[i].month,
                                 a.day[i].day,
                                 static_cast<SQLUSMALLINT>(id % 24),
                                 static_cast<SQLUSMALLINT>(id % 60),
                                 static_cast<SQLUSMALLINT>(id / 60 % 60),
                                 static_cast<SQLUINTEGER>(id % 1000 * 1000000)};
}

void Bind(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
          SQLSMALLINT digits, void* values, SQLLEN width, SQLLEN* lengths) {
  // width is the stride between rows for character arrays; fixed-size C types pass 0 and the
  // driver steps by their size.
  Check(SQLBindParameter(st, col, SQL_PARAM_INPUT, cType, sqlType, size, digits, values, width,
                         lengths),
        "SQLBindParameter", SQL_HANDLE_STMT, st);
}

// Binds the arrays to the shape's columns; the INSERT's text.
std::string BindShape(SQLHSTMT st, Arrays& a, const Shape& shape, const std::string& table) {
  // col ends one past the last parameter bound, and the placeholder loop below relies on that
  // count.
  SQLUSMALLINT col = 1;
  Bind(st, col++, SQL_C_SLONG, SQL_INTEGER, 0, 0, a.id.data(), 0, nullptr);
  if (shape.typed) Bind(st, col++, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, a.big.data(), 0, nullptr);
  Bind(st, col++, SQL_C_CHAR, SQL_VARCHAR, 40, 0, a.name.data(), 41, a.nameLen.data());
  Bind(st, col++, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, a.amount.data(), 0, nullptr);
  if (shape.typed) {
    // The decimal goes as text with column size 12 and 2 digits; the timestamp takes 23 characters
    // with 3 fraction digits, matching FillRow's millisecond fractions.
    Bind(st, col++, SQL_C_CHAR, SQL_DECIMAL, 12, 2, a.dec.data(), 16, a.decLen.data());
    Bind(st, col++, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, a.day.data(), 0, nullptr);
    Bind(st, col++, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, a.at.data(), 0, nullptr);
  }
  std::string insert = "INSERT INTO " + table + " VALUES (?";
  // col - 1 markers in all: 3 for the plain table, 7 for the typed one, in the order the columns
  // are declared.
  for (SQLUSMALLINT c = 2; c < col; ++c) insert += ", ?";
  return insert + ")";
}

// Arrays of `array` rows from `from` on, each executed once and committed.
void InsertRows(SQLHDBC dbc, SQLHSTMT st, Arrays& a, long from, long rows, SQLULEN array) {
  // main makes rows a multiple of array; otherwise the last array would insert rows past from +
  // rows.
  for (long base = from; base < from + rows; base += static_cast<long>(array)) {
    for (SQLULEN i = 0; i < array; ++i) FillRow(a, i, base + static_cast<long>(i));
    Check(SQLExecute(st), "SQLExecute", SQL_HANDLE_STMT, st);
    // Check passes on success, but a partly processed array would still give too few rows, so the
    // count is compared too.
    if (a.processed != array) {
      std::fprintf(stderr, "insert_bench: %lu of %lu sets processed\n",
                   static_cast<unsigned long>(a.processed), static_cast<unsigned long>(array));
      std::exit(1);
    }
    // One commit per array, which works only because DriverRowsPerSecond turned auto-commit off.
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), "SQLEndTran", SQL_HANDLE_DBC, dbc);
  }
}

double DriverRowsPerSecond(SQLHENV env, const bench::Backend& b, const Shape& shape,
                           const std::string& table, long rows, SQLULEN array) {
  SQLHDBC dbc = nullptr;
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "SQLAllocHandle", SQL_HANDLE_ENV, env);
  bench::Connect(dbc, b);
  // With auto-commit off, the DDL below also needs the explicit commit that follows it.
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  bench::Exec(dbc, "DROP TABLE IF EXISTS " + table, true);
  bench::Exec(dbc, "CREATE TABLE " + table + " (" + shape.columns + ")");
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);

  SQLHSTMT st = nullptr;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), "SQLAllocHandle", SQL_HANDLE_DBC, dbc);
  Arrays a(array);
  // These attributes point the driver at a.status and a.processed, so a must outlive st.
  SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)array, 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, a.status.data(), 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &a.processed, 0);
  const std::string insert = BindShape(st, a, shape, table);
  Check(SQLPrepare(st, (SQLCHAR*)insert.c_str(), SQL_NTS), "SQLPrepare", SQL_HANDLE_STMT, st);

  // The warm-up inserts a tenth of the rows; the DELETE and commit empty the table so the timed
  // run starts from ids 0 again with the same table contents.
  InsertRows(dbc, st, a, 0, rows / 10, array);  // warm-up
  bench::Exec(dbc, "DELETE FROM " + table);
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  const auto t0 = std::chrono::steady_clock::now();
  InsertRows(dbc, st, a, 0, rows, array);
  // Only the timed inserts and their commits are measured, not the count or the cleanup.
  const double secs = bench::Since(t0);
  SQLFreeHandle(SQL_HANDLE_STMT, st);

  // The rows are all there, not only counted as sent.
  SQLHSTMT q = nullptr;
  SQLBIGINT count = 0;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &q), "SQLAllocHandle", SQL_HANDLE_DBC, dbc);
  const std::string countSql = "SELECT COUNT(*) FROM " + table;
  Check(SQLExecDirect(q, (SQLCHAR*)countSql.c_str(), SQL_NTS), "SELECT COUNT", SQL_HANDLE_STMT, q);
  Check(SQLFetch(q), "SQLFetch", SQL_HANDLE_STMT, q);
  Check(SQLGetData(q, 1, SQL_C_SBIGINT, &count, 0, nullptr), "SQLGetData", SQL_HANDLE_STMT, q);
  SQLFreeHandle(SQL_HANDLE_STMT, q);
  bench::Exec(dbc, "DROP TABLE " + table);
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  // A mismatch ends the whole program rather than reporting a rate.
  if (count != rows) {
    std::fprintf(stderr, "insert_bench: %lld rows in the table, %ld inserted\n",
                 static_cast<long long>(count), rows);
    std::exit(1);
  }
  // For example, 100000 rows in 2.5 s give 40000 rows a second.
  return rows / secs;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  const SQLULEN array = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;
  // With 100000 rows and arrays of 1000, both 100000 and the warm-up's 10000 divide evenly; 5000
  // rows would fail, since 500 is not a multiple of 1000.
  if (rows <= 0 || array == 0 || rows % static_cast<long>(array) != 0 ||
      (rows / 10) % static_cast<long>(array) != 0) {
    std::fprintf(stderr, "usage: insert_bench [rows [array]] (rows / 10 a multiple of array)\n");
    return 2;
  }
  bench::SetUp();
  bench::PrintVmOptions();
  bench::PgServer pg;
  SQLHENV env = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  std::printf("insert benchmark: %ld rows in arrays of %lu, a commit per array\n", rows,
              static_cast<unsigned long>(array));
  // Each backend and table shape runs bench::Rounds() rounds, the driver and JDBC alternating and
  // each using a table of its own.
  for (const bench::Backend& b : bench::Backends(pg, "insertbench")) {
    for (const Shape& shape : kShapes) {
      std::fflush(stdout);
      std::vector<double> driver, jdbc;
      for (int r = 0; r < bench::Rounds(); ++r) {
        // A new connection each round, whose table is dropped and created afresh.
        driver.push_back(DriverRowsPerSecond(env, b, shape, "bench_ins_odbc", rows, array));
        jdbc.push_back(
            bench::RunJdbc({"insert", b.url, b.user, "bench_ins_jdbc", std::to_string(rows),
                            std::to_string(array), shape.name})["insert_rows_per_s"]);
      }
      std::printf("%s, %s table (%s)\n", b.name.c_str(), shape.name, shape.columns);
      bench::Print("rows per second (arrays / executeBatch)", driver, jdbc, "rows/s");
    }
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
