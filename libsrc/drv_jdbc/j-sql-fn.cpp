// Functions in a statement's text: escapes the JDBC driver would expand into
// another value, and calls of code the driver cannot see into.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drv_jdbc/j-sql.h"

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

size_t SkipBlanks(const char* t, size_t n, size_t i) {
  while (i < n && IsBlank(t[i])) ++i;
  return i;
}

// Past `word` (any case, not followed by a name character) at t[i], or 0.
size_t PastWord(const char* t, size_t n, size_t i, const char* word) {
  const size_t len = std::strlen(word);
  if (i + len > n || strncasecmp(t + i, word, len) != 0) return 0;
  if (i + len < n &&
      (std::isalnum(static_cast<unsigned char>(t[i + len])) != 0 || t[i + len] == '_'))
    return 0;
  return i + len;
}

// The arguments of the call whose '(' is at t[open], split at the commas
// outside parentheses, literals and comments; `end` is set past its ')'.
// False when the call does not close.
bool SplitArgs(const char* t, size_t n, size_t open, uint32_t forms, std::vector<std::string>* args,
               size_t* end) {
  int depth = 0;
  size_t from = open + 1;
  for (size_t i = open + 1; i < n;) {
    if (const size_t skip = sqllex_QuotedLength(t, n, i, forms)) {
      i += skip;
      continue;
    }
    const char c = t[i];
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) {
      args->emplace_back(t + from, t + i);
      *end = i + 1;
      return true;
    }
    if (c == ',' && depth == 0) {
      args->emplace_back(t + from, t + i);
      from = i + 1;
    }
    ++i;
  }
  return false;
}

// ODBC's LOCATE(needle, haystack, start) in PostgreSQL's SQL, each argument
// written once (a marker among them stays one marker) and its names apart
// from any the arguments may use.
std::string PgLocate(std::vector<std::string> a, uint32_t forms) {
  for (std::string& arg : a) {
    std::string inner = sqlPgFunctionEscapes(arg.c_str(), forms);
    if (!inner.empty()) arg = std::move(inner);
  }
  return "(SELECT CASE WHEN qmr_loc_p = 0 THEN 0 ELSE qmr_loc_p + GREATEST(qmr_loc_s, 1) - 1 END "
         "FROM CAST(" +
         a[0] + " AS text) qmr_loc_n, CAST(" + a[1] + " AS text) qmr_loc_h, CAST(" + a[2] +
         " AS integer) qmr_loc_s, strpos(substr(qmr_loc_h, qmr_loc_s), qmr_loc_n) qmr_loc_p)";
}

}  // namespace

std::string sqlPgFunctionEscapes(const char* text, uint32_t forms) {
  if (text == nullptr || std::strchr(text, '{') == nullptr) return std::string();
  const size_t n = std::strlen(text);
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < n;) {
    if (const size_t skip = sqllex_QuotedLength(text, n, i, forms)) {
      i += skip;
      continue;
    }
    if (text[i] != '{') {
      ++i;
      continue;
    }
    size_t p = PastWord(text, n, SkipBlanks(text, n, i + 1), "fn");
    if (p != 0) p = PastWord(text, n, SkipBlanks(text, n, p), "locate");
    if (p != 0) p = SkipBlanks(text, n, p);
    std::vector<std::string> args;
    size_t end = 0;
    if (p == 0 || p >= n || text[p] != '(' || !SplitArgs(text, n, p, forms, &args, &end) ||
        args.size() != 3) {
      ++i;
      continue;
    }
    end = SkipBlanks(text, n, end);
    if (end >= n || text[end] != '}') {
      ++i;
      continue;
    }
    out.append(text + copied, text + i);
    out += PgLocate(std::move(args), forms);
    copied = i = end + 1;
  }
  if (copied == 0) return std::string();
  out.append(text + copied, text + n);
  return out;
}

namespace {

// Words a '(' follows that call no code of the database's users: keywords,
// type names, the standard's and the usual built-in functions (lower case).
// clang-format off
const char* const kKnownCallees[] = {
    "abs", "acos", "age", "all", "and", "any", "array", "array_agg", "as", "ascii", "asin", "atan",
    "atan2", "avg", "between", "binary", "bit", "bit_length", "blob", "btrim", "by", "case",
    "cast", "ceil", "ceiling", "char", "char_length", "character", "character_length", "check",
    "chr", "clob", "coalesce", "concat", "conflict", "convert", "cos", "cot", "count", "cube",
    "current_date", "current_time", "current_timestamp", "currval", "date", "date_part",
    "date_trunc", "day", "dayofmonth", "dayofweek", "dayofyear", "dec", "decimal", "degrees",
    "dense_rank", "difference", "distinct", "double", "else", "except", "exists", "exp", "extract",
    "filter", "first", "first_value", "float", "floor", "format", "from", "generate_series",
    "greatest", "group", "grouping", "having", "hour", "ifnull", "in", "insert", "intersect",
    "interval", "into", "is", "join", "json_agg", "jsonb_agg", "key", "lag", "last_value",
    "lateral", "lcase", "lead", "least", "left", "length", "like", "limit", "ln", "localtime",
    "localtimestamp", "locate", "log", "log10", "lower", "lpad", "ltrim", "max", "md5", "min",
    "minute", "mod", "month", "nchar", "nextval", "not", "now", "ntile", "nullif", "numeric",
    "nvarchar", "octet_length", "offset", "on", "or", "over", "overlay", "pi", "position", "power",
    "precision", "primary", "quarter", "radians", "rand", "random", "rank", "recursive",
    "references", "repeat", "replace", "returning", "right", "rollup", "round", "row",
    "row_number", "rpad", "rtrim", "second", "select", "set", "setval", "sign", "sin", "some",
    "soundex", "space", "sqrt", "string_agg", "strpos", "substr", "substring", "sum", "table",
    "tan", "then", "time", "timestamp", "timestampadd", "timestampdiff", "to_char", "to_date",
    "to_number", "to_timestamp", "trim", "trunc", "truncate", "ucase", "union", "unique", "unnest",
    "upper", "using", "values", "varbinary", "varbit", "varchar", "varying", "week", "when",
    "where", "with", "within", "year", "zone"};
// clang-format on

bool KnownCallee(const std::string& word) {
  const auto* const end = std::end(kKnownCallees);
  const auto* at = std::lower_bound(std::begin(kKnownCallees), end, word,
                                    [](const char* a, const std::string& b) { return a < b; });
  return at != end && word == *at;
}

}  // namespace

bool sqlMayChangeSchema(const char* text, uint32_t forms) {
  if (text == nullptr) return false;
  if (sqlIsProcedureCall(text)) return true;
  const size_t n = std::strlen(text);
  bool statementStart = true;
  std::string before;  // the word before the current one, lower case
  for (size_t i = 0; i < n;) {
    if (const size_t skip = sqllex_QuotedLength(text, n, i, forms)) {
      i += skip;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ';') statementStart = true;
    if (std::isalpha(c) == 0 && c != '_') {
      if (!IsBlank(text[i])) before.clear();
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n &&
           (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_'))
      ++end;
    const size_t next = SkipBlanks(text, n, end);
    // A qualified name's callee is its last part, after what came before.
    if (next < n && text[next] == '.') {
      statementStart = false;
      i = next + 1;
      continue;
    }
    std::string word(text + i, text + end);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (statementStart && (word == "do" || word == "call")) return true;
    statementStart = false;
    // A table's column list follows its name (INSERT INTO t (a), a common
    // table expression's t (a) AS); an escape's function is ODBC's.
    const bool names = before == "into" || before == "table" || before == "fn" || before == "as" ||
                       before == "with" || before == "recursive";
    if (next < n && text[next] == '(' && !names && !KnownCallee(word)) return true;
    before = std::move(word);
    i = end;
  }
  return false;
}
