// Catalog answers read whole, every backend and both builds: names and free
// text beyond the widths of old, a default too long for its column, one
// catalog for a table in every call, type rows that answer as their columns,
// and an unbounded text parameter called with a buffer of its described size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dm_session.h"
#include "tests/support/dsns.h"

namespace {

using qmr_test::Db;
using qmr_test::Row;

std::string Times(const std::string& s, int n) { return n > 0 ? s + Times(s, n - 1) : ""; }

class CatSizeDm : public qmr_test::DmTest {
 protected:
  Db db() const { return qmr_test::DbOf(GetParam()); }
  std::string Suffix() const { return GetParam().back() == 'U' ? "_u" : "_a"; }
  std::vector<Row> Rows(SQLRETURN rc) {
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
    return qmr_test::FetchRows(stmt_);
  }
};

TEST_P(CatSizeDm, CatalogTextComesWholeOrTruncated) {
  // PostgreSQL's names stop at 63 bytes; the others' at 128 characters.
  const std::string name = Times("€", db() == Db::Pg ? 19 : 100) + Suffix(), q = '"' + name + '"';
  // Derby's own catalog query fails on a default past 254 characters.
  const std::string remark = Times("r", 300),
                    longDefault = Times("d", db() == Db::Derby ? 250 : 300);
  std::string h2 = db() == Db::H2 ? ", N ENUM('v0'" : "";
  for (int i = 1; i <= 40 && !h2.empty(); ++i)
    h2 += ", 'v" + std::to_string(i) + (i < 40 ? "'" : "')");
  Exec("DROP TABLE " + q);
  MustExec("CREATE TABLE " + q + " (" + q + " INTEGER PRIMARY KEY, F INTEGER REFERENCES " + q +
           ", D VARCHAR(400) DEFAULT '" + longDefault + "', E VARCHAR(9) DEFAULT 'abc'" + h2 + ")");
  if (db() != Db::Derby) MustExec("COMMENT ON TABLE " + q + " IS '" + remark + "'");
  if (db() == Db::Pg) MustExec("CREATE INDEX ON " + q + " (d) WHERE e <> '" + remark + "'");
  auto* t = (SQLCHAR*)name.c_str();
  const Row tab = Rows(SQLTables(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, nullptr, 0)).at(0);
  const auto cols = Rows(SQLColumns(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, nullptr, 0));
  const Row key = Rows(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS)).at(0);
  const auto stats =
      Rows(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK));
  const Row fk = Rows(SQLForeignKeys(stmt_, nullptr, 0, nullptr, 0, t, SQL_NTS, nullptr, 0, nullptr,
                                     0, nullptr, 0))
                     .at(0);
  const Row best = Rows(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, t, SQL_NTS,
                                          SQL_SCOPE_CURROW, SQL_NULLABLE))
                       .at(0);
  const std::string cat = tab[0].null ? "<null>" : tab[0].text, pg = db() == Db::Pg ? "::" : "";
  const struct {
    const char* what;
    const Row& row;
    size_t column;
    std::string want;  // the text, or what it ends with after "..."; "" for no value to compare
  } cases[] = {
      {"SQLTables TABLE_NAME", tab, 2, name},
      {"SQLTables REMARKS", tab, 4, db() == Db::Derby ? "" : remark},
      {"SQLColumns TABLE_NAME", cols.at(0), 2, name},
      {"SQLColumns COLUMN_NAME", cols.at(0), 3, name},
      {"SQLColumns long COLUMN_DEF", cols.at(2), 12,
       db() == Db::Derby ? "'" + longDefault + "'" : "TRUNCATED"},
      {"SQLColumns short COLUMN_DEF", cols.at(3), 12,
       pg.empty() ? "'abc'" : "'abc'::character varying"},
      {"SQLColumns TYPE_NAME", cols.back(), 5, h2.empty() ? "" : "...'v39', 'v40')"},
      {"SQLPrimaryKeys COLUMN_NAME", key, 3, name},
      {"SQLStatistics FILTER_CONDITION", stats.back(), 12,
       pg.empty() ? "" : "..." + remark + "'::text)"},
      {"SQLForeignKeys FKTABLE_NAME", fk, 6, name},
      {"SQLSpecialColumns COLUMN_NAME", best, 1, name},
      // One catalog of the table in every call (Derby's none).
      {"SQLColumns TABLE_CAT", cols.at(0), 0, cat},
      {"SQLPrimaryKeys TABLE_CAT", key, 0, cat},
      {"SQLStatistics TABLE_CAT", stats.at(0), 0, cat},
      {"SQLForeignKeys PKTABLE_CAT", fk, 0, cat},
      {"SQLForeignKeys FKTABLE_CAT", fk, 4, cat},
  };
  for (const auto& c : cases) {
    const std::string got = c.row[c.column].null ? "<null>" : c.row[c.column].text;
    const bool tail = c.want.rfind("...", 0) == 0;
    const std::string want = tail ? c.want.substr(3) : c.want;
    if (want.empty()) continue;
    EXPECT_EQ(want, tail && got.size() > want.size() ? got.substr(got.size() - want.size()) : got)
        << c.what;
  }
  Exec("DROP TABLE " + q);
}

// A call's buffer of the size SQLProcedureColumns gives an unbounded text
// parameter holds a value of that size.
TEST_P(CatSizeDm, UnboundedTextParameterCallsWithItsDescribedSize) {
  if (db() != Db::Pg) GTEST_SKIP() << "the others' text parameters have a bound";
  const std::string f = "qcs_echo" + Suffix();
  Exec("DROP FUNCTION " + f);
  MustExec("CREATE FUNCTION " + f + "(a text, OUT b text) LANGUAGE sql AS 'SELECT a || ''!'''");
  const Row b = Rows(SQLProcedureColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR*)f.c_str(),
                                         SQL_NTS, (SQLCHAR*)"b", SQL_NTS))
                    .at(0);
  ASSERT_EQ("255 1020", b[7].text + " " + b[8].text);
  const std::string in = Times("x", 254);
  std::vector<char> out(256, 0);
  SQLLEN nts = SQL_NTS, ind = 0;
  SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0,
                   (SQLPOINTER)in.c_str(), 0, &nts);
  SQLBindParameter(stmt_, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, out.data(), 256,
                   &ind);
  ASSERT_EQ(SQL_SUCCESS, Exec("{call " + f + "(?, ?)}")) << qmr_test::Diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(in + "!", std::string(out.data()));
}

INSTANTIATE_TEST_SUITE_P(AnyBackend, CatSizeDm, ::testing::ValuesIn(qmr_test::TestDsns()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
