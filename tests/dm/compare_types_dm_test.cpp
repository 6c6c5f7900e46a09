// Changes under values concurrency (and lock concurrency with auto-commit
// on, which runs as values) over types a database compares only as
// themselves, or not at all: PostgreSQL's uuid, interval and jsonb, a
// timetz of another offset and a date before Christ are compared as their
// own types; its json and xml, and Derby's long values, have no equality
// and are left out of the compare.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::Diag;

SQLCHAR* Text(const std::string& s) { return (SQLCHAR*)s.c_str(); }

// A database's table: its columns after the key, each row's literals, the
// select list that reads every column as the database's text, another
// connection's change of row 2 in a compared column and of row 1 in one
// left out, the new values of rows 1 and 2 ("%d" the row), and the table
// after the update of both and a second update of row 1's last column.
struct Schema {
  Db db;
  const char* columns;
  const char* rows[2];
  const char* asText;
  const char* compared;
  const char* leftOut;
  std::vector<const char*> fresh;
  const char* want;
};

// clang-format off
const Schema kSchemas[] = {
    {Db::Pg, "u uuid, iv interval, j json, jb jsonb, x xml, tz timetz, bc date, v VARCHAR(10)",
     {"'00000000-0000-0000-0000-000000000001', '1 day 02:00:00', '{\"a\": 1}', '{\"a\": 1}',"
      " '<a>1</a>', '12:00:00+05:30', '0044-03-15 BC', 'v1'",
      "'00000000-0000-0000-0000-000000000002', '1 day 02:00:00', '{\"a\": 2}', '{\"a\": 2}',"
      " '<a>2</a>', '12:00:00+05:30', '0044-03-15 BC', 'v2'"},
     "id, u::text, iv::text, j::text, jb::text, x::text, tz::text, bc::text, v",
     "u = '99999999-0000-0000-0000-000000000002' WHERE id = 2",
     "j = '{\"other\": 1}' WHERE id = 1",
     {"aaaaaaaa-0000-0000-0000-00000000000%d", "%d days 03:00:00", "{\"b\": %d}", "{\"b\": %d}",
      "<b>%d</b>", "0%d:30:00+05:30", "0044-03-1%d BC", "n%d"},
     "1|aaaaaaaa-0000-0000-0000-000000000001|1 day 03:00:00|{\"b\": 1}|{\"b\": 1}|<b>1</b>|"
     "01:30:00+05:30|0044-03-11 BC|m1\n"
     "2|99999999-0000-0000-0000-000000000002|1 day 02:00:00|{\"a\": 2}|{\"a\": 2}|<a>2</a>|"
     "12:00:00+05:30|0044-03-15 BC|v2"},
    {Db::Derby, "c CLOB, lv LONG VARCHAR, v VARCHAR(10)",
     {"'c1', 'l1', 'v1'", "'c2', 'l2', 'v2'"},
     "id, c, lv, v",
     "v = 'other' WHERE id = 2",
     "c = 'other' WHERE id = 1",
     {"c%d", "l%d", "n%d"},
     "1|c1|l1|m1\n2|c2|l2|other"},
};
// clang-format on

class AnyCompareTypesDm : public qmr_test::DmTest {
 protected:
  void TearDown() override {
    Exec("DROP TABLE " + t_);
    qmr_test::DmTest::TearDown();
  }
  const Schema* Find() const {
    for (const Schema& s : kSchemas)
      if (s.db == qmr_test::DbOf(GetParam())) return &s;
    return nullptr;
  }
  void Make(const Schema& s) {
    Exec("DROP TABLE " + t_);
    MustExec("CREATE TABLE " + t_ + " (id INTEGER NOT NULL PRIMARY KEY, " + s.columns + ")");
    for (int r = 0; r < 2; ++r)
      MustExec("INSERT INTO " + t_ + " VALUES (" + std::to_string(r + 1) + ", " + s.rows[r] + ")");
  }
  // Every row as "id|...", each value in the database's own text.
  std::string Contents(const Schema& s) {
    MustExec(std::string("SELECT ") + s.asText + " FROM " + t_ + " ORDER BY id");
    std::string all;
    for (const qmr_test::Row& row : qmr_test::FetchRows(stmt_)) {
      all += all.empty() ? "" : "\n";
      for (size_t c = 0; c < row.size(); ++c) all += (c > 0 ? "|" : "") + row[c].text;
    }
    return all;
  }
  void Set(int r, size_t c, const std::string& v) {
    std::snprintf(buf_[c][r], sizeof buf_[c][r], "%s", v.c_str());
    ind_[c][r] = SQL_NTS;
  }
  char buf_[8][2][64] = {};
  SQLLEN ind_[8][2] = {};
  SQLUSMALLINT status_[2] = {};
  const std::string t_ = "cmpt_" + qmr_test::Lower(GetParam());
};

// The rowset's update changes row 1, whose column without equality another
// connection changed, and reports row 2, changed in a compared column, as a
// conflict; a second update of row 1 compares with what the first wrote.
TEST_P(AnyCompareTypesDm, ChangesCompareEachValueAsItsType) {
  const Schema* s = Find();
  if (s == nullptr) GTEST_SKIP() << "every type of this database has equality";
  const struct {
    const char* name;
    SQLULEN type, concurrency, keyset;
  } kinds[] = {
      {"keyset values", SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0},
      {"keyset lock", SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 0},
      {"keyset rowver", SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_ROWVER, 0},
      {"mixed values", SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 2},
      {"dynamic values", SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, 0},
      {"dynamic lock", SQL_CURSOR_DYNAMIC, SQL_CONCUR_LOCK, 0},
      {"static values", SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, 0},
      {"static lock", SQL_CURSOR_STATIC, SQL_CONCUR_LOCK, 0},
  };
  const size_t cols = s->fresh.size();
  for (const auto& k : kinds) {
    Make(*s);
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h));
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)k.type, 0);
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, (SQLPOINTER)k.concurrency, 0);
    SQLSetStmtAttr(h, SQL_ATTR_KEYSET_SIZE, (SQLPOINTER)k.keyset, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status_, 0);
    for (size_t c = 0; c < cols; ++c)
      ASSERT_EQ(SQL_SUCCESS, SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 2), SQL_C_CHAR, buf_[c][0],
                                        sizeof buf_[c][0], ind_[c]));
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLExecDirect(h, Text("SELECT * FROM " + t_ + " ORDER BY id"), SQL_NTS)))
        << k.name << Diag(SQL_HANDLE_STMT, h);
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(h, SQL_FETCH_FIRST, 0))
        << k.name << Diag(SQL_HANDLE_STMT, h);
    qmr_test::DmSession other;
    other.UseEnv(env_);
    ASSERT_TRUE(other.ConnectDsn(GetParam()));
    other.MustExec("UPDATE " + t_ + " SET " + s->compared);
    other.MustExec("UPDATE " + t_ + " SET " + s->leftOut);
    for (int r = 0; r < 2; ++r)
      for (size_t c = 0; c < cols; ++c) {
        char v[64];
        std::snprintf(v, sizeof v, s->fresh[c], r + 1);
        Set(r, c, v);
      }
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetPos(h, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE))
        << k.name << Diag(SQL_HANDLE_STMT, h);
    EXPECT_EQ("01001", qmr_test::State(SQL_HANDLE_STMT, h)) << k.name << Diag(SQL_HANDLE_STMT, h);
    EXPECT_EQ(SQL_ROW_UPDATED, status_[0]) << k.name;
    EXPECT_EQ(SQL_ROW_ERROR, status_[1]) << k.name;
    Set(0, cols - 1, "m1");
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(h, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE))
        << k.name << Diag(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    EXPECT_EQ(s->want, Contents(*s)) << k.name;
  }
}

std::string Dsn(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(AnyBackend, AnyCompareTypesDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         Dsn);

}  // namespace
