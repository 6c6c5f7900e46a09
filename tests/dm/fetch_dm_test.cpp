// Values back through the Driver Manager on HSQLDB: every column type of a
// mixed table equal to what was inserted (NULLs, non-ASCII text, a 1 MB CLOB
// and BLOB read in pieces), and rowsets of 100 rows bound column-wise and
// row-wise. Both builds of the driver, on HSQLDB and (dm_tests_pg) on the
// PostgreSQL test server, whose type names differ a little.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Diag;
using qmr_test::FromUtf8;
using qmr_test::State;

// Fixture over qmr_test::DmTest that runs every statement on the base's stmt_. Its Exec rewrites
// HSQLDB-flavoured SQL for PostgreSQL and picks the narrow or wide entry point from the data
// source name. ReadAll reassembles a long value from the pieces SQLGetData hands back.
class FetchDm : public qmr_test::DmTest {
 protected:
  // HSQLDB's type names and binary literals in PostgreSQL's words.
  static std::string Dialect(std::string sql) {
    // When qmr_test::OnPostgres() is false, the text goes through untouched.
    if (!qmr_test::OnPostgres()) return sql;
    // Each pattern carries its neighbouring space, comma or parenthesis, so only a column type in
    // a column list is rewritten. For example, " DOUBLE," in the MIX table becomes " DOUBLE
    // PRECISION,".
    const std::pair<const char*, const char*> words[] = {{" DOUBLE,", " DOUBLE PRECISION,"},
                                                         {"VARBINARY(16)", "BYTEA"},
                                                         {" CLOB,", " TEXT,"},
                                                         {" BLOB)", " BYTEA)"}};
    // Every search starts again at the beginning of the text. The loop still ends because no
    // replacement contains its own pattern: " DOUBLE PRECISION," has no " DOUBLE," in it.
    for (const auto& w : words)
      for (size_t at; (at = sql.find(w.first)) != std::string::npos;)
        sql.replace(at, std::strlen(w.first), w.second);
    // Turns each hex literal into PostgreSQL's decode call, so X'00FF10' becomes decode('00FF10',
    // 'hex'). The loop ends because "decode('" contains no "X'".
    for (size_t at; (at = sql.find("X'")) != std::string::npos;) {
      const size_t end = sql.find('\'', at + 2);
      // The closing quote is rewritten before the opening one. Replacing "X'" first would shift
      // the text and leave `end` pointing at the wrong byte.
      sql.replace(end, 1, "', 'hex')");
      sql.replace(at, 2, "decode('");
    }
    return sql;
  }
  // Hides the base's Exec so that every statement in these tests passes through Dialect.
  // SQL_NO_DATA is accepted because ODBC returns it for an UPDATE or DELETE that touches no rows.
  // A failed ASSERT here only leaves this helper, so the calling test goes on.
  void Exec(const std::string& hsqldbSql) {
    const std::string sql = Dialect(hsqldbSql);
    // Closes any cursor still open from an earlier query. Executing on a statement with an open
    // cursor fails with invalid cursor state.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    // The Unicode build takes the text as UTF-16 (the Driver Manager would
    // widen 8-bit text byte by byte); the ANSI build takes UTF-8 as it is.
    SQLRETURN rc;
    // A name ending in 'U' selects the Unicode build.
    if (GetParam().back() == 'U') {
      std::u16string w = FromUtf8(sql);
      // The length is given in UTF-16 code units, which w.size() counts, rather than SQL_NTS.
      rc = SQLExecDirectW(stmt_, reinterpret_cast<SQLWCHAR*>(&w[0]),
                          static_cast<SQLINTEGER>(w.size()));
    } else {
      rc = SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }
    // Only the first 200 characters are shown because the MIX insert carries about 3 MB of text:
    // the CLOB plus the BLOB as 2 MB of hex.
    ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql.substr(0, 200) << "\n"
                                                        << Diag(SQL_HANDLE_STMT, stmt_);
  }
  // The whole of a long value through SQLGetData in pieces of `piece` bytes.
  std::string ReadAll(SQLUSMALLINT col, SQLSMALLINT cType, size_t piece, int* pieces) {
    // The buffer is exactly `piece` bytes, so the driver must split any value longer than that,
    // less the terminator.
    std::vector<char> buf(piece);
    std::string all;
    SQLLEN len = 0;
    *pieces = 0;
    // These are the bytes of terminator the driver writes after each text piece: 1 for SQL_C_CHAR,
    // 2 for SQL_C_WCHAR, and none for binary, which is not terminated.
    const size_t term = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? 2 : 0;
    for (;;) {
      // Each call on the same column carries on from where the previous call stopped.
      const SQLRETURN rc = SQLGetData(stmt_, col, cType, buf.data(), buf.size(), &len);
      // SQL_NO_DATA means nothing of the value is left to read.
      if (rc == SQL_NO_DATA) break;
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << Diag(SQL_HANDLE_STMT, stmt_);
      // A NULL value ends the read with an empty string and no pieces counted.
      if (!SQL_SUCCEEDED(rc) || len == SQL_NULL_DATA) break;
      ++*pieces;
      // On each call, len holds the bytes still remaining before this piece, or SQL_NO_TOTAL. If
      // that is more than fits, the piece is the buffer less its terminator. With 65536-byte CLOB
      // pieces, each full piece is 65535 bytes.
      size_t got = (len == SQL_NO_TOTAL || static_cast<size_t>(len) > piece - term)
                       ? piece - term
                       : static_cast<size_t>(len);
      // The real length of a truncated text piece is measured up to its terminator. This works
      // because the CLOB holds no NUL bytes. The wide case counts 16-bit units and doubles them to
      // get bytes. It matters for the odd 4097-byte buffer, which cannot be filled with whole
      // UTF-16 units.
      if (rc == SQL_SUCCESS_WITH_INFO && term > 0) {
        // A cut piece ends at its terminator (never inside a character).
        got = cType == SQL_C_CHAR ? std::strlen(buf.data())
                                  : 2 * std::char_traits<char16_t>::length(
                                            reinterpret_cast<const char16_t*>(buf.data()));
      }
      all.append(buf.data(), got);
      // SQL_SUCCESS marks the final piece. SQL_SUCCESS_WITH_INFO means more remains.
      if (rc == SQL_SUCCESS) break;
    }
    return all;
  }
};

// Uppercase hex, two digits per byte with the high nibble first. The bytes 0x00 and 0xFF give
// "00FF". It spells the BLOB as an X'...' literal.
std::string Hex(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : bytes) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

TEST_P(FetchDm, EveryColumnTypeComesBackAsInserted) {
  // Dropping first lets a rerun start from an empty table.
  Exec("DROP TABLE IF EXISTS MIX");
  Exec(
      "CREATE TABLE MIX (I INTEGER, BI BIGINT, SI SMALLINT, DEC DECIMAL(12,2), DBL DOUBLE, "
      "VC VARCHAR(40), CH CHAR(10), D DATE, TM TIME, TS TIMESTAMP(6), B BOOLEAN, "
      "VB VARBINARY(16), CL CLOB, BL BLOB)");
  // 1 MB of text with non-ASCII characters, 1 MB of bytes.
  std::string clob;
  // The loop checks the size in bytes, so the text can pass 1048576 by a few bytes. The comparison
  // below uses whatever size results.
  for (int i = 0; clob.size() < 1048576; ++i) clob += (i % 3 == 0) ? "\xC3\xA9t\xC3\xA9-" : "abc-";
  std::string blob(1048576, '\0');
  // Byte i is (7i + 3) mod 256: 3, 10, 17 and so on. Because 7 is odd, every 256 bytes run through
  // all 256 values, including zero.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  Exec(
      "INSERT INTO MIX VALUES (-42, 9007199254740993, 12345, 1234567.89, 2.5, "
      "'gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9D\x84\x9E', 'abc', DATE '2024-02-29', "
      "TIME '23:59:58', TIMESTAMP '2001-02-03 04:05:06.123456', TRUE, X'00FF10', '" +
      clob + "', X'" + Hex(blob) + "')");
  // The second row is NULL in every column and is checked after the first.
  Exec(
      "INSERT INTO MIX VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL)");
  // NULLS LAST puts the -42 row first, whichever way the backend sorts NULLs by default.
  Exec("SELECT * FROM MIX ORDER BY I NULLS LAST");
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);

  SQLLEN ind = 0;
  SQLINTEGER i = 0;
  // For fixed-size C types the buffer length is ignored, so 0 is passed.
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 1, SQL_C_SLONG, &i, 0, &ind));
  EXPECT_EQ(-42, i);
  SQLBIGINT bi = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 2, SQL_C_SBIGINT, &bi, 0, &ind));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Getting it back proves the
  // value did not pass through floating point.
  EXPECT_EQ(9007199254740993LL, bi);
  SQLSMALLINT si = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 3, SQL_C_SSHORT, &si, 0, &ind));
  EXPECT_EQ(12345, si);
  char text[64];
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 4, SQL_C_CHAR, text, sizeof text, &ind));
  // Read as text, the DECIMAL keeps both digits of its scale.
  EXPECT_STREQ("1234567.89", text);
  double dbl = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 5, SQL_C_DOUBLE, &dbl, 0, &ind));
  EXPECT_EQ(2.5, dbl);
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 6, SQL_C_CHAR, text, sizeof text, &ind));
  EXPECT_STREQ("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9D\x84\x9E", text);
  // A value is read once: the next read of the column has no data.
  EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt_, 6, SQL_C_CHAR, text, sizeof text, &ind));
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 7, SQL_C_CHAR, text, sizeof text, &ind));
  // CHAR(10) comes back padded with spaces to its full width.
  EXPECT_STREQ("abc       ", text);
  SQL_DATE_STRUCT d{};
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 8, SQL_C_TYPE_DATE, &d, 0, &ind));
  EXPECT_EQ(2024, d.year);
  EXPECT_EQ(2, d.month);
  EXPECT_EQ(29, d.day);
  SQL_TIME_STRUCT t{};
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 9, SQL_C_TYPE_TIME, &t, 0, &ind));
  EXPECT_EQ(23, t.hour);
  EXPECT_EQ(58, t.second);
  SQL_TIMESTAMP_STRUCT ts{};
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 10, SQL_C_TYPE_TIMESTAMP, &ts, 0, &ind));
  EXPECT_EQ(2001, ts.year);
  EXPECT_EQ(6, ts.second);
  // The fraction is in nanoseconds, so .123456 seconds reads as 123456000.
  EXPECT_EQ(123456000u, ts.fraction);
  unsigned char bit = 9;
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 11, SQL_C_BIT, &bit, 0, &ind));
  EXPECT_EQ(1, bit);
  unsigned char vb[16];
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 12, SQL_C_BINARY, vb, sizeof vb, &ind));
  // The indicator gives the three bytes of X'00FF10', not the 16-byte buffer.
  ASSERT_EQ(3, ind);
  EXPECT_EQ(0xFF, vb[1]);
  int pieces = 0;
  const std::string clobBack = ReadAll(13, SQL_C_CHAR, 65536, &pieces);
  EXPECT_TRUE(clob == clobBack) << "sizes " << clob.size() << " " << clobBack.size();
  // A 1 MB CLOB in pieces of at most 65535 bytes needs at least 16 pieces.
  EXPECT_GT(pieces, 10);
  const std::string blobBack = ReadAll(14, SQL_C_BINARY, 100000, &pieces);
  EXPECT_TRUE(blob == blobBack) << "sizes " << blob.size() << " " << blobBack.size();
  // 1048576 bytes in 100000-byte pieces (binary has no terminator) gives ten full pieces and one
  // of 48576 bytes, which makes 11.
  EXPECT_EQ(11, pieces);

  // The NULL row: every column reports SQL_NULL_DATA.
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_));
  // All 14 columns are read as SQL_C_CHAR. A NULL reports SQL_NULL_DATA with SQL_SUCCESS whatever
  // the target type.
  for (SQLUSMALLINT c = 1; c <= 14; ++c) {
    ind = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt_, c, SQL_C_CHAR, text, sizeof text, &ind)) << c;
    EXPECT_EQ(SQL_NULL_DATA, ind) << c;
  }
  // The table holds only the two rows inserted above.
  EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt_));

  // The CLOB again, as UTF-16 in pieces.
  Exec("SELECT CL FROM MIX WHERE I = -42");
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_));
  // 4097 is an odd number of bytes. At most 2047 UTF-16 units and a terminator fit, which
  // exercises the terminator-based length in ReadAll.
  const std::string w = ReadAll(1, SQL_C_WCHAR, 4097, &pieces);
  // The collected bytes are read back as UTF-16, two bytes per unit.
  std::u16string got(reinterpret_cast<const char16_t*>(w.data()), w.size() / 2);
  const std::u16string want = FromUtf8(clob);
  EXPECT_TRUE(got == want) << "sizes " << got.size() << " " << want.size();
  // The UTF-16 form runs past half a megabyte, and each piece carries at most 4094 bytes, so there
  // are many more than 100 pieces.
  EXPECT_GT(pieces, 100);

  // Non-ASCII text as UTF-16.
  Exec("SELECT VC FROM MIX WHERE I = -42");
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_));
  char16_t wide[64];
  // sizeof wide is 128 bytes, ample for the nine units and a terminator.
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 1, SQL_C_WCHAR, wide, sizeof wide, &ind));
  EXPECT_EQ(std::u16string(u"gr\u00FC\u00DF \u20AC \U0001D11E"), std::u16string(wide));
  EXPECT_EQ(static_cast<SQLLEN>(2 * 9), ind);  // nine UTF-16 units
  Exec("DROP TABLE MIX");
}

TEST_P(FetchDm, RowsetsOfHundredRowsColumnAndRowWise) {
  Exec("DROP TABLE IF EXISTS R100");
  Exec("CREATE TABLE R100 (ID INTEGER, NAME VARCHAR(20))");
  // ID k runs from 0 to 229. NAME is NULL whenever k % 9 == 4 (4, 13, ..., 130, ...), so every
  // rowset has some NULLs.
  for (int k = 0; k < 230; ++k)
    Exec("INSERT INTO R100 VALUES (" + std::to_string(k) + ", " +
         (k % 9 == 4 ? std::string("NULL") : "'n\xC3\xA4" + std::to_string(k) + "'") + ")");
  // Column-wise.
  Exec("SELECT ID, NAME FROM R100 ORDER BY ID");
  // The rowset attributes come with SQLSetStmtAttr.
  if (SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)100, 0) != SQL_SUCCESS)
    GTEST_SKIP() << "statement attributes: " << Diag(SQL_HANDLE_STMT, stmt_);
  // There is one status entry per row of the rowset. These stay bound for the row-wise pass below.
  std::vector<SQLUSMALLINT> st(100);
  SQLULEN fetched = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, st.data(), 0));
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
  std::vector<SQLINTEGER> ids(100);
  // With column-wise binding, each name has a 24-byte slot, so row r's text starts at offset r *
  // 24.
  std::vector<char> names(100 * 24);
  std::vector<SQLLEN> idInd(100), nameInd(100);
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 1, SQL_C_SLONG, ids.data(), 0, idInd.data()));
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 2, SQL_C_CHAR, names.data(), 24, nameInd.data()));
  int seen = 0;
  // 230 rows come as rowsets of 100, 100 and 30.
  for (SQLULEN expect : {100u, 100u, 30u}) {
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_)) << Diag(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(expect, fetched);
    for (SQLULEN r = 0; r < expect; ++r, ++seen) {
      EXPECT_EQ(SQL_ROW_SUCCESS, st[r]);
      EXPECT_EQ(seen, ids[r]);
      // The row's ID equals its position because IDs start at 0 and the query orders by ID.
      if (seen % 9 == 4) {
        EXPECT_EQ(SQL_NULL_DATA, nameInd[r]);
      } else {
        EXPECT_EQ("n\xC3\xA4" + std::to_string(seen), std::string(&names[r * 24]));
      }
    }
    // In the short last rowset, the entry just past the final row reads SQL_ROW_NOROW.
    if (expect < 100) {
      EXPECT_EQ(SQL_ROW_NOROW, st[expect]);
    }
  }
  EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt_));

  // Row-wise, through SQLFetchScroll.
  struct Row {
    SQLINTEGER id;
    SQLLEN idInd;
    char name[24];
    SQLLEN nameInd;
  };
  std::vector<Row> rows(100);
  // This drops the column-wise buffers only. The array size of 100, the status array and the
  // fetched counter stay set.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt_, SQL_UNBIND));
  Exec("SELECT ID, NAME FROM R100 ORDER BY ID DESC");
  // Row-wise binding: row r's fields lie at the bound addresses plus r * sizeof(Row), so each Row
  // holds one whole row.
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(Row), 0));
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idInd));
  ASSERT_EQ(SQL_SUCCESS,
            SQLBindCol(stmt_, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameInd));
  ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0)) << Diag(SQL_HANDLE_STMT, stmt_);
  // fetched is still the counter set for the column-wise pass.
  ASSERT_EQ(100u, fetched);
  // Descending order fills the rowset with IDs 229 down to 130.
  EXPECT_EQ(229, rows[0].id);
  EXPECT_EQ(130, rows[99].id);
  EXPECT_EQ(SQL_NULL_DATA, rows[99].nameInd);  // 130: one of the NULL names
  EXPECT_EQ(
      "n\xC3\xA4"
      "131",
      std::string(rows[98].name));
  EXPECT_EQ(6, rows[98].nameInd);  // n, a two-byte letter, three digits
  // The cursor type is never changed in this test, and scrolling backward is refused with
  // SQL_ERROR.
  EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt_, SQL_FETCH_PRIOR, 0));
  Exec("DROP TABLE R100");
}

// BIGINT and DECIMAL values reach bound integer and SQL_C_NUMERIC targets
// exactly, and text its SQL_C_CHAR buffer of 6 bytes, one row a fetch and in
// rowsets: the limits (19 digits), 18 digits, zero and negative zero, values
// below 1, the precision's edge; text that fills the buffer, one byte too
// long, empty, not ASCII.
TEST_P(FetchDm, BoundNumbersAndTextKeepEveryDigitAndByte) {
  // Each row gives a BIGINT literal and its value, and a DECIMAL(12,2) literal with its sign and
  // unscaled digits ("12.30" gives 1230). It also gives a text and what a 6-byte buffer receives:
  // at most 5 bytes, so "abcdef" becomes "abcde". The six-byte non-ASCII text keeps four bytes,
  // not five. The last row leaves DE and TX NULL.
  const struct {
    const char* bi;
    int64_t want;
    const char* de;  // DECIMAL(12,2)
    bool negative;
    uint64_t unscaled;
    const char* tx;  // VARCHAR(10): the value, then what the buffer gets
    const char* got;
  } kRows[] = {
      {"-9223372036854775808", INT64_MIN, "-9999999999.99", true, 999999999999u, "abcde", "abcde"},
      {"9223372036854775807", INT64_MAX, "9999999999.99", false, 999999999999u, "abcdef", "abcde"},
      {"999999999999999999", 999999999999999999, "0.01", false, 1, "", ""},
      {"-100000000000000000", -100000000000000000, "-0.01", true, 1,
       "\xC3\xA4"
       "b",
       "\xC3\xA4"
       "b"},
      {"0", 0, "-0.00", false, 0, "x", "x"},
      {"-1", -1, "12.30", false, 1230, "\xC3\xA4\xC3\xA4\xC3\xA4", "\xC3\xA4\xC3\xA4"},
      {"1000003", 1000003, nullptr, false, 0, nullptr, nullptr},
  };
  Exec("DROP TABLE IF EXISTS BN");
  Exec("CREATE TABLE BN (K INTEGER, BI BIGINT, DE DECIMAL(12,2), TX VARCHAR(10))");
  // K is the row's index in kRows, so ORDER BY K reads the rows back in table order.
  for (size_t k = 0; k < std::size(kRows); ++k)
    Exec("INSERT INTO BN VALUES (" + std::to_string(k) + ", " + kRows[k].bi + ", " +
         (kRows[k].de != nullptr ? kRows[k].de : "NULL") + ", " +
         (kRows[k].tx != nullptr ? "'" + std::string(kRows[k].tx) + "'" : "NULL") + ")");
  // With 7 rows and a rowset of 4, the second fetch delivers 3 rows.
  for (SQLULEN rowset : {1u, 4u}) {
    SCOPED_TRACE(rowset);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt_, SQL_UNBIND));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0));
    SQLULEN fetched = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    std::vector<SQLBIGINT> bi(rowset);
    std::vector<SQL_NUMERIC_STRUCT> de(rowset);
    std::vector<char> tx(rowset * 6);
    std::vector<SQLLEN> biInd(rowset), deInd(rowset), txInd(rowset);
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 1, SQL_C_SBIGINT, bi.data(), 0, biInd.data()));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 3, SQL_C_CHAR, tx.data(), 6, txInd.data()));
    // Column 2 is bound through the application row descriptor, because SQLBindCol cannot set a
    // precision and scale for SQL_C_NUMERIC.
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 2, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_NUMERIC, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 2, SQL_DESC_PRECISION, (SQLPOINTER)12, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 2, SQL_DESC_SCALE, (SQLPOINTER)2, 0));
    // The indicator and octet length share one array, as SQLBindCol would arrange.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 2, SQL_DESC_INDICATOR_PTR, deInd.data(), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 2, SQL_DESC_OCTET_LENGTH_PTR, deInd.data(), 0));
    // The data pointer is set last. In ODBC, setting it checks the record's consistency, and
    // changing other fields afterwards unbinds the record.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 2, SQL_DESC_DATA_PTR, de.data(), 0));
    Exec("SELECT BI, DE, TX FROM BN ORDER BY K");
    size_t k = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
      // Only the first `fetched` entries belong to this rowset. The last rowset of 4 has 3 rows.
      for (SQLULEN r = 0; r < fetched; ++r, ++k) {
        ASSERT_LT(k, std::size(kRows));
        const auto& want = kRows[k];
        EXPECT_EQ(bi[r], want.want) << want.bi;
        // A bound SQL_C_SBIGINT always reports its 8 bytes.
        EXPECT_EQ(biInd[r], 8) << want.bi;
        // This is the last kRows entry, whose DE and TX are NULL.
        if (want.de == nullptr) {
          EXPECT_EQ(deInd[r], SQL_NULL_DATA);
          EXPECT_EQ(txInd[r], SQL_NULL_DATA);
          continue;
        }
        EXPECT_EQ(std::string(&tx[r * 6]), want.got) << want.tx;
        // The indicator gives the value's full length, even when it was cut: "abcdef" reports 6.
        EXPECT_EQ(txInd[r], static_cast<SQLLEN>(std::strlen(want.tx))) << want.tx;
        uint64_t unscaled = 0;
        // val is little-endian, with byte 0 least significant, so it is read from the top byte
        // down. 1230 = 0x04CE is stored as val[0] = 0xCE and val[1] = 0x04.
        for (int b = SQL_MAX_NUMERIC_LEN - 1; b >= 0; --b) unscaled = unscaled * 256 + de[r].val[b];
        EXPECT_EQ(unscaled, want.unscaled) << want.de;
        // A sign of 1 means positive and 0 means negative. "-0.00" is expected to come back
        // positive.
        EXPECT_EQ(de[r].sign, want.negative ? 0 : 1) << want.de;
        EXPECT_EQ(de[r].precision, 12) << want.de;
        EXPECT_EQ(de[r].scale, 2) << want.de;
        // The indicator holds the size of the whole SQL_NUMERIC_STRUCT, not the number of digits.
        EXPECT_EQ(deInd[r], static_cast<SQLLEN>(sizeof(SQL_NUMERIC_STRUCT))) << want.de;
      }
    }
    EXPECT_EQ(k, std::size(kRows));
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  // This restores the single-row default for the tests that follow on this statement.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt_, SQL_UNBIND));
  SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
  Exec("DROP TABLE BN");
}

// ASCII text bound as SQL_C_CHAR goes over whole only when it fits with its
// terminator: lengths either side of buffers of 4, 5, 8 and 9 bytes, one row
// a fetch and in rowsets, and nothing written past the last row's buffer.
TEST_P(FetchDm, AsciiTextIsCutExactlyAtTheBufferEdge) {
  const std::string kText = "abcdefghij";
  Exec("DROP TABLE IF EXISTS AE");
  Exec("CREATE TABLE AE (K INTEGER, TX VARCHAR(10))");
  // Each row's K is the length of its text, from "ab" up to all 10 letters.
  for (size_t n = 2; n <= kText.size(); ++n)
    Exec("INSERT INTO AE VALUES (" + std::to_string(n) + ", '" + kText.substr(0, n) + "')");
  // Each width is compared with lengths on both sides of width - 1, the most text that fits with
  // its terminator.
  for (SQLLEN width : {4, 5, 8, 9}) {
    for (SQLULEN rowset : {1u, 3u}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", rowset " + std::to_string(rowset));
      ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt_, SQL_UNBIND));
      ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0));
      SQLULEN fetched = 0;
      ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
      // One guard byte follows the last row's slot. If it is still '#' after a fetch, nothing was
      // written past the bound array.
      std::vector<char> tx(rowset * width + 1, '#');  // the last byte stays '#'
      std::vector<SQLLEN> ind(rowset);
      ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 1, SQL_C_CHAR, tx.data(), width, ind.data()));
      Exec("SELECT TX FROM AE ORDER BY K");
      // n is the length of the text expected next, and it equals K.
      size_t n = 2;
      SQLRETURN rc;
      while (SQL_SUCCEEDED(rc = SQLFetch(stmt_))) {
        bool cut = false;
        for (SQLULEN r = 0; r < fetched; ++r, ++n) {
          // A text of n bytes fits only when n < width. With width 5, "abcd" arrives whole, while
          // "abcde" is cut to "abcd".
          cut = cut || static_cast<SQLLEN>(n) >= width;
          const size_t kept = std::min(n, static_cast<size_t>(width - 1));
          // Compares kept + 1 bytes, so the terminator after the kept text is checked as well.
          EXPECT_EQ(std::string(&tx[r * width], kept + 1), kText.substr(0, kept) + '\0') << n;
          EXPECT_EQ(ind[r], static_cast<SQLLEN>(n)) << n;
        }
        // A rowset returns SQL_SUCCESS_WITH_INFO if any one of its rows was cut.
        EXPECT_EQ(rc, cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << n;
        EXPECT_EQ(tx.back(), '#');
      }
      // Texts of lengths 2 through 10 were read, so n finishes at 11.
      EXPECT_EQ(n, kText.size() + 1);
      SQLFreeStmt(stmt_, SQL_CLOSE);
    }
  }
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt_, SQL_UNBIND));
  SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  Exec("DROP TABLE AE");
}

// Bindings changed between two row fetches within one block of the row
// buffer: the second row lands where the bindings say then.
TEST_P(FetchDm, BindingsChangedBetweenRowFetchesTakeEffect) {
  // -7 marks fields the second fetch should leave alone, so a write into the wrong buffer shows
  // up.
  struct Bound {
    SQLLEN bi = -7, other = -7, ind = -7, otherInd = -7, textInd = -7;
    char text[12] = "#";
  };
  // Each case changes the bindings between the two fetches and records what Bound must hold after
  // row 2. For "as text", column 2 lands in text as "2000006" with indicator 7, while bi keeps row
  // 1's 1000003.
  const struct {
    const char* name;
    void (*change)(SQLHSTMT, Bound*);
    SQLLEN bi, other, ind, otherInd, textInd;  // what the buffers hold after row 2
    const char* text;
  } kChanges[] = {
      {"same", [](SQLHSTMT, Bound*) {}, 2000006, -7, 8, -7, 5, "row 2"},
      {"another buffer",
       [](SQLHSTMT st, Bound* b) { SQLBindCol(st, 2, SQL_C_SBIGINT, &b->other, 0, &b->otherInd); },
       1000003, 2000006, 8, 8, 5, "row 2"},
      {"another indicator",
       [](SQLHSTMT st, Bound* b) { SQLBindCol(st, 2, SQL_C_SBIGINT, &b->bi, 0, &b->otherInd); },
       2000006, -7, 8, 8, 5, "row 2"},
      {"as text",
       [](SQLHSTMT st, Bound* b) {
         // Column 3 is unbound first so that only column 2 writes into text and textInd.
         SQLBindCol(st, 3, SQL_C_CHAR, nullptr, 0, nullptr);
         SQLBindCol(st, 2, SQL_C_CHAR, b->text, sizeof b->text, &b->textInd);
       },
       1000003, -7, 8, -7, 7, "2000006"},
      {"shorter text buffer",
       [](SQLHSTMT st, Bound* b) { SQLBindCol(st, 3, SQL_C_CHAR, b->text, 4, &b->textInd); },
       2000006, -7, 8, -7, 5, "row"},
      {"unbound",
       [](SQLHSTMT st, Bound*) { SQLBindCol(st, 2, SQL_C_SBIGINT, nullptr, 0, nullptr); }, 1000003,
       -7, 8, -7, 5, "row 2"},
      {"all unbound", [](SQLHSTMT st, Bound*) { SQLFreeStmt(st, SQL_UNBIND); }, 1000003, -7, 8, -7,
       -7, "#"},
  };
  Exec("DROP TABLE IF EXISTS RB");
  Exec("CREATE TABLE RB (K INTEGER, BI BIGINT, TX VARCHAR(10))");
  Exec("INSERT INTO RB VALUES (1, 1000003, 'row 1'), (2, 2000006, 'row 2')");
  for (const auto& c : kChanges) {
    // A fresh Bound for each case puts every field back at its sentinel.
    Bound b;
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt_, SQL_UNBIND));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 2, SQL_C_SBIGINT, &b.bi, 0, &b.ind));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 3, SQL_C_CHAR, b.text, sizeof b.text, &b.textInd));
    Exec("SELECT K, BI, TX FROM RB ORDER BY K");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt_))) << Diag(SQL_HANDLE_STMT, stmt_);
    // Row 1 lands in both bindings: "row 1" followed by 1000003.
    EXPECT_EQ(std::string(b.text) + std::to_string(b.bi), "row 11000003") << c.name;
    // Text and its indicator are reset so that row 2's writes can be seen. bi keeps row 1's value,
    // which shows whether it was overwritten.
    b.text[0] = '#', b.text[1] = '\0', b.textInd = -7;
    c.change(stmt_, &b);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt_))) << c.name << Diag(SQL_HANDLE_STMT, stmt_);
    // All five SQLLEN fields are compared at once, so a stray write to any of them fails the case.
    EXPECT_EQ(std::vector<SQLLEN>({b.bi, b.other, b.ind, b.otherInd, b.textInd}),
              std::vector<SQLLEN>({c.bi, c.other, c.ind, c.otherInd, c.textInd}))
        << c.name;
    EXPECT_STREQ(b.text, c.text) << c.name;
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  Exec("DROP TABLE RB");
}

// BIGINT values on both sides of every power of ten keep their digits,
// bound one row a fetch and read as text.
TEST_P(FetchDm, BigintsAtEveryPowerOfTenKeepTheirDigits) {
  std::vector<int64_t> values = {INT64_MIN, INT64_MAX};
  // ten is multiplied by 10 only while k stays within 18. It stops at 10^18, because 10^19 would
  // overflow int64_t. The list ends up with 2 + 19 * 6 = 116 values.
  for (int64_t ten = 1, k = 0; k <= 18; ++k, ten *= k <= 18 ? 10 : 1)
    for (int64_t v : {ten - 1, ten, ten + 1}) values.insert(values.end(), {v, -v});
  Exec("DROP TABLE IF EXISTS PT");
  Exec("CREATE TABLE PT (K INTEGER, B BIGINT)");
  for (size_t k = 0; k < values.size(); ++k)
    Exec("INSERT INTO PT VALUES (" + std::to_string(k) + ", " + std::to_string(values[k]) + ")");
  SQLBIGINT b = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 1, SQL_C_SBIGINT, &b, 0, nullptr));
  // B is selected twice: the first is bound as SQL_C_SBIGINT, the second is read as text with
  // SQLGetData.
  Exec("SELECT B, B FROM PT ORDER BY K");
  size_t k = 0;
  // 24 bytes hold the 20 characters of INT64_MIN and a terminator.
  for (char text[24]; k < values.size() && SQL_SUCCEEDED(SQLFetch(stmt_)); ++k) {
    EXPECT_EQ(b, values[k]);
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt_, 2, SQL_C_CHAR, text, sizeof text, nullptr));
    EXPECT_EQ(text, std::to_string(values[k]));
  }
  EXPECT_EQ(k, values.size());
  Exec("DROP TABLE PT");
}

// A row whose value the JDBC getter refuses (H2's DECFLOAT NaN, which no
// BigDecimal holds; PostgreSQL's getters now take every value the driver
// asks them for), at rows 3 and 15 of 25: alone it fails with the
// database's record and the next fetch goes on after it; in a rowset it has
// SQL_ROW_ERROR and its record names it, the other rows delivered. So after
// single-row fetches (the size set at the end of a block), and on static,
// keyset, mixed and dynamic cursors walked forward and back, every rowset
// where ODBC says it starts.
// Run on every backend (H2 among them), the others skipping.
class AnyFetchDm : public FetchDm {};

TEST_P(AnyFetchDm, ARowThatFailsInABlockFailsAloneAndTheRestCome) {
  // The failing value needs H2's DECFLOAT, so other data sources skip.
  if (qmr_test::DbOf(GetParam()) != qmr_test::Db::H2)
    GTEST_SKIP() << "needs a value the getter refuses";
  constexpr SQLLEN kRows = 25;
  const auto fails = [](SQLLEN x) { return x == 3 || x == 15; };
  struct Case {
    SQLULEN cursor;
    SQLLEN rowset;
    int singles;         // fetches of one row before the rowset size is set
    SQLULEN keyset = 0;  // a keyset size: a mixed cursor
    SQLULEN concur = SQL_CONCUR_READ_ONLY;
    const char* select = "SELECT x, b FROM RF";
  };
  // Each entry is a cursor type, a rowset size and a number of single-row fetches, with an
  // optional keyset size, concurrency and SELECT. In {SQL_CURSOR_FORWARD_ONLY, 10, 14}, the first
  // 14 fetches read rows 1 to 14 one at a time, rows 3 and 15 among the later ones, and then rows
  // 15 to 24 come as one rowset.
  const Case cases[] = {{SQL_CURSOR_FORWARD_ONLY, 1, 0},
                        {SQL_CURSOR_FORWARD_ONLY, 10, 0},
                        {SQL_CURSOR_FORWARD_ONLY, 10, 2},
                        {SQL_CURSOR_FORWARD_ONLY, 10, 14},
                        {SQL_CURSOR_STATIC, 1, 0},
                        {SQL_CURSOR_STATIC, 10, 0},
                        {SQL_CURSOR_STATIC, 10, 0, 0, SQL_CONCUR_VALUES},
                        // Its key read apart, with the values it compares.
                        {SQL_CURSOR_STATIC, 10, 0, 0, SQL_CONCUR_VALUES, "SELECT x + 0, b FROM RF"},
                        {SQL_CURSOR_KEYSET_DRIVEN, 1, 0},
                        {SQL_CURSOR_KEYSET_DRIVEN, 10, 0},
                        {SQL_CURSOR_KEYSET_DRIVEN, 10, 0, 20},
                        {SQL_CURSOR_DYNAMIC, 1, 0},
                        {SQL_CURSOR_DYNAMIC, 10, 0}};
  Exec("DROP TABLE IF EXISTS RF");
  Exec(
      "CREATE TABLE RF (x INT PRIMARY KEY, b DECFLOAT) AS SELECT X, CASE WHEN X IN (3, 15) "
      "THEN 'NaN' ELSE '1' END FROM SYSTEM_RANGE(1, 25)");
  // The arrays have room for the largest rowset, 10.
  SQLUSMALLINT st[10];
  SQLINTEGER ids[10];
  SQLULEN fetched = 0;
  for (const Case& c : cases) {
    const std::string row = "cursor " + std::to_string(c.cursor) + " keyset " +
                            std::to_string(c.keyset) + " rowset " + std::to_string(c.rowset) +
                            " after " + std::to_string(c.singles) + " concurrency " +
                            std::to_string(c.concur) + " " + c.select;
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)c.cursor, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_KEYSET_SIZE, (SQLPOINTER)c.keyset, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, (SQLPOINTER)c.concur, 0);
    // With single fetches first, the rowset starts at one row and grows later.
    SQLLEN size = c.singles > 0 ? 1 : c.rowset;
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)size, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, st, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    // Only x is bound. The checks below still expect the row to fail on b's refused value.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt_, 1, SQL_C_SLONG, ids, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt_, (SQLCHAR*)c.select, SQL_NTS))
        << row << Diag(SQL_HANDLE_STMT, stmt_);
    SQLULEN cursor = 0;
    // Cursor type and concurrency are read back after execute. This catches a driver substituting
    // other options, which would make the expected positions wrong.
    SQLGetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr);
    ASSERT_EQ(c.cursor, cursor) << row;
    SQLGetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, &cursor, 0, nullptr);
    ASSERT_EQ(c.concur, cursor) << row;
    // Starting at 1 - size makes the first SQL_FETCH_NEXT land on row 1.
    SQLLEN first = 1 - size;
    int fetches = 0;
    for (SQLSMALLINT way : {SQL_FETCH_NEXT, SQL_FETCH_PRIOR}) {
      // A forward-only cursor never enters the backward pass. Scrollable cursors walk forward
      // until SQL_NO_DATA, then back.
      while (way == SQL_FETCH_NEXT || c.cursor != SQL_CURSOR_FORWARD_ONLY) {
        const SQLLEN was = first, step = size;
        // The new size applies to this fetch. Its start is still the previous start plus the old
        // size, so with two single fetches the rowset of 10 starts at row 3.
        if (++fetches == c.singles + 1 && c.singles > 0) {
          size = c.rowset;
          ASSERT_EQ(SQL_SUCCESS,
                    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)size, 0));
        }
        const bool next = way == SQL_FETCH_NEXT;
        // Moving back from past the end starts at 26 - size: with rowsets of 10, that is 16, then
        // 6, then 1, clamped. A start of 1 ends the walk.
        first = next ? first + step : std::max<SQLLEN>(1, std::min(first, kRows + 1) - size);
        const SQLRETURN rc = SQLFetchScroll(stmt_, way, 0);
        const std::string at = row + ", rowset at " + std::to_string(first) + ": ";
        // The walk ends when moving forward passes row 25, or moving back from a rowset that began
        // at row 1.
        if (next ? first > kRows : was == 1) {
          EXPECT_EQ(SQL_NO_DATA, rc) << at << Diag(SQL_HANDLE_STMT, stmt_);
          break;
        }
        // The rows the records name, and the rows that fail.
        std::vector<SQLLEN> named, failing;
        SQLCHAR state[6];
        for (SQLSMALLINT k = 1; SQL_SUCCEEDED(
                 SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, k, state, nullptr, nullptr, 0, nullptr));
             ++k) {
          SQLLEN number = 0;
          // SQL_DIAG_ROW_NUMBER gives the 1-based row within the rowset.
          SQLGetDiagField(SQL_HANDLE_STMT, stmt_, k, SQL_DIAG_ROW_NUMBER, &number, 0, nullptr);
          if (std::string(reinterpret_cast<char*>(state)) == "22018") named.push_back(number);
        }
        // n counts the rows really in the rowset: a start of 21 with size 10 gives 5.
        const SQLLEN n = std::min(size, kRows - first + 1);
        for (SQLLEN r = 0; r < n; ++r)
          if (fails(first + r)) failing.push_back(r + 1);
        // A single-row fetch of a failing row returns SQL_ERROR on its own. The loop continues,
        // and the next fetch goes on past that row.
        if (n == 1 && !failing.empty()) {
          EXPECT_EQ(SQL_ERROR, rc) << at;
          EXPECT_EQ("22018", State(SQL_HANDLE_STMT, stmt_)) << at << Diag(SQL_HANDLE_STMT, stmt_);
          continue;
        }
        EXPECT_EQ(failing.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO, rc) << at;
        ASSERT_EQ(static_cast<SQLULEN>(n), fetched) << at << Diag(SQL_HANDLE_STMT, stmt_);
        EXPECT_EQ(failing, named) << at << Diag(SQL_HANDLE_STMT, stmt_);
        for (SQLLEN r = 0; r < n; ++r) {
          const bool failed = fails(first + r);
          EXPECT_EQ(failed ? SQL_ROW_ERROR : SQL_ROW_SUCCESS, st[r]) << at << "row " << r + 1;
          // IDs are not checked for failed rows, since nothing is promised about their buffers.
          EXPECT_TRUE(failed || ids[r] == first + r) << at << "row " << r + 1;
        }
      }
    }
  }
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // This restores defaults on the shared statement for the tests that run after this one.
  SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_READ_ONLY, 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0);
  Exec("DROP TABLE RF");
}

// A row whose value fails its conversion, or whose expression the database
// fails, fails alone on every cursor kind, its record naming it; under a
// volatile WHERE rows come or go, none in error.
TEST_P(FetchDm, ARowThatFailsFailsAloneOnEveryCursor) {
  const bool pg = qmr_test::OnPostgres();
  Exec("DROP TABLE IF EXISTS RT");
  Exec("CREATE TABLE RT (ID INTEGER PRIMARY KEY)");
  Exec(
      "INSERT INTO RT VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10),(11),(12),(13),(14),"
      "(15),(16),(17),(18),(19),(20)");
  // Shared tail: every row not named in the CASE reads its own ID as text, which converts back to
  // SQL_C_SLONG.
  const std::string text = " ELSE CAST(ID AS VARCHAR(9)) END AS T FROM RT";
  struct Case {
    std::string select;                 // its second column reads as the ID
    std::map<SQLLEN, std::string> bad;  // the ids of the rows that fail, their SQLSTATEs
    bool byKeysOnly = false;            // other cursors fail at SQLExecute, as the database does
  };
  // In the first case, 'x1' and 'x10' fail conversion to SQL_C_SLONG (22018), and the 11-digit
  // text overflows SQLINTEGER (22003). In the third, row 3 divides by zero (22012). The last case
  // picks rows at random.
  std::vector<Case> cases = {
      {"SELECT ID, CASE ID WHEN 1 THEN 'x1' WHEN 5 THEN '99999999999' WHEN 10 THEN 'x10'" + text,
       {{1, "22018"}, {5, "22003"}, {10, "22018"}}},
      {"SELECT ID, CASE WHEN ID <= 10 THEN 'x'" + text, {}},
      {"SELECT ID, ID + 0 / (ID - 3) FROM RT", {{3, "22012"}}, true},
      {std::string("SELECT ID, ID FROM RT WHERE ") + (pg ? "random()" : "RAND()") + " < 0.5", {}}};
  // The second case fails every ID from 1 to 10.
  for (SQLLEN id = 1; id <= 10; ++id) cases[1].bad[id] = "22018";
  const char* days =
      "SELECT ID, CASE ID WHEN 3 THEN 'infinity' WHEN 10 THEN '0044-03-15 BC'"
      " ELSE '2000-01-02' END::date AS D FROM RT";
  // PostgreSQL's 'infinity' and BC dates have no SQL_DATE_STRUCT form (22008). Every other row is
  // read as a date whose day is 2.
  if (pg) cases.push_back({days, {{3, "22008"}, {10, "22008"}}});
  // cursor, keyset size, rowset size (a dynamic one of 10 reads ahead), reads by keys
  const SQLULEN kinds[][4] = {
      {SQL_CURSOR_FORWARD_ONLY, 0, 10, 0},  {SQL_CURSOR_STATIC, 0, 10, 0},
      {SQL_CURSOR_KEYSET_DRIVEN, 0, 10, 1}, {SQL_CURSOR_KEYSET_DRIVEN, 15, 10, 0},
      {SQL_CURSOR_DYNAMIC, 0, 10, 1},       {SQL_CURSOR_DYNAMIC, 0, 20, 1},
      {SQL_CURSOR_KEYSET_DRIVEN, 0, 1, 1},  {SQL_CURSOR_DYNAMIC, 0, 1, 1}};
  SQLUSMALLINT st[20];
  SQLINTEGER ids[20];
  SQL_DATE_STRUCT values[20];  // as wide as either C type
  SQLULEN fetched = 0;
  // These are set once. Closing the cursor with SQL_CLOSE leaves statement attributes and bindings
  // in place.
  SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, st, 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt_, 1, SQL_C_SLONG, ids, 0, nullptr);
  for (const Case& c : cases) {
    // With the random filter, IDs are not consecutive, so the expected ID comes from the bound
    // column.
    const bool holes = c.select.find("0.5") != std::string::npos,
               date = c.select.find(" D FROM") != std::string::npos;
    SQLBindCol(stmt_, 2, date ? SQL_C_TYPE_DATE : SQL_C_SLONG, values, 0, nullptr);
    for (const auto& kind : kinds) {
      // A case failing in the database runs only on the kinds that read by keys. The other cases
      // skip the single-row kinds.
      if (c.byKeysOnly ? kind[3] == 0 : kind[2] == 1) continue;
      const std::string row = c.select + ", kind " + std::to_string(&kind - kinds);
      SQLFreeStmt(stmt_, SQL_CLOSE);
      SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)kind[0], 0);
      SQLSetStmtAttr(stmt_, SQL_ATTR_KEYSET_SIZE, (SQLPOINTER)kind[1], 0);
      SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)kind[2], 0);
      ASSERT_TRUE(SQL_SUCCEEDED(
          SQLExecDirect(stmt_, (SQLCHAR*)(c.select + " ORDER BY ID").c_str(), SQL_NTS)))
          << row << Diag(SQL_HANDLE_STMT, stmt_);
      std::map<SQLLEN, std::string> failed;
      SQLLEN seen = 0, last = 0, n = 0;  // rows fetched so far, the last id delivered
      SQLRETURN rc;
      // n caps the loop at 40 fetches. If the cap is hit, rc is not SQL_NO_DATA and the check
      // after the loop fails.
      while ((rc = SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0)) != SQL_NO_DATA && ++n < 40) {
        const std::string at = row + " @" + std::to_string(n) + Diag(SQL_HANDLE_STMT, stmt_);
        const std::vector<std::string> states = qmr_test::States(SQL_HANDLE_STMT, stmt_);
        std::map<SQLLEN, std::string> named;  // the rowset row each record names, its SQLSTATE
        for (SQLSMALLINT k = 1; k <= static_cast<SQLSMALLINT>(states.size()); ++k) {
          SQLLEN number = 0;
          SQLGetDiagField(SQL_HANDLE_STMT, stmt_, k, SQL_DIAG_ROW_NUMBER, &number, 0, nullptr);
          named[number] = states[k - 1];
        }
        for (SQLULEN r = 0; r < fetched; ++r) {
          // Without the random filter, the expected ID is the running row count plus the position
          // in the rowset.
          const SQLLEN id = holes ? ids[r] : seen + static_cast<SQLLEN>(r) + 1;
          // The second column is bound over the same array, either as dates or as 4-byte integers.
          // For integers it is read with a 4-byte stride.
          const SQLLEN v = date ? values[r].day : reinterpret_cast<SQLINTEGER*>(values)[r];
          if (st[r] == SQL_ROW_ERROR) failed[id] = named[static_cast<SQLLEN>(r) + 1];
          // Rows other than SQL_ROW_SUCCESS and SQL_ROW_ERROR are passed over without checks.
          if (st[r] != SQL_ROW_SUCCESS) continue;
          // Delivered IDs must rise strictly, and the second column must equal the ID, or day 2
          // for the dates.
          EXPECT_TRUE(ids[r] == id && id > last && v == (date ? 2 : id)) << at << "row " << r + 1;
          last = id;
        }
        seen += static_cast<SQLLEN>(fetched);
        const auto errors = static_cast<size_t>(std::count(st, st + fetched, SQL_ROW_ERROR));
        const SQLRETURN some = errors > 0 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        // A rowset in which every row failed returns SQL_ERROR. In the second case the first
        // rowset of 10 holds only failing rows, while the dynamic cursor's rowset of 20 returns
        // SQL_SUCCESS_WITH_INFO.
        EXPECT_EQ(errors == fetched ? SQL_ERROR : some, rc) << at;
      }
      EXPECT_EQ(SQL_NO_DATA, rc) << row;
      // Over the whole walk, exactly the expected rows failed, each with its own SQLSTATE.
      EXPECT_EQ(c.bad, failed) << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backend, FetchDm, ::testing::ValuesIn(qmr_test::TestDsns()));
// AnyFetchDm runs on the same data-source list, and its test skips every source but H2.
INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyFetchDm, ::testing::ValuesIn(qmr_test::TestDsns()));

}  // namespace
