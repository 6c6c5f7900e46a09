// Scalar-function escapes the JDBC driver would expand into another value.
#include <strings.h>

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
