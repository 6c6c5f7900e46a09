// Pieces benchmark: one long text value (about 8 MB, one character in eight
// beyond ASCII) read by SQLGetData in 255-byte pieces, by each build in its
// own encoding and in the other one (the Unicode build as SQL_C_CHAR, the
// ANSI build as SQL_C_WCHAR), on HSQLDB in memory. A piece should cost what
// it copies, whatever is left of the value behind it.
// Seconds a read, the median of QMR_BENCH_ROUNDS rounds; the pieces read
// and the text's bytes.
//   pieces_bench [megabytes]
#include <cstring>
#include <string>
#include <vector>

#include "common/bench.h"

namespace {

using bench::Check;

struct Read {
  double seconds = 0;
  long pieces = 0;
  long bytes = 0;
};

// Reads the value of `select` in pieces of `piece` bytes as cType.
Read ReadInPieces(SQLHDBC dbc, const std::string& select, SQLSMALLINT cType, SQLLEN piece) {
  Read r;
  std::vector<double> seconds;
  std::string buf(static_cast<size_t>(piece), '\0');
  for (int round = 0; round < bench::Rounds(); ++round) {
    SQLHSTMT st = nullptr;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), "SQLAllocHandle", SQL_HANDLE_DBC, dbc);
    const auto t0 = std::chrono::steady_clock::now();
    Check(SQLExecDirect(st, (SQLCHAR*)select.c_str(), SQL_NTS), "SELECT", SQL_HANDLE_STMT, st);
    Check(SQLFetch(st), "SQLFetch", SQL_HANDLE_STMT, st);
    r = Read{};
    for (;;) {
      SQLLEN ind = 0;
      const SQLRETURN rc = SQLGetData(st, 1, cType, &buf[0], piece, &ind);
      if (rc == SQL_NO_DATA) break;
      Check(rc, "SQLGetData", SQL_HANDLE_STMT, st);
      ++r.pieces;
      const SQLLEN unit = cType == SQL_C_WCHAR ? 2 : 1;
      r.bytes += rc == SQL_SUCCESS && ind != SQL_NO_TOTAL ? ind : piece - unit;
      if (rc == SQL_SUCCESS) break;
    }
    seconds.push_back(bench::Since(t0));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  r.seconds = bench::Median(seconds);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 8;
  bench::SetUp();
  bench::PrintVmOptions();
  // Eight characters, nine bytes of UTF-8: the value holds about `megabytes`
  // MB of either encoding's text.
  const long repeats = megabytes * 1024 * 1024 / 8;
  std::printf(
      "Pieces benchmark: a text of %ld characters (one in eight beyond ASCII) read in "
      "255-byte pieces, HSQLDB in memory\n",
      repeats * 8);
  const std::string url = "URL=jdbc:hsqldb:mem:pieces;UID=SA;PWD=;JDBC=org.hsqldb.jdbc.JDBCDriver";
  const struct {
    const char* build;
    const char* driver;
    SQLSMALLINT cType;
    const char* encoding;
  } reads[] = {{"Unicode", "Quillmar Unicode", SQL_C_WCHAR, "SQL_C_WCHAR (its own)"},
               {"Unicode", "Quillmar Unicode", SQL_C_CHAR, "SQL_C_CHAR (the other)"},
               {"ANSI", "Quillmar ANSI", SQL_C_CHAR, "SQL_C_CHAR (its own)"},
               {"ANSI", "Quillmar ANSI", SQL_C_WCHAR, "SQL_C_WCHAR (the other)"}};
  SQLHENV env = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  bool filled = false;
  std::printf("%-8s %-24s %10s %8s %12s\n", "build", "read as", "seconds", "pieces", "bytes");
  for (const auto& r : reads) {
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::string conn = std::string("DRIVER={") + r.driver + "};" + url;
    Check(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)conn.c_str(), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "SQLDriverConnect", SQL_HANDLE_DBC, dbc);
    if (!filled) {
      bench::Exec(dbc, "CREATE TABLE pieces (v CLOB(64M))");
      bench::Exec(dbc, "INSERT INTO pieces VALUES (REPEAT('abcdefg\xC3\xA9', " +
                           std::to_string(repeats) + "))");
      filled = true;
    }
    const Read got = ReadInPieces(dbc, "SELECT v FROM pieces", r.cType, 255);
    std::printf("%-8s %-24s %10.3f %8ld %12ld\n", r.build, r.encoding, got.seconds, got.pieces,
                got.bytes);
    std::fflush(stdout);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
