/*
 * Shared helpers for tests that go through the ODBC driver manager. Free functions map a DSN name
 * to its database by prefix, read a key from the DSN's section of the ODBCINI file, and set the
 * driver's trace file through QMR_DEBUGFILE at program start so it can be read back. Others turn
 * diagnostic records and fetched rows into strings. DmSession holds one environment, connection
 * and statement: NewEnv or UseEnv comes first, then a Connect call allocates the connection and,
 * on success, the statement. Close frees them in reverse order and resets the session, and Exec
 * and MustExec run text on that one statement.
 */
#include "tests/support/dm_session.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace qmr_test {

Db DbOf(const std::string& dsn) {
  // rfind from position 0 checks only the start of the name; a name matching no prefix counts as
  // Hsql.
  if (dsn.rfind("QmrPg", 0) == 0) return Db::Pg;
  if (dsn.rfind("QmrH2", 0) == 0) return Db::H2;
  if (dsn.rfind("QmrDerby", 0) == 0) return Db::Derby;
  return Db::Hsql;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string OneRowFrom(Db db) {
  // Gives the FROM clause a one-row SELECT needs: Derby's dummy table, a VALUES row for Hsql, and
  // nothing for the others.
  return db == Db::Derby ? " FROM SYSIBM.SYSDUMMY1" : db == Db::Hsql ? " FROM (VALUES (0))" : "";
}

std::string DsnValue(const std::string& dsn, const std::string& name) {
  const char* path = std::getenv("ODBCINI");
  // With ODBCINI unset, the stream opens "", fails, and the function returns "".
  std::ifstream in(path != nullptr ? path : "");
  const auto trim = [](std::string t) {
    const size_t b = t.find_first_not_of(" \t");
    const size_t e = t.find_last_not_of(" \t\r");
    // Trims spaces and tabs, plus a trailing CR, so "  Driver = x\r" becomes "Driver = x"; an
    // all-blank line becomes empty.
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
  };
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (!line.empty() && line[0] == '[') {
      // Every header line sets inSection afresh, so only keys under the exact, case-sensitive
      // [dsn] header count.
      inSection = line == "[" + dsn + "]";
      continue;
    }
    const size_t eq = line.find('=');
    // Key names are compared without regard to case, and the first matching key wins.
    if (inSection && eq != std::string::npos && Lower(trim(line.substr(0, eq))) == Lower(name))
      return trim(line.substr(eq + 1));
  }
  return "";
}

const std::string& TraceFile() {
  // Built once. The pid keeps concurrent runs apart, and setenv overwrites any QMR_DEBUGFILE so
  // the driver writes where TraceText reads.
  static const std::string name = [] {
    std::string n = "/tmp/qmr-dm-trace-" + std::to_string(getpid());
    setenv("QMR_DEBUGFILE", n.c_str(), 1);
    return n;
  }();
  return name;
}

// Named while the program starts, before any test reaches a driver.
const std::string& gTraceFile = TraceFile();

std::string TraceText() {
  // A missing file reads as empty text.
  std::ifstream f(TraceFile());
  std::stringstream all;
  all << f.rdbuf();
  return all.str();
}

namespace {

// Record i of a handle; false when there is none.
bool Record(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT i, std::string* state, std::string* msg) {
  // Six bytes hold a five-character SQLSTATE and its NUL; longer messages are cut to the buffer.
  SQLCHAR st[6] = "", text[1024] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, i, st, &native, text, sizeof text, &len))) return false;
  *state = reinterpret_cast<char*>(st);
  *msg = reinterpret_cast<char*>(text);
  return true;
}

}  // namespace

std::string Diag(SQLSMALLINT type, SQLHANDLE h) {
  std::string all, state, msg;
  // Records are numbered from 1, and the loop ends at the first number SQLGetDiagRec refuses.
  for (SQLSMALLINT i = 1; Record(type, h, i, &state, &msg); ++i) all += state + " " + msg + "\n";
  return all;
}

std::string State(SQLSMALLINT type, SQLHANDLE h) {
  std::string state, msg;
  return Record(type, h, 1, &state, &msg) ? state : "";
}

std::vector<std::string> States(SQLSMALLINT type, SQLHANDLE h) {
  std::vector<std::string> out;
  std::string state, msg;
  for (SQLSMALLINT i = 1; Record(type, h, i, &state, &msg); ++i) out.push_back(state);
  return out;
}

std::string RowDiags(SQLHSTMT h) {
  std::string out;
  SQLCHAR state[6];
  SQLLEN row = 0;
  for (SQLSMALLINT i = 1;
       SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, h, i, state, nullptr, nullptr, 0, nullptr));
       ++i) {
    // Each record is written as state@row, with records separated by spaces.
    SQLGetDiagField(SQL_HANDLE_STMT, h, i, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
    out += (i > 1 ? " " : "") + std::string((char*)state) + "@" + std::to_string(row);
  }
  return out;
}

std::vector<Row> FetchRows(SQLHSTMT stmt) {
  std::vector<Row> rows;
  SQLSMALLINT n = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &n));
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    Row row(static_cast<size_t>(n));
    for (SQLUSMALLINT c = 1; c <= n; ++c) {
      // In pieces until the value ends: a long text comes whole.
      SQLRETURN got;
      // Example: a 5000-byte text comes in pieces of 2047, 2047 and 906 bytes, each
      // NUL-terminated. The loop stops when ind is known and fits the buffer, or when the call
      // stops returning SQL_SUCCESS_WITH_INFO.
      do {
        SQLCHAR buf[2048] = "";
        SQLLEN ind = 0;
        got = SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (got == SQL_NO_DATA) break;
        EXPECT_TRUE(SQL_SUCCEEDED(got)) << Diag(SQL_HANDLE_STMT, stmt);
        row[c - 1].null = ind == SQL_NULL_DATA;
        if (!row[c - 1].null) row[c - 1].text += reinterpret_cast<char*>(buf);
        if (ind != SQL_NO_TOTAL && ind < static_cast<SQLLEN>(sizeof buf)) break;
      } while (got == SQL_SUCCESS_WITH_INFO);
    }
    rows.push_back(std::move(row));
  }
  // Reading must end on SQL_NO_DATA; the cursor is closed either way.
  EXPECT_EQ(SQL_NO_DATA, rc) << Diag(SQL_HANDLE_STMT, stmt);
  SQLFreeStmt(stmt, SQL_CLOSE);
  return rows;
}

bool DmSession::NewEnv(SQLULEN odbcVersion) {
  // Set before the allocation, so Close frees whatever env_ holds.
  ownsEnv_ = true;
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_) != SQL_SUCCESS) {
    ADD_FAILURE() << "no environment handle";
    return false;
  }
  const SQLRETURN rc =
      SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(odbcVersion), 0);
  EXPECT_EQ(SQL_SUCCESS, rc) << Diag(SQL_HANDLE_ENV, env_);
  return rc == SQL_SUCCESS;
}

void DmSession::UseEnv(SQLHENV env) {
  // A borrowed handle, which Close leaves allocated.
  env_ = env;
  ownsEnv_ = false;
}

bool DmSession::AllocDbc() {
  const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  EXPECT_EQ(SQL_SUCCESS, rc) << Diag(SQL_HANDLE_ENV, env_);
  return rc == SQL_SUCCESS;
}

bool DmSession::AfterConnect(SQLRETURN rc, const std::string& what) {
  // connected_ decides whether Close calls SQLDisconnect; a failed statement allocation leaves
  // stmt_ null.
  connected_ = SQL_SUCCEEDED(rc);
  EXPECT_TRUE(connected_) << what << ": " << Diag(SQL_HANDLE_DBC, dbc_);
  if (!connected_) return false;
  const SQLRETURN st = SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  EXPECT_EQ(SQL_SUCCESS, st) << Diag(SQL_HANDLE_DBC, dbc_);
  if (st != SQL_SUCCESS) stmt_ = nullptr;
  return st == SQL_SUCCESS;
}

bool DmSession::ConnectDsn(const std::string& dsn) {
  if (!AllocDbc()) return false;
  return AfterConnect(SQLConnect(dbc_, (SQLCHAR*)dsn.c_str(), SQL_NTS, nullptr, 0, nullptr, 0),
                      dsn);
}

bool DmSession::ConnectString(const std::string& in) {
  if (!AllocDbc()) return false;
  return AfterConnect(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, nullptr, 0,
                                       nullptr, SQL_DRIVER_NOPROMPT),
                      in);
}

bool DmSession::ConnectDsnWide(const std::string& dsn) {
  if (!AllocDbc()) return false;
  // The narrow DSN is converted to UTF-16 and sent as DSN=<dsn>.
  const std::u16string in = u"DSN=" + FromUtf8(dsn);
  return AfterConnect(SQLDriverConnectW(dbc_, nullptr, (SQLWCHAR*)in.c_str(), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT),
                      dsn);
}

bool DmSession::Open(const std::string& dsn, SQLULEN odbcVersion) {
  // Connects only when the environment was set up.
  return NewEnv(odbcVersion) && ConnectDsn(dsn);
}

void DmSession::Close() {
  // Frees the statement, then disconnects, then frees the connection, then the environment if
  // owned. The fields are reset, so a second Close does nothing.
  if (stmt_ != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  if (connected_) SQLDisconnect(dbc_);
  if (dbc_ != nullptr) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  if (ownsEnv_ && env_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  stmt_ = nullptr;
  dbc_ = nullptr;
  env_ = nullptr;
  connected_ = false;
  ownsEnv_ = false;
}

SQLRETURN DmSession::Exec(const std::string& sql) {
  // The previous cursor is closed first so the statement can run again; the close's return code is
  // ignored.
  SQLFreeStmt(stmt_, SQL_CLOSE);
  return SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
}

void DmSession::MustExec(const std::string& sql) {
  // A searched change of no row ran all the same (SQL_NO_DATA in ODBC 3).
  const SQLRETURN rc = Exec(sql);
  // A fatal assertion here returns from MustExec only, not from the calling test.
  ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql << "\n"
                                                      << Diag(SQL_HANDLE_STMT, stmt_);
}

}  // namespace qmr_test
