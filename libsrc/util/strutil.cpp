/*
 * Helpers for the driver's text: copying text given with an explicit length or SQL_NTS, adding and
 * stripping quotes, trimming blanks, matching keywords and list entries case-insensitively,
 * building file paths, deriving the process name and masking words in a string. Byte counts go
 * through length_of and copies through dup_bytes, so every copy is NUL-terminated and malloc-owned
 * by the caller. Case folding is ASCII only: lowercase letters become uppercase.
 */
#include "util/strutil.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/procinfo.h"
#include "util/textconv.h"

namespace {

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Bytes of the text that a length stands for.
size_t length_of(const char* text, int64_t len) {
  // A null text counts as empty whatever the length; any negative length other than SQL_NTS also
  // gives 0.
  if (!text) return 0;
  if (len == SQL_NTS) return std::strlen(text);
  return len < 0 ? 0 : static_cast<size_t>(len);
}

char* dup_bytes(const char* p, size_t n) {
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (!out) return nullptr;
  if (n) std::memcpy(out, p, n);
  out[n] = 0;
  return out;
}

bool is_quoted(const char* text, size_t n, char quote) {
  return n >= 2 && text[0] == quote && text[n - 1] == quote;
}

}  // namespace

// *out is null when memory runs out; the result is 0 either way.
int str_nts_dup(char** out, const char* text, int64_t len) {
  *out = dup_bytes(text ? text : "", length_of(text, len));
  return 0;
}

int str_unquote(char** out, const char* text, int64_t len) {
  size_t n = length_of(text, len);
  // Only a matching pair at both ends is stripped and needs two bytes, so "'ab'" gives "ab" while
  // a lone "'" is copied as it is.
  if (text && (is_quoted(text, n, '\'') || is_quoted(text, n, '"')))
    *out = dup_bytes(text + 1, n - 2);
  else
    *out = dup_bytes(text ? text : "", n);
  return 0;
}

char* str_quote(const char* text, int64_t len, char quote) {
  size_t n = length_of(text, len);
  // A space as quote means no quoting: the text is just copied.
  if (quote == ' ') return dup_bytes(text ? text : "", n);
  char* out = static_cast<char*>(std::malloc(n + 3));
  if (!out) return nullptr;
  out[0] = quote;
  if (n) std::memcpy(out + 1, text, n);
  out[n + 1] = quote;
  out[n + 2] = 0;
  return out;
}

char* str_ndup_q(const char* text, int64_t len, char quote) {
  size_t n = length_of(text, len);
  if (text && quote != ' ' && is_quoted(text, n, quote)) return dup_bytes(text + 1, n - 2);
  return dup_bytes(text ? text : "", n);
}

char* rtrim(char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  while (n > 0 && is_space(static_cast<unsigned char>(text[n - 1]))) --n;
  text[n] = 0;
  // Points at the last byte kept, so "ab  " yields a pointer to 'b'; a text that is empty or all
  // blanks gives null.
  return n ? text + n - 1 : nullptr;
}

char* ltrim(const char* text) {
  if (!text) return nullptr;
  while (is_space(static_cast<unsigned char>(*text))) ++text;
  return const_cast<char*>(text);
}

char* stristr(const char* text, const char* word) {
  if (!text || !word) return nullptr;
  // An empty word matches at the text's terminating NUL, not at its start.
  if (!*word) return const_cast<char*>(text + std::strlen(text));
  for (const char* t = text; *t; ++t) {
    size_t i = 0;
    while (word[i] && t[i] &&
           fold(static_cast<unsigned char>(t[i])) == fold(static_cast<unsigned char>(word[i])))
      ++i;
    if (!word[i]) return const_cast<char*>(t);
    if (!t[i]) break;  // the rest of the text is shorter than the word
  }
  return nullptr;
}

char* kw_match_ex(const char* keyword, const char* text, int exact_case) {
  if (!keyword || !text) return nullptr;
  const char* t = ltrim(text);
  for (const char* k = keyword; *k; ++k, ++t) {
    auto a = static_cast<unsigned char>(*k), b = static_cast<unsigned char>(*t);
    if (exact_case ? a != b : fold(a) != fold(b)) return nullptr;
  }
  // The keyword must end at a blank or the end of the text: "SELECT" matches "  select *" and
  // returns "*", but not "selected".
  if (*t && !is_space(static_cast<unsigned char>(*t))) return nullptr;
  return ltrim(t);
}

char* kw_match(const char* keyword, const char* text) { return kw_match_ex(keyword, text, 0); }

char* kw_match_case(const char* keyword, const char* text) { return kw_match_ex(keyword, text, 1); }

// Returns the 1-based position of word among the comma-separated entries, or 0. Leading blanks of
// an entry are skipped, trailing ones are not: in "a, b,c" the word "b" is at 2.
int str_listpos(const char* list, const char* word) {
  if (!list || !word) return 0;
  size_t wn = std::strlen(word);
  int pos = 1;
  for (const char* p = list;; ++pos) {
    p = ltrim(p);
    const char* end = std::strchr(p, ',');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == wn && std::memcmp(p, word, n) == 0) return pos;
    if (!end) return 0;
    p = end + 1;
  }
}

std::string make_path(const char* name, const char* ext, int mode) {
  std::string path = name ? name : "";
  if (!ext) ext = "";
  size_t file = 0;
  for (size_t i = path.size(); i > 0; --i)
    if (is_sep(path[i - 1])) {
      file = i;
      break;
    }
  size_t dot = path.rfind('.');
  // The extension is the last dot after the last separator, and a dot that starts the file name
  // does not count: "dir/.rc" has no extension.
  bool has_ext = dot != std::string::npos && dot > file;
  // Mode 0 drops the extension, 1 replaces it with ext, 2 adds ext only when there is none, and
  // any other mode keeps the path as it is.
  switch (mode) {
    case 0:
    case 1:
      if (has_ext) path.erase(dot);
      if (mode == 1) path.append(".").append(ext);
      break;
    case 2:
      if (!has_ext) path.append(".").append(ext);
      break;
    default: break;
  }
  return path;
}

std::string process_name_from(const std::string& cmd) {
  // Only the program itself: a '/' or '.' among the arguments says nothing
  // about its name.
  std::string prog = cmd.substr(0, cmd.find(' '));
  size_t file = 0;
  for (size_t i = prog.size(); i > 0; --i)
    if (is_sep(prog[i - 1])) {
      file = i;
      break;
    }
  std::string name = prog.substr(file);
  size_t dot = name.rfind('.');
  // "/usr/bin/app.bin -x" gives "APP" after the fold below; a leading dot is kept.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  if (name.size() > 254) {
    name.resize(utf8_prefix_len(name.data(), name.size(), 254));
  }
  for (char& c : name) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  return name.empty() ? "Unknown" : name;
}

const char* get_process_name() {
  // Never destroyed: the driver may still log from its unload hook, which
  // runs after the static objects of a dlopen'ed library are gone.
  static const std::string& name = *new std::string(process_name_from(plat::command_line()));
  return name.c_str();
}

// Only whole words are masked where the word's own edge is a word character: with "pwd", "pwd=1"
// is masked but "xpwd" is not.
void str_mask_word(std::string* text, const std::string& word, const char* mask) {
  if (word.empty()) return;
  const size_t masked = std::strlen(mask);
  for (size_t at = text->find(word); at != std::string::npos; at = text->find(word, at)) {
    const size_t end = at + word.size();
    if ((at > 0 && is_word_char(word.front()) && is_word_char((*text)[at - 1])) ||
        (end < text->size() && is_word_char(word.back()) && is_word_char((*text)[end]))) {
      ++at;
      continue;
    }
    text->replace(at, word.size(), mask);
    // The search resumes after the mask, so a mask that contains the word is never masked again.
    at += masked;
  }
}
