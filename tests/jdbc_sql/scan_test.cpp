// Statement kinds and the scan of escape clauses and parameter markers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drv_jdbc/j-sql.h"
#include "util/errcodes.h"
#include "util/log.h"

namespace {

// Collects the log lines written while it lives.
class LogCapture {
 public:
  // Every level and the full mask are passed, so no line is filtered out before Emit. The instance
  // registers itself as current_ for the static callback.
  LogCapture() : sink_(log_sink_new(&Emit, nullptr, LOG_LEVEL_DEBUG, 0xFFFFFFFFu, 0)) {
    current_ = this;
  }
  // current_ is cleared before the sink is closed, so any line emitted while closing is dropped
  // rather than stored into a dying object.
  ~LogCapture() {
    current_ = nullptr;
    log_close_sink(sink_);
    // The sink from log_sink_new is released here with std::free after closing.
    std::free(sink_);
  }
  // Matches a substring of any captured line, so "ucase" also matches inside a longer message.
  bool Has(const std::string& text) const {
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Counts lines that contain the text, not occurrences: a line holding it twice counts once.
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  // The sink argument and level are ignored. Lines go to whichever capture is current, so only one
  // capture can be live at a time.
  static void Emit(LOG_SINK*, int, const char* text) {
    if (current_ != nullptr) current_->lines_.emplace_back(text);
  }
  // Shared by every instance. A second live LogCapture would take over from the first.
  static LogCapture* current_;
  LOG_SINK* sink_;
  std::vector<std::string> lines_;
};
// Starts empty, so lines logged outside any capture are discarded.
LogCapture* LogCapture::current_ = nullptr;

// A statement record used only for its text fields.
struct Scanned {
  JdbcStmt s;
  uint32_t rc = 0;
  // The first argument is passed as null in every scan here. rc holds the scan's result code.
  explicit Scanned(const char* text) { rc = sqlStmtKind(nullptr, &s, text); }
  // sqlStmtKind leaves a copy of the text in s.sql that the caller must release with std::free.
  ~Scanned() {
    std::free(s.sql);
    s.sql = nullptr;
  }
  // Returns an empty string when no text was stored, so comparisons on failed scans do not
  // dereference null.
  std::string sql() const { return s.sql != nullptr ? s.sql : ""; }
};

// What a {fn null()} form becomes: "null" and blanks up to its length.
std::string Blanked(const std::string& form) { return "null" + std::string(form.size() - 4, ' '); }

TEST(StatementKind, SelectDataChangeAndOther) {
  // Leading blanks and opening parentheses are skipped before SELECT.
  EXPECT_EQ(Scanned("   (SELECT 1)").s.kind, STMT_KIND_SELECT);
  EXPECT_EQ(Scanned("((select a from t) union (select b from u))").s.kind, STMT_KIND_SELECT);
  EXPECT_EQ(Scanned("delete from t").s.kind, STMT_KIND_DML);
  EXPECT_EQ(Scanned("INSERT INTO t VALUES (1)").s.kind, STMT_KIND_DML);
  EXPECT_EQ(Scanned("\n\tUpdate t set a = 1").s.kind, STMT_KIND_DML);
  // CALL, with or without braces, counts as neither query nor data change.
  EXPECT_EQ(Scanned("CALL p").s.kind, STMT_KIND_OTHER);
  EXPECT_EQ(Scanned("{call p}").s.kind, STMT_KIND_OTHER);
  EXPECT_EQ(Scanned("create table t (a int)").s.kind, STMT_KIND_OTHER);
  // Parentheses are skipped only before SELECT.
  EXPECT_EQ(Scanned("(insert into t values (1))").s.kind, STMT_KIND_OTHER);
}

// What may change the schema through code the driver cannot see into: a
// false answer leaves learned parameter types stale, a true one costs a
// round trip at the next execute of each statement with markers.
TEST(StatementKind, CodeThatMayChangeTheSchema) {
  // Each row pairs a statement text with whether it may reach code that changes the schema.
  const struct {
    const char* text;
    bool may;
  } rows[] = {
      {"DO $$ BEGIN EXECUTE 'alter table t add b int'; END $$", true},
      {"call p(1)", true},
      {"{call p(?)}", true},
      {"select my_func(?)", true},
      {"SELECT s.my_func() FROM t", true},
      {"insert into t values (f(1))", true},
      {"INSERT INTO t (a, b) VALUES (?, ?)", false},
      {"insert into s.t (a) select count(*) from u where a in (1, 2)", false},
      {"WITH c (x) AS (SELECT coalesce(a, 0) FROM t) SELECT x FROM c", false},
      {"SELECT {fn LOCATE('a', b, 2)}, CAST(v AS varchar(20)), now() FROM t", false},
      {"select 'f(1)' /* g(2) */ from t", false},
      {"update t set a = lower(?) where b = ?", false},
  };
  // The text is streamed on failure so the failing row is named.
  for (const auto& r : rows)
    EXPECT_EQ(r.may, sqlMayChangeSchema(r.text, SQLLEX_POSTGRESQL)) << r.text;
}

TEST(StatementKind, KeywordEndsAtAnyNonNameCharacter) {
  // '*' ends the keyword as well as a blank does.
  EXPECT_EQ(Scanned("SELECT*FROM t").s.kind, STMT_KIND_SELECT);
  // A longer name that starts with a keyword is not that keyword.
  EXPECT_EQ(Scanned("selected_rows").s.kind, STMT_KIND_OTHER);
  EXPECT_EQ(Scanned("updates").s.kind, STMT_KIND_OTHER);
  EXPECT_EQ(Scanned("select").s.kind, STMT_KIND_SELECT);
}

TEST(StatementKind, LeadingCommentsDoNotHideTheKeyword) {
  EXPECT_EQ(Scanned("-- a note\nSELECT 1").s.kind, STMT_KIND_SELECT);
  EXPECT_EQ(Scanned("/* note */ delete from t").s.kind, STMT_KIND_DML);
}

TEST(StatementKind, OriginalTextSkipsLeadingWhiteSpaceOnly) {
  Scanned x("  \n SELECT a  FROM t  ");
  EXPECT_EQ(x.rc, 0u);
  // Leading blanks and the newline are dropped. The inner double space and trailing blanks stay.
  EXPECT_EQ(x.sql(), "SELECT a  FROM t  ");
}

TEST(NullFunction, BlankedKeepingTheLength) {
  const std::string text = "SELECT {fn null()} FROM t";
  Scanned x(text.c_str());
  EXPECT_EQ(x.rc, 0u);
  EXPECT_EQ(x.sql(), "SELECT " + Blanked("{fn null()}") + " FROM t");
  // The "null" replacement is padded with blanks so the text keeps its length.
  EXPECT_EQ(x.sql().size(), text.size());
}

TEST(NullFunction, TheOtherForms) {
  // Case, blanks, parentheses and even a missing name are all accepted as the null form. For
  // example "{fn()}" becomes "null" plus 2 blanks.
  for (const char* form : {"{FN NULL}", "{ fn (null) }", "{fn()}", "{fn null ( ) }", "{fnnull}"}) {
    EXPECT_EQ(Scanned(("x " + std::string(form) + " y").c_str()).sql(),
              "x " + Blanked(form) + " y");
  }
}

TEST(NullFunction, OtherFunctionsAndLiteralsStay) {
  EXPECT_EQ(Scanned("SELECT {fn nullif(a, b)} FROM t").sql(), "SELECT {fn nullif(a, b)} FROM t");
  // Escapes inside quoted text are left untouched.
  EXPECT_EQ(Scanned("SELECT '{fn null()}' FROM t").sql(), "SELECT '{fn null()}' FROM t");
  EXPECT_EQ(Scanned("SELECT \"{fn null()}\" FROM t").sql(), "SELECT \"{fn null()}\" FROM t");
  // Escapes inside a line comment are left untouched too.
  EXPECT_EQ(Scanned("SELECT 1 -- {fn null()}\n").sql(), "SELECT 1 -- {fn null()}\n");
}

TEST(NullFunction, NestedInsideAnotherEscape) {
  LogCapture log;
  Scanned x("SELECT {fn ifnull({fn null()}, 1)} FROM t");
  EXPECT_EQ(x.rc, 0u);
  EXPECT_EQ(x.sql(), "SELECT {fn ifnull(" + Blanked("{fn null()}") + ", 1)} FROM t");
  // The outer function is still logged after the inner null form is blanked.
  EXPECT_TRUE(log.Has("unknown escape function ifnull called"));
}

TEST(Markers, CountedOutsideLiterals) {
  Scanned none("SELECT 'it''s ?' FROM t");
  EXPECT_EQ(none.s.markerCount, 0u);
  // A doubled apostrophe stays inside the literal, so the '?' in it is not a marker.
  EXPECT_EQ(none.s.textFlags & STMT_TEXT_MARKERS, 0);
  Scanned one("SELECT ? FROM t");
  EXPECT_EQ(one.s.markerCount, 1u);
  // With one marker, STMT_TEXT_MARKERS is the only flag set for a plain SELECT.
  EXPECT_EQ(one.s.textFlags, STMT_TEXT_MARKERS);
  // '?' inside double-quoted names and inside string literals is skipped. Only the two bare
  // markers are counted.
  Scanned quoted("SELECT \"a?\" FROM t WHERE x = ? AND y = 'b''?' AND z = ?");
  EXPECT_EQ(quoted.s.markerCount, 2u);
}

TEST(Markers, CommentsAreNotCode) {
  // An apostrophe in a comment opens no literal that would hide the marker.
  EXPECT_EQ(Scanned("SELECT a -- don't\nFROM t WHERE b = ?").s.markerCount, 1u);
  EXPECT_EQ(Scanned("SELECT a /* it's */ FROM t WHERE b = ?").s.markerCount, 1u);
  // Markers inside comments are not counted.
  EXPECT_EQ(Scanned("SELECT a FROM t -- b = ?").s.markerCount, 0u);
  EXPECT_EQ(Scanned("SELECT a /* ? */ FROM t").s.markerCount, 0u);
  // A brace in a comment opens no escape.
  EXPECT_EQ(Scanned("SELECT a -- {\nFROM t").rc, 0u);
}

TEST(Markers, InsideEscapeClausesTheyCount) {
  Scanned call("{call p(?, ?)}");
  EXPECT_EQ(call.rc, 0u);
  EXPECT_EQ(call.s.markerCount, 2u);
  // A call escape sets the procedure-call and may-change-schema flags alongside the marker flag.
  EXPECT_EQ(call.s.textFlags, STMT_TEXT_MARKERS | STMT_TEXT_PROCCALL | STMT_TEXT_MAY_CHANGE_SCHEMA);
  // The '?' literal inside the escape is skipped. The marker inside it and the one after both
  // count.
  Scanned mixed("SELECT {fn concat(?, '?')} FROM t WHERE a = ?");
  EXPECT_EQ(mixed.s.markerCount, 2u);
}

TEST(Markers, EveryScanStartsAfresh) {
  JdbcStmt s;
  ASSERT_EQ(sqlStmtKind(nullptr, &s, "SELECT ? FROM t WHERE a = ?"), 0u);
  EXPECT_EQ(s.markerCount, 2u);
  // A flag is planted by hand to prove the next scan clears it.
  s.textFlags |= STMT_TEXT_PROCCALL;
  ASSERT_EQ(sqlStmtKind(nullptr, &s, "DELETE FROM t"), 0u);
  EXPECT_EQ(s.markerCount, 0u);
  EXPECT_EQ(s.textFlags, STMT_TEXT_SEARCHED_CHANGE);  // the call flag gone
  EXPECT_EQ(s.kind, STMT_KIND_DML);
  // The statement is not wrapped in Scanned here, so its text copy is freed by hand.
  std::free(s.sql);
}

// An escape left open at the end of the text fails with ERR_SYNTAX_OR_ACCESS.
TEST(Escapes, UnclosedBraceFails) {
  Scanned x("SELECT {fn ucase(x) FROM t");
  EXPECT_EQ(x.rc, ERR_SYNTAX_OR_ACCESS);
  EXPECT_EQ(Scanned("SELECT {d '2020-01-01'").rc, ERR_SYNTAX_OR_ACCESS);
  // Two openings with one closing also fail.
  EXPECT_EQ(Scanned("SELECT {{fn x()}").rc, ERR_SYNTAX_OR_ACCESS);
}

// A closing brace with no escape open is kept as ordinary text.
TEST(Escapes, StrayClosingBraceIsText) {
  Scanned x("SELECT a } FROM t");
  EXPECT_EQ(x.rc, 0u);
  EXPECT_EQ(x.sql(), "SELECT a } FROM t");
}

TEST(Escapes, BracesInsideLiteralsOfAnEscape) {
  LogCapture log;
  EXPECT_EQ(Scanned("SELECT {fn concat('}', x)} FROM t").rc, 0u);
  EXPECT_EQ(Scanned("SELECT {fn concat('{', x)} FROM t").rc, 0u);
  // Braces inside quotes neither close nor open an escape, so concat is logged once for each of
  // the two texts.
  EXPECT_EQ(log.Count("unknown escape function concat called"), 2u);
}

TEST(Escapes, CommentForm) {
  LogCapture log;
  // The "--*(" … "--*)" form is read like the brace form, including the vendor and product prefix
  // ahead of the function.
  EXPECT_EQ(Scanned("SELECT --*(vendor(Microsoft), product(ODBC), fn ucase(x) --*) FROM t").rc, 0u);
  EXPECT_TRUE(log.Has("unknown escape function ucase called"));
  // A comment-form escape that is never closed fails like an unclosed brace.
  EXPECT_EQ(Scanned("SELECT --*(fn lcase(x) FROM t").rc, ERR_SYNTAX_OR_ACCESS);
  // Closing a brace escape with the comment form's closer does not work.
  EXPECT_EQ(Scanned("SELECT {fn lcase(x) --*) FROM t").rc, ERR_SYNTAX_OR_ACCESS);
}

TEST(Escapes, ScalarFunctionsAreLogged) {
  LogCapture log;
  Scanned x("SELECT {fn ucase(x)} FROM t");
  EXPECT_EQ(x.rc, 0u);
  EXPECT_EQ(x.sql(), "SELECT {fn ucase(x)} FROM t");  // the JDBC driver translates it
  EXPECT_TRUE(log.Has("unknown escape function ucase called"));
  Scanned conv("SELECT {fn convert(x, SQL_INTEGER)}, {FN CONVERT(y, SQL_CHAR)} FROM t");
  EXPECT_EQ(conv.rc, 0u);
  // convert is handled and is not logged as unknown, whatever its case.
  EXPECT_FALSE(log.Has("convert"));
  EXPECT_FALSE(log.Has("CONVERT"));
  Scanned other("SELECT {d '2020-01-01'}, {ts '2020-01-01 10:00:00'} FROM t {oj x}");
  EXPECT_EQ(other.rc, 0u);
  // Date, timestamp and outer-join escapes add no unknown-function lines, leaving ucase as the
  // only one.
  EXPECT_EQ(log.Count("unknown escape function"), 1u);
}

// translateEscapeBody takes an escape body without its delimiters. The flag says whether vendor
// and product prefixes come before the function.
TEST(Escapes, BodyWithoutScanOfItsOwn) {
  LogCapture log;
  translateEscapeBody("  fn\tsoundex(a)", false);
  translateEscapeBody("VENDOR(x), product(y), fn right(a, 2)", true);
  translateEscapeBody("vendor(x), fn left(a, 2)", true);  // no second comma: nothing
  // "fnord" is one name, not "fn" followed by a function, so nothing is logged.
  translateEscapeBody("fnord(a)", false);
  EXPECT_TRUE(log.Has("unknown escape function soundex called"));
  EXPECT_TRUE(log.Has("unknown escape function right called"));
  EXPECT_FALSE(log.Has("left"));
  EXPECT_FALSE(log.Has("fnord"));
}

TEST(Escapes, NullArguments) {
  // A null statement or null text returns 21, not 0.
  EXPECT_EQ(sqlStmtKind(nullptr, nullptr, "x"), 21u);
  JdbcStmt s;
  EXPECT_EQ(sqlStmtKind(nullptr, &s, nullptr), 21u);
  // A null text passed to translateEscapes succeeds with 0.
  EXPECT_EQ(translateEscapes(nullptr, &s), 0u);
  // A null text's kind is OTHER.
  EXPECT_EQ(sqlKindOf(nullptr), STMT_KIND_OTHER);
}

}  // namespace
