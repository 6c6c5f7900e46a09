// Text the database would refuse is refused, not stored changed: 8-bit
// text that is not UTF-8 and wide text with a lone surrogate answer 22021
// by every way in (statement text, parameters, rows added and updated
// through a cursor) and nothing reaches the table; U+0000 is a character
// like any other, stored whole where the database takes it.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::Diag;
using qmr_test::State;

// Ill-formed in UTF-8 (broken off, overlong, an encoded surrogate, a byte
// that starts nothing, Latin-1 text); the last rows are well-formed.
const struct {
  // Bytes placed between "x" and "y" to form the tested value.
  const char* bytes;
  // True only for the last two rows; the others must be refused with 22021.
  bool wellFormed;
} kNarrow[] = {{"caf\xE9", false},     {"\xC0\xAF", false},       {"\xED\xA0\x80", false},
               {"\xFF", false},        {"\x80", false},           {"\xE2\x82", false},
               {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true}};

// Fixture for the refusal tests: a fresh table per test, a count helper, and the SQLSTATE of a
// statement call.
class TextRefusalDm : public qmr_test::DmTest {
 protected:
  // The table "qtr_<source>" is dropped, ignoring failure, and made again, so each test starts
  // empty; v holds short text and l the backend's long text type.
  std::string Fresh() {
    const std::string t = "qtr_" + qmr_test::Lower(GetParam());
    Exec("DROP TABLE " + t);
    MustExec("CREATE TABLE " + t + " (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40), l " +
             LongText() + ")");
    return t;
  }
  // PostgreSQL uses TEXT, HSQLDB LONGVARCHAR, and any other backend CLOB.
  std::string LongText() const {
    switch (qmr_test::DbOf(GetParam())) {
      case Db::Pg: return "TEXT";
      case Db::Hsql: return "LONGVARCHAR";
      default: return "CLOB";
    }
  }
  // Returns the single count cell as text; at() throws if no row arrives.
  std::string Count(const std::string& t) {
    MustExec("SELECT COUNT(*) FROM " + t);
    return qmr_test::FetchRows(stmt_).at(0).at(0).text;
  }
  // The refused call's answer, or "" for success.
  std::string Outcome(SQLRETURN rc) {
    // Success, with or without info, counts as no refusal.
    if (SQL_SUCCEEDED(rc)) return "";
    return State(SQL_HANDLE_STMT, stmt_);
  }
};

TEST_P(TextRefusalDm, EightBitTextThatIsNotUtf8IsRefusedEveryWayIn) {
  const std::string t = Fresh();
  // Each attempt, refused or not, takes its own id, so a kept row never collides with another.
  int id = 0;
  for (const auto& row : kNarrow) {
    // Wrapping the bytes in x and y puts them mid-string; "caf\xE9" becomes "xcaf\xE9y".
    const std::string value = std::string("x") + row.bytes + "y";
    const std::string want = row.wellFormed ? "" : "22021";
    const std::string literal =
        "INSERT INTO " + t + " (id, v) VALUES (" + std::to_string(++id) + ", '" + value + "')";
    EXPECT_EQ(want, Outcome(SQLExecDirect(stmt_, (SQLCHAR*)literal.c_str(), SQL_NTS)))
        << "literal " << value << Diag(SQL_HANDLE_STMT, stmt_);
    // Preparing the same text, without running it, must already be refused.
    EXPECT_EQ(want, Outcome(SQLPrepare(stmt_, (SQLCHAR*)literal.c_str(), SQL_NTS)))
        << "prepare " << value;
    SQLCHAR native[200];
    // SQLNativeSql judges the text too, and reports on the connection handle.
    const SQLRETURN nrc = SQLNativeSql(dbc_, (SQLCHAR*)literal.c_str(), SQL_NTS, native, 200, 0);
    EXPECT_EQ(want, SQL_SUCCEEDED(nrc) ? "" : State(SQL_HANDLE_DBC, dbc_)) << "native " << value;
    // Closes before the parameter inserts reuse stmt_.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    // The same value goes once to v as SQL_VARCHAR and once to l as SQL_LONGVARCHAR.
    for (SQLSMALLINT sqlType : {SQL_VARCHAR, SQL_LONGVARCHAR}) {
      const std::string sql = "INSERT INTO " + t + " (id, " + (sqlType == SQL_VARCHAR ? "v" : "l") +
                              ") VALUES (" + std::to_string(++id) + ", ?)";
      // An explicit length, so the value needs no terminating NUL.
      SQLLEN len = static_cast<SQLLEN>(value.size());
      SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, 40, 0,
                       const_cast<char*>(value.data()), len, &len);
      EXPECT_EQ(want, Outcome(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS)))
          << "parameter " << sqlType << " " << value << Diag(SQL_HANDLE_STMT, stmt_);
      // Unbinds, so the next pass binds its own value.
      SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    }
  }
  // Only the well-formed values were stored, each whole.
  MustExec("SELECT v, l FROM " + t + " ORDER BY id");
  const auto rows = qmr_test::FetchRows(stmt_);
  // Two well-formed rows, each by three ways, give 6. Ids 19 to 21 hold the euro sign (literal, v,
  // l) and 22 to 24 the emoji, so rows[5] is the emoji in l.
  ASSERT_EQ(6u, rows.size());
  EXPECT_EQ(
      "x\xE2\x82\xAC"
      "y",
      rows[0][0].text);
  EXPECT_EQ("x\xF0\x9F\x98\x80y", rows[5][1].text);
}

TEST_P(TextRefusalDm, RowsAddedAndUpdatedThroughACursorAreJudgedAlike) {
  const std::string t = Fresh();
  MustExec("INSERT INTO " + t + " (id, v) VALUES (1, 'one')");
  SQLHSTMT h = nullptr;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h));
  // A keyset-driven cursor with lock concurrency, so SQLSetPos can update and SQLBulkOperations
  // can add.
  SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0);
  SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0);
  SQLINTEGER id = 0;
  char v[41] = {};
  SQLLEN idInd = 0, vInd = 0;
  // The bound buffers are what SQLSetPos and SQLBulkOperations send.
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, 1, SQL_C_SLONG, &id, 0, &idInd));
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, 2, SQL_C_CHAR, v, sizeof v, &vInd));
  const std::string select = "SELECT id, v FROM " + t + " ORDER BY id";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)select.c_str(), SQL_NTS)))
      << Diag(SQL_HANDLE_STMT, h);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(h, SQL_FETCH_FIRST, 0))) << Diag(SQL_HANDLE_STMT, h);
  // Replaces the fetched "one" with Latin-1 text; SQL_NTS makes the driver measure it up to the
  // NUL.
  std::strcpy(v, "caf\xE9");
  vInd = SQL_NTS;
  EXPECT_EQ(SQL_ERROR, SQLSetPos(h, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
  EXPECT_EQ("22021", State(SQL_HANDLE_STMT, h)) << Diag(SQL_HANDLE_STMT, h);
  // A new key for the added row, so only the text can cause a refusal.
  id = 2;
  EXPECT_EQ(SQL_ERROR, SQLBulkOperations(h, SQL_ADD));
  EXPECT_EQ("22021", State(SQL_HANDLE_STMT, h)) << Diag(SQL_HANDLE_STMT, h);
  // Freeing h ends its cursor before stmt_ reads the table.
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  MustExec("SELECT id, v FROM " + t);
  const auto rows = qmr_test::FetchRows(stmt_);
  // Neither refused change reached the table: one row, still "one".
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("one", rows[0][1].text);
}

TEST_P(TextRefusalDm, WideTextWithALoneSurrogateIsRefused) {
  const std::string t = Fresh();
  // A high surrogate mid-text, a low one at the end, a high one at the end, and a low one before a
  // high.
  const std::u16string values[] = {{u'a', char16_t(0xD800), u'b'},
                                   {u'a', char16_t(0xDC00)},
                                   {u'a', char16_t(0xD800)},
                                   {char16_t(0xDE00), char16_t(0xD83D)}};
  // A source name ending in 'U' is taken as the Unicode build; only then are the wide literal and
  // SQLNativeSqlW checked.
  const bool unicode = GetParam().back() == 'U';
  int id = 0;
  for (const std::u16string& value : values) {
    // The statement is built in UTF-16 so the lone surrogate sits in the statement text itself.
    const std::u16string sql = u"INSERT INTO " + qmr_test::FromUtf8(t) + u" (id, v) VALUES (" +
                               qmr_test::FromUtf8(std::to_string(++id)) + u", '" + value + u"')";
    // The ANSI build's Driver Manager converts wide text itself, before the
    // driver could judge it.
    if (unicode) {
      EXPECT_EQ("22021", Outcome(SQLExecDirectW(stmt_, (SQLWCHAR*)sql.c_str(), SQL_NTS)))
          << "literal " << id;
      SQLWCHAR native[200];
      EXPECT_EQ(SQL_ERROR, SQLNativeSqlW(dbc_, (SQLWCHAR*)sql.c_str(), SQL_NTS, native, 200, 0));
      EXPECT_EQ("22021", State(SQL_HANDLE_DBC, dbc_)) << "native " << id;
    }
    // The parameter insert takes a fresh id of its own.
    const std::string p = "INSERT INTO " + t + " (id, v) VALUES (" + std::to_string(++id) + ", ?)";
    // Length in bytes: {a, D800, b} is 3 units, so 6.
    SQLLEN len = static_cast<SQLLEN>(value.size() * 2);
    SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0,
                     const_cast<char16_t*>(value.data()), len, &len);
    // The statement text is narrow; only the bound wide value is ill-formed.
    EXPECT_EQ("22021", Outcome(SQLExecDirect(stmt_, (SQLCHAR*)p.c_str(), SQL_NTS)))
        << "parameter " << id << Diag(SQL_HANDLE_STMT, stmt_);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  }
  // Nothing refused reached the table.
  EXPECT_EQ("0", Count(t));
}

TEST_P(TextRefusalDm, AZeroCharacterIsKeptBothWays) {
  const std::string t = Fresh();
  // Explicit lengths keep the embedded zero: 3 bytes narrow, 3 units or 6 bytes wide.
  const std::string narrow("a\0b", 3);
  const std::u16string wide(u"a\0b", 3);
  SQLLEN nlen = 3, wlen = 6;
  // The narrow value goes to v, the wide one to l.
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                   const_cast<char*>(narrow.data()), nlen, &nlen);
  SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0,
                   const_cast<char16_t*>(wide.data()), wlen, &wlen);
  const std::string sql = "INSERT INTO " + t + " (id, v, l) VALUES (1, ?, ?)";
  const SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
  // Diagnostics are read before SQLFreeStmt, which may clear them.
  const std::string outcome = Outcome(rc) + " " + Diag(SQL_HANDLE_STMT, stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  if (qmr_test::DbOf(GetParam()) == Db::Pg) {
    // PostgreSQL's text holds no U+0000: its own answer comes through.
    EXPECT_EQ("22021", outcome.substr(0, 5)) << outcome;
    return;
  }
  ASSERT_EQ(SQL_SUCCESS, rc) << outcome;
  // The database's own count of what was stored.
  MustExec("SELECT LENGTH(v), LENGTH(l) FROM " + t);
  const auto rows = qmr_test::FetchRows(stmt_);
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("3", rows[0][0].text) << "8-bit";
  EXPECT_EQ("3", rows[0][1].text) << "wide";
  // Read back whole, each unit, by both C types, bound and through SQLGetData.
  const std::string select = "SELECT v, l FROM " + t;
  for (const SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR}) {
    // Bytes per character in the returned buffer: 1 for SQL_C_CHAR, 2 for SQL_C_WCHAR.
    const SQLLEN unit = cType == SQL_C_CHAR ? 1 : 2;
    // For wide reads the expected bytes are the 6 bytes of the UTF-16 text "a", zero, "b".
    const std::string want =
        cType == SQL_C_CHAR ? narrow : std::string(reinterpret_cast<const char*>(wide.data()), 6);
    for (const bool bound : {true, false}) {
      // Zeroed buffers, so any unwritten byte shows in the comparison.
      char buf[2][32] = {};
      SQLLEN ind[2] = {0, 0};
      // In the SQLGetData pass no column is bound.
      for (SQLUSMALLINT c = 1; bound && c <= 2; ++c)
        SQLBindCol(stmt_, c, cType, buf[c - 1], sizeof buf[0], &ind[c - 1]);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt_, (SQLCHAR*)select.c_str(), SQL_NTS)));
      EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
      for (SQLUSMALLINT c = 1; c <= 2; ++c) {
        const std::string row = std::string(bound ? "bound" : "SQLGetData") + " C type " +
                                std::to_string(cType) + " column " + std::to_string(c);
        if (!bound) {
          EXPECT_EQ(SQL_SUCCESS,
                    SQLGetData(stmt_, c, cType, buf[c - 1], sizeof buf[0], &ind[c - 1]))
              << row << Diag(SQL_HANDLE_STMT, stmt_);
        }
        // The indicator counts bytes: 3 characters give 3 narrow or 6 wide.
        EXPECT_EQ(3 * unit, ind[c - 1]) << row;
        // Compares exactly want.size() bytes, the zero included.
        EXPECT_EQ(want, std::string(buf[c - 1], want.size())) << row;
      }
      // Closing and unbinding lets the next pass use another C type or SQLGetData.
      SQLFreeStmt(stmt_, SQL_CLOSE);
      SQLFreeStmt(stmt_, SQL_UNBIND);
    }
  }
}

// One instance of the suite for each test data source.
INSTANTIATE_TEST_SUITE_P(AnyBackend, TextRefusalDm, ::testing::ValuesIn(qmr_test::TestDsns()));

}  // namespace
