// The describe of result columns against HSQLDB: SQL types, sizes and
// row-buffer codes for ODBC 3 and ODBC 2 applications, and values of every
// type fetched into the row buffer.
#include <gtest/gtest.h>

#include <jni.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "drv_jdbc/agent_codes.h"
#include "drv_jdbc/j-classload.h"
#include "drv_jdbc/j-exec.h"
#include "drv_jdbc/j-vm.h"
#include "drv_jdbc/j-wrap-types.h"
#include "exec_env.h"

using namespace jexec_test;

namespace {

// Fixture for the describe tests: the suite fills one table once, and each test opens its own
// connection and statement, which TearDown frees with the column array first and the connection
// last.
class DescribeTest : public ::testing::Test {
 protected:
  // Writes two rows into the shared database: one with a value of each of the 14 column types and
  // one that is all NULL; the connection is closed, and the tests reopen the same named database
  // to read them.
  static void SetUpTestSuite() {
    const uint32_t c = Connect("describe");
    ASSERT_NE(c, 0u);
    Exec(c, {"CREATE TABLE types (i INTEGER, b BIGINT, s SMALLINT, d DECIMAL(12,2), "
             "f DOUBLE, v VARCHAR(20), c CHAR(10), dt DATE, tm TIME, ts TIMESTAMP, "
             "bo BOOLEAN, vb VARBINARY(16), cl CLOB, bl BLOB)",
             "INSERT INTO types VALUES (-7, 9000000000, 12, -1234567890.25, 2.5, 'h\xC3\xA9llo', "
             "'abc', DATE '2020-12-24', TIME '10:30:15', TIMESTAMP '2021-01-02 03:04:05.123456', "
             "TRUE, X'00FF10', 'a clob', X'CAFE')",
             "INSERT INTO types VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, NULL, NULL, NULL, NULL)"});
    Ops().DRV_Disconnect(c);
  }

  // The descriptions of SELECT * FROM types on a connection of the ODBC
  // version given.
  void DescribeAs(uint32_t version) {
    conn_ = Connect("describe");
    ASSERT_NE(conn_, 0u);
    // The ODBC version is set before the statement is made and prepared, so the description
    // follows that version.
    ASSERT_EQ(Ops().DRV_SetOption(conn_, OPT_ODBC_VERSION, &version), 0u);
    stmt_ = std::make_unique<Stmt>(conn_);
    ASSERT_EQ(stmt_->Prepare("SELECT * FROM types"), 0u)
        << ::testing::PrintToString(Errors(stmt_->h()));
    // Fills count_ and allocates cols_, which TearDown releases with ColDescFree.
    ASSERT_EQ(Ops().DRV_NumResultCols(stmt_->h(), &count_, &cols_), 0u);
    ASSERT_EQ(count_, 14u);
  }

  // Frees the column descriptions, then the statement, then its connection, so no statement
  // outlives the connection it uses.
  void TearDown() override {
    ColDescFree(cols_, count_);
    stmt_.reset();
    if (conn_ != 0) Ops().DRV_Disconnect(conn_);
  }

  // Checks one column by index against the expected name, SQL type, precision, display size,
  // row-buffer code and element length.
  void Expect(uint16_t i, const char* name, int32_t type, uint32_t precision, uint32_t display,
              uint32_t code, uint32_t elemLen) {
    SCOPED_TRACE(name);
    const JdbcColDesc& d = cols_[i];
    EXPECT_STREQ(d.name, name);
    EXPECT_EQ(d.sql_type, type);
    EXPECT_EQ(d.precision, precision);
    EXPECT_EQ(d.display_size, display);
    EXPECT_EQ(d.value_type, code);
    EXPECT_EQ(d.elem_len, elemLen);
    // Every column reports nullable because the table declares no NOT NULL.
    EXPECT_EQ(ColDescNullable(&d), 1u);
  }

  uint32_t conn_ = 0;
  std::unique_ptr<Stmt> stmt_;
  uint16_t count_ = 0;
  JdbcColDesc* cols_ = nullptr;
};

TEST_F(DescribeTest, Odbc3Types) {
  DescribeAs(3);
  Expect(0, "I", 4, 10, 11, 5, 4);
  // BIGINT shares code 17 with DECIMAL and is read back as text in the values test; display 20 is
  // 19 digits plus a sign.
  Expect(1, "B", -5, 19, 20, 17, 22);
  Expect(2, "S", 5, 5, 6, 5, 4);  // read as a 32-bit integer
  // Display 14 is the 12 digits plus a sign and a decimal point.
  Expect(3, "D", 3, 12, 14, 17, 15);
  EXPECT_EQ(cols_[3].scale, 2);
  Expect(4, "F", 8, 15, 24, 10, 8);
  // The text columns' element length is 6 × declared length + 1: 6 × 20 + 1 = 121 here and 6 × 10
  // + 1 = 61 for CHAR(10).
  Expect(5, "V", 12, 20, 20, 20, 121);
  Expect(6, "C", 1, 10, 10, 20, 61);
  // Display sizes match the text forms: 10 for a date, 8 for a time, and 26 for a timestamp, which
  // is 19 plus a point and 6 fraction digits, the 6 also being its scale.
  Expect(7, "DT", 91, 10, 10, 11, 6);
  Expect(8, "TM", 92, 8, 8, 12, 12);
  Expect(9, "TS", 93, 26, 26, 13, 16);
  EXPECT_EQ(cols_[9].scale, 6);
  Expect(10, "BO", -7, 1, 1, 2, 1);
  // Display 32 is two digits for each of the 16 bytes; element length 20 is the 16 bytes plus the
  // 4-byte length prefix that Prefixed reads.
  Expect(11, "VB", -3, 16, 32, 23, 20);
  // CLOB and BLOB have element length 0 and are fetched as long values; for the BLOB, 2 ×
  // 1073741824 = 2147483648 is one above 2147483647, so the display size stops at 2147483647.
  Expect(12, "CL", -1, 1073741824, 1073741824, 15, 0);
  Expect(13, "BL", -4, 1073741824, 2147483647, 16, 0);  // two digits a byte, to the largest
}

// Under ODBC 2 only the date and time types change, to 9, 10 and 11; the integer and decimal
// columns are the same as under ODBC 3.
TEST_F(DescribeTest, Odbc2DatesAndTimes) {
  DescribeAs(2);
  Expect(7, "DT", 9, 10, 10, 11, 6);
  Expect(8, "TM", 10, 8, 8, 12, 12);
  Expect(9, "TS", 11, 26, 26, 13, 16);
  Expect(0, "I", 4, 10, 11, 5, 4);
  Expect(3, "D", 3, 12, 14, 17, 15);
}

TEST_F(DescribeTest, ValuesOfEveryTypeAndTheirNulls) {
  DescribeAs(3);
  ASSERT_EQ(stmt_->Execute(), 0u);
  Rows r;
  // Asks for 10 rows, but the long columns limit each fetch to one row, so the two rows take two
  // fetches and a third finds none.
  ASSERT_EQ(Ops().DRV_Fetch(stmt_->h(), 10, &r.set), 0u)
      << ::testing::PrintToString(Errors(stmt_->h()));
  // The long columns make it one row per fetch.
  ASSERT_EQ(r.set.rows_held, 1u);
  EXPECT_EQ(r.Int(0, 0), -7);
  EXPECT_EQ(r.Text(1, 0), "9000000000");
  EXPECT_EQ(r.Short(2, 0), 12);
  EXPECT_EQ(r.Text(3, 0), "-1234567890.25");
  EXPECT_DOUBLE_EQ(r.Double(4, 0), 2.5);
  EXPECT_EQ(r.Text(5, 0), "h\xC3\xA9llo");
  EXPECT_EQ(r.Text(6, 0), "abc       ");
  JC_Date date;
  // The element's bytes are copied into the date struct, whose layout they follow.
  std::memcpy(&date, r.Elem(7, 0), sizeof date);
  EXPECT_EQ(date.year, 2020);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(date.day, 24);
  JC_Time time;
  std::memcpy(&time, r.Elem(8, 0), sizeof time);
  EXPECT_EQ(time.hour, 10);
  EXPECT_EQ(time.minute, 30);
  EXPECT_EQ(time.second, 15);
  JC_Timestamp ts;
  std::memcpy(&ts, r.Elem(9, 0), sizeof ts);
  EXPECT_EQ(ts.year, 2021);
  EXPECT_EQ(ts.second, 5);
  // The .123456 seconds come back in nanoseconds: 123456 × 1000 = 123456000.
  EXPECT_EQ(ts.fraction, 123456000u);
  EXPECT_EQ(r.Elem(10, 0)[0], 1);
  // Prefixed reads the 4-byte length and then that many bytes, so the embedded zero byte is kept.
  EXPECT_EQ(r.Prefixed(11, 0), std::string("\x00\xFF\x10", 3));
  EXPECT_EQ(r.Long(12, 0), "a clob");
  EXPECT_EQ(r.Long(13, 0), "\xCA\xFE");
  for (uint16_t c = 0; c < 14; ++c) EXPECT_FALSE(r.IsNull(c, 0)) << c;

  ASSERT_EQ(Ops().DRV_Fetch(stmt_->h(), 10, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 1u);
  for (uint16_t c = 0; c < 14; ++c) EXPECT_TRUE(r.IsNull(c, 0)) << c;

  ASSERT_EQ(Ops().DRV_Fetch(stmt_->h(), 10, &r.set), 0u);
  EXPECT_EQ(r.set.rows_held, 0u);
}

// Both sides read the one-call describe's answer by position: each name of
// the Java class must stand for the number the agent reads it at.
TEST_F(DescribeTest, OneCallLayoutIsTheJavaClasses) {
  ASSERT_NE(Env(), 0u);
  // Attaches this thread to the JVM so JNI calls can be made from it.
  JNIEnv* env = attachJVM();
  ASSERT_NE(env, nullptr);
  jclass cls = nullptr;
  ASSERT_EQ(JC_GetDescribeClass(env, &cls), 0u);
  const struct {
    const char* name;
    int64_t agent;
  } rows[] = {
      {"TYPE", jexec::kDescribeType},
      {"DISPLAY_SIZE", jexec::kDescribeDisplaySize},
      {"SCALE", jexec::kDescribeScale},
      {"PRECISION", jexec::kDescribePrecision},
      {"NULLABLE", jexec::kDescribeNullable},
      {"FLAGS", jexec::kDescribeFlags},
      {"INTS", jexec::kDescribeInts},
      {"READ_ONLY", jexec::kDescribeReadOnly},
      {"WRITABLE", jexec::kDescribeWritable},
      {"GUID", jexec::kDescribeGuid},
      {"MONEY", jexec::kDescribeMoney},
      {"ZONED", jexec::kDescribeZoned},
      {"INTERVAL", jexec::kDescribeInterval},
      {"LABEL", jexec::kDescribeLabel},
      {"TABLE", jexec::kDescribeTable},
      {"SCHEMA", jexec::kDescribeSchema},
      {"TEXTS", jexec::kDescribeTexts},
      // The attributes call's ints.
      {"ATTR_WRITABLE", jexec::kAnswerWritable},
      {"ATTR_READ_ONLY", jexec::kAnswerReadOnly},
      {"ATTR_AUTO_INCREMENT", jexec::kAnswerAutoIncrement},
      {"ATTR_CASE_SENSITIVE", jexec::kAnswerCaseSensitive},
      {"ATTR_SEARCHABLE", jexec::kAnswerSearchable},
      {"ATTRIBUTE_INTS", jexec::kAnswerIntCount},
  };
  for (const auto& row : rows) {
    // Each name must be a static int field of the describe class; GetStaticFieldID leaves a Java
    // exception pending when the field is missing, so it is cleared before the next JNI call.
    const jfieldID f = env->GetStaticFieldID(cls, row.name, "I");
    if (f == nullptr) {
      env->ExceptionClear();
      ADD_FAILURE() << row.name << " is not a field of QMRDescribe";
      continue;
    }
    // Widened to int64_t so the JNI jint compares with the agent's constant without sign or width
    // warnings.
    EXPECT_EQ(int64_t{env->GetStaticIntField(cls, f)}, row.agent) << row.name;
  }
  // Drops the local class reference that JC_GetDescribeClass handed out.
  env->DeleteLocalRef(cls);
}

// Every field of a description, for comparing two reads of one result.
std::string Fields(const JdbcColDesc& d) {
  // Puts every field, including each of the COLDESC_TEXTS texts ("(none)" for a null one), into
  // one string, so comparing two strings compares whole descriptions.
  std::ostringstream o;
  o << d.name << " type " << d.sql_type << "/" << d.delivered_type << " flags " << d.flags
    << " display " << d.display_size << " scale " << d.scale << " precision " << d.precision
    << " code " << d.value_type << " len " << d.elem_len;
  for (unsigned k = 0; k < COLDESC_TEXTS; ++k) {
    const char* t = ColDescText(&d, k);
    o << " text" << k << " " << (t != nullptr ? t : "(none)");
  }
  return o.str();
}

// The column-by-column read the agent falls back on when the one call is
// not to be had describes every column as the one call does.
TEST_F(DescribeTest, ColumnByColumnDescribesAsTheOneCall) {
  conn_ = Connect("describe");
  ASSERT_NE(conn_, 0u);
  // Describes the query in one mode and reads the one-call counter before and after; the mode goes
  // back to true before the check, and because EXPECT failures do not return early, later tests
  // always run with the one-call mode on.
  const auto describe = [this](bool oneCall) {
    jexec::SetDescribeInOneCall(oneCall);
    const uint64_t before = jexec::DescribedInOneCall();
    std::vector<std::string> out;
    Stmt s(conn_);
    uint16_t n = 0;
    JdbcColDesc* cols = nullptr;
    // The 14 table columns plus an expression and a literal make 16 columns.
    EXPECT_EQ(s.Prepare("SELECT t.*, i + 1 AS e, 'x' AS lit FROM types t"), 0u);
    EXPECT_EQ(Ops().DRV_NumResultCols(s.h(), &n, &cols), 0u);
    for (uint16_t i = 0; i < n; ++i) out.push_back(Fields(cols[i]));
    ColDescFree(cols, n);
    jexec::SetDescribeInOneCall(true);
    // The counter rises only when the one-call describe was used.
    EXPECT_EQ(jexec::DescribedInOneCall() > before, oneCall);
    return out;
  };
  const std::vector<std::string> one = describe(true);
  const std::vector<std::string> byColumn = describe(false);
  ASSERT_EQ(one.size(), 16u);
  ASSERT_EQ(byColumn.size(), one.size());
  for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(byColumn[i], one[i]) << "column " << i + 1;
}

TEST_F(DescribeTest, DecimalTextKeepsSignPointAndEveryDigit) {
  conn_ = Connect("describe");
  ASSERT_NE(conn_, 0u);
  Exec(conn_, {"CREATE TABLE dec2 (a DECIMAL(2,2), b DECIMAL(12,2), c NUMERIC(5,0))",
               "INSERT INTO dec2 VALUES (-0.12, -9999999999.99, -99999)"});
  stmt_ = std::make_unique<Stmt>(conn_);
  ASSERT_EQ(stmt_->Run("SELECT a, b, c FROM dec2"), 0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(stmt_->h(), 5, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 1u);
  // The sign and the leading zero before the point are both kept.
  EXPECT_EQ(r.Text(0, 0), "-0.12");
  EXPECT_EQ(r.Text(1, 0), "-9999999999.99");
  EXPECT_EQ(r.Text(2, 0), "-99999");
  // Each text ends inside its own element.
  for (uint16_t c = 0; c < 3; ++c) {
    // Strictly less, so the text's terminating NUL also fits inside the element.
    EXPECT_LT(r.Text(c, 0).size(), r.set.cols[c].elem_size) << c;
  }
}

TEST_F(DescribeTest, WideColumnsHoldTheirTextAndItsNul) {
  conn_ = Connect("describe");
  ASSERT_NE(conn_, 0u);
  Exec(conn_,
       {"CREATE TABLE wide (v VARCHAR(5), c CHAR(3))",
        "INSERT INTO wide VALUES ('h\xC3\xA9llo', 'x')",
        "INSERT INTO wide VALUES ('\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC', "
        "'abc')"});
  stmt_ = std::make_unique<Stmt>(conn_);
  // With wide set, VARCHAR describes as -9 and CHAR as -8, and the values are fetched as
  // length-prefixed wide text.
  stmt_->rec()->wide = 1;  // as a connection in UTF-8 mode gives its statements
  // Descending order puts 'x' before 'abc', so row 0 is the first insert.
  ASSERT_EQ(stmt_->Prepare("SELECT v, c FROM wide ORDER BY c DESC"), 0u);
  ASSERT_EQ(Ops().DRV_NumResultCols(stmt_->h(), &count_, &cols_), 0u);
  ASSERT_EQ(count_, 2u);
  EXPECT_EQ(cols_[0].sql_type, -9);
  EXPECT_EQ(cols_[0].value_type, static_cast<uint32_t>(COLSET_VT_WCHAR32));
  EXPECT_EQ(cols_[1].sql_type, -8);
  ASSERT_EQ(stmt_->Execute(), 0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(stmt_->h(), 5, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 2u);
  EXPECT_EQ(r.Wide(0, 0), u"h\u00e9llo");
  // CHAR(3) pads 'x' with two spaces to its declared length.
  EXPECT_EQ(r.Wide(1, 0), u"x  ");
  // This value is five characters, as the expected text shows, so it fits VARCHAR(5) even though
  // it takes more than five bytes.
  EXPECT_EQ(r.Wide(0, 1), u"\u20ac\u20ac\u20ac\u20ac\u20ac");
  EXPECT_EQ(r.Wide(1, 1), u"abc");
}

TEST_F(DescribeTest, NarrowColumnsKeepNonAsciiText) {
  conn_ = Connect("describe");
  ASSERT_NE(conn_, 0u);
  Exec(conn_, {"CREATE TABLE narrow (v VARCHAR(4))",
               "INSERT INTO narrow VALUES ('\xE2\x82\xAC\xE2\x82\xAC\xC3\xA9\xC3\xA9')"});
  stmt_ = std::make_unique<Stmt>(conn_);
  // The statement is not in wide mode, so the column is narrow text and the non-ASCII bytes come
  // back exactly as inserted.
  ASSERT_EQ(stmt_->Run("SELECT v FROM narrow"), 0u);
  Rows r;
  ASSERT_EQ(Ops().DRV_Fetch(stmt_->h(), 5, &r.set), 0u);
  ASSERT_EQ(r.set.rows_held, 1u);
  EXPECT_EQ(r.Text(0, 0), "\xE2\x82\xAC\xE2\x82\xAC\xC3\xA9\xC3\xA9");
}

}  // namespace
