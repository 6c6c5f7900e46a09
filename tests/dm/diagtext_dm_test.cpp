// The text of a database's error message as applications read it: its
// non-ASCII characters kept, as UTF-8 through the ANSI build's 8-bit calls
// and UTF-16 through the Unicode build's wide ones, and no line break
// inside. Both builds, on every backend.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Diag;
using qmr_test::FromUtf8;

class DiagTextDm : public qmr_test::DmTest {};

// The statement's first record, through each way an application asks.
struct Message {
  std::string narrow;        // SQLGetDiagRec
  std::u16string wide;       // SQLGetDiagRecW
  std::string field;         // SQLGetDiagField, SQL_DIAG_MESSAGE_TEXT
  std::u16string wideField;  // SQLGetDiagFieldW
};

Message Read(SQLHSTMT stmt) {
  Message m;
  SQLCHAR state[6] = "";
  SQLWCHAR wstate[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR text[1024] = "";
  SQLWCHAR wtext[1024] = {};
  SQLSMALLINT len = 0;
  EXPECT_EQ(SQL_SUCCESS,
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &len));
  m.narrow = reinterpret_cast<char*>(text);
  EXPECT_EQ(static_cast<size_t>(len), m.narrow.size());
  EXPECT_EQ(SQL_SUCCESS, SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, wstate, &native, wtext,
                                        sizeof wtext / sizeof wtext[0], &len));
  m.wide.assign(reinterpret_cast<const char16_t*>(wtext), qmr_test::Units(wtext));
  EXPECT_EQ(static_cast<size_t>(len), m.wide.size());
  EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, text,
                                         sizeof text, &len));
  m.field = reinterpret_cast<char*>(text);
  EXPECT_EQ(SQL_SUCCESS, SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, wtext,
                                          sizeof wtext, &len));
  m.wideField.assign(reinterpret_cast<const char16_t*>(wtext), qmr_test::Units(wtext));
  return m;
}

// u-umlaut, the euro sign and a character outside the basic plane.
const std::string kName = "nosuchtable_\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8C\x9C";
const std::string kSql = "SELECT * FROM \"" + kName + "\"";

// An application that calls the 8-bit functions reads UTF-8 from either
// build (the Unicode build has its own 8-bit forms).
TEST_P(DiagTextDm, AMessageKeepsItsNonAsciiCharacters) {
  SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(SQL_ERROR, SQLExecDirect(stmt_, (SQLCHAR*)kSql.c_str(), SQL_NTS));
  const Message m = Read(stmt_);
  EXPECT_EQ(m.narrow, m.field);
  EXPECT_NE(std::string::npos, m.narrow.find(kName)) << m.narrow;
  EXPECT_EQ(std::string::npos, m.narrow.find_first_of("\r\n")) << m.narrow;
}

// A refused connect may quote the URL or the class it was given, and
// applications log what they read: no password (PWD, or one in the URL,
// well-formed or mistyped) comes back in clear, nor reaches the trace.
TEST_P(DiagTextDm, ARefusedConnectKeepsItsPasswordsOutOfMessageAndTrace) {
  const std::string dsn = "DSN=" + GetParam() + ";";
  const std::string cls = dsn + "JdbcDriver=" + qmr_test::DsnValue(GetParam(), "JdbcDriver") + " ";
  const bool pg = qmr_test::DbOf(GetParam()) == qmr_test::Db::Pg;
  const char* unparsed = pg ? "99999" : "08001";
  const char* hint = "]: the class was not found";
  // Row i's URL password is Pw<i>Sec (Pw%3<i>Sec encoded, Pw<i>x<i>Sec where
  // it holds a separator x); a SQLSTATE "" is any. A message keeps the text
  // after a password ("" where the JDBC driver quotes none).
  const struct {
    std::string in, state, kept;
  } rows[] = {
      {dsn + "URL={jdbc:postgresql://h:notaport/q?password=Pw1Sec&x=PwdS3cret};PWD=PwdS3cret", "",
       pg ? "" : "]"},
      {dsn + "URL={jdbc:postgresql://a:Pw2Sec@h:notaport/q};PWD=PwdS3cret", "", ""},
      {dsn + "URL={jdbc:postgresql://h:notaport/q?password=Pw%33Sec}", "", pg ? "" : "]"},
      {dsn + "URL={jdbc:nosuch:mem:x;user=SA;PassWord=Pw4Sec;x=PwdS3cret};PWD=PwdS3cret", "",
       ";x=********]"},
      {dsn + "URLString=jdbc:postgres//user:Pw5Sec@127.0.0.1:5436/db", "08001", ""},
      {dsn + "URLString=jdbc:postgresql:/user:Pw6Sec@127.0.0.1:5436/db", unparsed, ""},
      {cls + "URLString=jdbc:postgresql://user:Pw7Sec@127.0.0.1:5436/db", "IM003", ""},  // no ';'
      {cls + "URLString=jdbc:postgres//user:Pw8Sec@h/db?pWd=Pw8Sec", "IM003", hint},
      {dsn + "URLString=jdbc:nosuch://user:Pw9/9Sec@h/db", "08001", ""},
      {dsn + "URL={jdbc:nosuch:x;password=Pw10&10Sec;y=1}", "08001", ";y=1]"},
      {dsn + "URL={jdbc:nosuch:x?password=Pw11]11Sec};PWD={Pw11]11Sec}", "08001", "]"},
      {cls + "URLString=jdbc:nosuch:x?password=Pw12)12Sec;PWD={Pw12)12Sec}", "IM003", hint},
  };
  for (const auto& row : rows) {
    const std::string& in = row.in;
    SQLHDBC dbc = nullptr;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc)));
    EXPECT_EQ(SQL_ERROR, SQLDriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, nullptr, 0,
                                          nullptr, SQL_DRIVER_NOPROMPT))
        << in;
    const std::string diag = Diag(SQL_HANDLE_DBC, dbc), n = std::to_string(&row - rows + 1);
    const std::string state = row.state.empty() ? "" : qmr_test::State(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(state, row.state) << in << ": " << diag;
    EXPECT_NE(diag.find("********" + row.kept), std::string::npos) << in << ": " << diag;
    // The trace knows the connection's PWD once it has read it.
    const std::string trace = qmr_test::TraceText();
    for (const std::string& secret : {"Pw" + n, n + "Sec", "Pw%3" + n, std::string("PwdS3cret")}) {
      EXPECT_EQ(diag.find(secret), std::string::npos) << in << ": " << diag;
      EXPECT_EQ(trace.find(secret), std::string::npos) << in << ": " << secret << " traced";
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
}

// An application that connects and calls through the wide functions reads
// UTF-16 from the Unicode build. (Where an application connects through the
// 8-bit functions, the Driver Manager reads diagnostics through them and
// converts for the wide calls by the application's locale.)
class DiagTextWideDm : public ::testing::TestWithParam<std::string> {};

TEST_P(DiagTextWideDm, AWideApplicationGetsTheMessageInUtf16) {
  qmr_test::DmSession wide;
  ASSERT_TRUE(wide.NewEnv());
  ASSERT_TRUE(wide.ConnectDsnWide(GetParam()));
  const std::u16string w = FromUtf8(kSql);
  ASSERT_EQ(SQL_ERROR, SQLExecDirectW(wide.stmt_, (SQLWCHAR*)w.c_str(), SQL_NTS));
  const Message m = Read(wide.stmt_);
  EXPECT_TRUE(m.wide == m.wideField);
  EXPECT_NE(std::u16string::npos, m.wide.find(FromUtf8(kName)))
      << qmr_test::Utf8(m.wide.data(), m.wide.size());
  EXPECT_EQ(std::u16string::npos, m.wide.find_first_of(u"\r\n"));
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// The Unicode build's data sources: the ANSI build has no wide forms.
std::vector<std::string> UnicodeDsns() {
  std::vector<std::string> out;
  for (const std::string& dsn : qmr_test::TestDsns())
    if (dsn.back() == 'U') out.push_back(dsn);
  return out;
}

INSTANTIATE_TEST_SUITE_P(AnyBackend, DiagTextDm, ::testing::ValuesIn(qmr_test::TestDsns()), Name);
INSTANTIATE_TEST_SUITE_P(AnyBackend, DiagTextWideDm, ::testing::ValuesIn(UnicodeDsns()), Name);

}  // namespace
