// Passwords kept out of the trace. Every traced line passes through here, so
// the rules follow what the connection-string parser accepts as a keyword
// (blanks around it, any case) and where it ends a value, and add the places
// a JDBC URL carries a password (a password=... property, user:password@).
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/connstr.h"
#include "driver/trace.h"

namespace {

// A stretch of the text to hide: [begin, end).
struct Span {
  size_t begin;
  size_t end;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-';
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// PWD, and every property whose name ends in "password" (password,
// sslpassword, trustStorePassword ...).
bool IsSecretName(const std::string& name) {
  return strcasecmp(name.c_str(), "PWD") == 0 || strcasecmp(name.c_str(), "PASSWD") == 0 ||
         EndsWithNoCase(name, "PASSWORD");
}

// The name that a '=' at eq belongs to: blanks and a closing brace before
// it are passed over ("PWD =x", "{PWD}=x").
std::string NameBefore(const char* text, size_t eq) {
  size_t k = eq;
  while (k > 0 && IsBlank(text[k - 1])) --k;
  if (k > 0 && text[k - 1] == '}') --k;
  const size_t end = k;
  while (k > 0 && IsNameChar(text[k - 1])) --k;
  return std::string(text + k, end - k);
}

// What ends a password's value where a message quotes a URL.
bool EndsUrlValue(char c) { return IsBlank(c) || std::strchr("&;])'\",", c) != nullptr; }

// Where a message's unbraced value from v ends: at the first of the URL's
// separators, unless a password the caller knows stands over it (a braced
// PWD={a;b} quoted bare, a password holding '&'); then, as its end cannot be
// told, where the parser would end it or past that password.
size_t UrlValueEnd(std::string_view all, size_t v, size_t end,
                   const std::vector<std::string>& known) {
  size_t cut = v;
  while (cut < end && !EndsUrlValue(all[cut])) ++cut;
  if (cut == end) return end;
  for (const std::string& s : known) {
    if (s.empty()) continue;
    // Only where an occurrence would hold the cut: messages may be long.
    const size_t from = cut + 1 >= s.size() ? cut + 1 - s.size() : 0;
    const size_t at = all.substr(from, cut - from + s.size()).find(s);
    if (at != std::string_view::npos) return std::max(end, from + at + s.size());
  }
  return cut;
}

// After the closing brace of a value braced at v, its text ("}}" a brace)
// into *inner; npos when the brace is never closed.
size_t BraceEnd(std::string_view all, size_t v, std::string* inner) {
  for (size_t q = v + 1; q < all.size(); ++q) {
    if (all[q] != '}') {
      *inner += all[q];
    } else if (q + 1 < all.size() && all[q + 1] == '}') {
      *inner += all[q++];
    } else {
      return q + 1;
    }
  }
  return std::string_view::npos;
}

// Where a message's value braced at v ends: after its brace when a URL's
// separator follows, unless the parser's reading (what follows the brace to
// ';' counts, blanks aside) is a password the caller knows.
size_t BracedValueEnd(std::string_view all, size_t v, size_t end,
                      const std::vector<std::string>& known) {
  std::string value;
  const size_t close = BraceEnd(all, v, &value);
  if (close < end && EndsUrlValue(all[close])) {
    size_t b = close;
    size_t e = end;
    while (b < e && IsBlank(all[b])) ++b;
    while (e > b && IsBlank(all[e - 1])) --e;
    value.append(all.substr(b, e - b));
    if (std::find(known.begin(), known.end(), value) == known.end()) end = close;
  }
  CS_Wipe(value);
  return end;
}

// The values of secret keywords. A value is hidden from its first
// character after the blanks to the farthest end the parser could give it
// (as written, or taken as braced after the blanks); in a message (known
// given) one ends where a URL ends it, when that is safe.
void KeywordSecrets(const char* text, size_t n, const std::vector<std::string>* known,
                    std::vector<Span>* out) {
  for (size_t eq = 0; eq < n; ++eq) {
    if (text[eq] != '=' || !IsSecretName(NameBefore(text, eq))) continue;
    const size_t raw = eq + 1;
    size_t v = raw;
    while (v < n && IsBlank(text[v])) ++v;
    size_t end = std::max(raw + CS_ValueLength(text + raw), v + CS_ValueLength(text + v));
    if (known != nullptr && end > v) {
      end = text[v] == '{' ? BracedValueEnd({text, n}, v, end, *known)
                           : UrlValueEnd({text, n}, v, end, *known);
    }
    if (end > v) out->push_back({v, end});
    eq = end > eq ? end - 1 : eq;
  }
}

// What ends a stretch of URL text: the separators of a connection string and
// of the texts that quote one. '=', '?', '&' and ':' do not, since a
// password may hold them.
bool EndsUserInfo(char c) { return IsBlank(c) || std::strchr(";/[]{}()<>\"'", c) != nullptr; }

// The password of a URL's user information, user:password@host, after any
// scheme-like prefix and whether or not the URL parses: "jdbc:x://u:p@h",
// "jdbc:x//u:p@h", "jdbc:x:/u:p@h" (a ':' before the slashes makes the
// prefix), and without a slash "jdbc:x:u:p@h" or "jdbc:x..u:p@h" (as a class
// name quotes it), where all after the second ':' is hidden since the end
// of the scheme cannot be told. Every '@' ends a password, so one that holds
// an '@' is hidden whole; a '/' does not end one whose '@' is still to come
// ("u:pa/ss@h"), except a port's before a query ("h:5432/db?user=me@corp").
// One pass: trace lines may be long.
void UserInfoSecrets(const char* text, size_t n, std::vector<Span>* out) {
  constexpr size_t kNone = std::string::npos;
  bool slashed = false;      // whether a '/' ended the stretch before this one
  bool schemed = false;      // whether a ':' stood before that '/'
  size_t lastColon = kNone;  // the last ':' of the text so far
  size_t hardStop = kNone;   // the last separator other than '/'
  size_t first = kNone;      // the stretch's first ':'
  size_t second = kNone;     // and its second
  size_t carried = kNone;    // a password's ':' in a stretch that a '/' ended
  bool port = false;         // whether only digits followed that ':'
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const size_t colon = slashed ? (schemed ? first : kNone) : second;
    if (EndsUserInfo(c)) {
      if (c != '/') {
        carried = kNone;
      } else if (colon != kNone && colon + 1 < i) {
        carried = colon;
        port = std::all_of(text + colon + 1, text + i,
                           [](char d) { return std::isdigit(static_cast<unsigned char>(d)); });
      }
      slashed = c == '/';
      if (!slashed) hardStop = i;
      schemed = slashed && lastColon != kNone && (hardStop == kNone || lastColon > hardStop);
      first = second = kNone;
    } else if (c == ':') {
      lastColon = i;
      if (first == kNone) {
        first = i;
      } else if (second == kNone) {
        second = i;
      }
    } else if (c == '?' && port) {
      carried = kNone;
    } else if (c == '@') {
      // The earlier ':' when both stand: it hides more.
      const size_t from = carried != kNone ? carried : colon;
      if (from != kNone && from + 1 < i) out->push_back({from + 1, i});
      carried = kNone;
    }
  }
}

// Every secret of the text, sorted and merged.
std::vector<Span> Secrets(const char* text, const std::vector<std::string>* known = nullptr) {
  const size_t n = std::strlen(text);
  std::vector<Span> spans;
  KeywordSecrets(text, n, known, &spans);
  UserInfoSecrets(text, n, &spans);
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> merged;
  for (const Span& s : spans) {
    if (!merged.empty() && s.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, s.end);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

std::string Masked(const char* text, const std::vector<Span>& spans) {
  std::string out;
  size_t at = 0;
  for (const Span& s : spans) {
    out.append(text + at, s.begin - at);
    // A fixed mask: not even the length of the password reaches the trace.
    out.append("********");
    at = s.end;
  }
  out.append(text + at);
  return out;
}

}  // namespace

std::string TRC_Mask(const char* text) {
  return text == nullptr ? std::string() : Masked(text, Secrets(text));
}

std::string TRC_MaskMessage(const char* text, const std::vector<std::string>& known) {
  return text == nullptr ? std::string() : Masked(text, Secrets(text, &known));
}

std::vector<std::string> TRC_SecretValues(const char* text) {
  std::vector<std::string> out;
  if (text == nullptr) return out;
  for (const Span& s : Secrets(text)) out.emplace_back(text + s.begin, s.end - s.begin);
  return out;
}

void TRC_MaskInPlace(char* text) {
  if (text == nullptr) return;
  for (const Span& s : Secrets(text)) std::memset(text + s.begin, '*', s.end - s.begin);
}
