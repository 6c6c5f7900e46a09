// Passwords kept out of the diagnostics. A JDBC driver that refuses a URL
// may quote it whole, and the application logs what it reads; so every
// message pulled for a connection goes through the trace's mask, which finds
// a password by where it stands even in a text the driver could not parse,
// and loses the passwords the connection was given, in the forms a message
// may carry them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/conn.h"
#include "driver/connstr.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/trace.h"
#include "util/strutil.h"

namespace {

const char kMask[] = "********";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
    if (s[i] == '%' && lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A password of the URL as the mask found it runs to the end of a
// connection-string value; in a URL it ends at the URL's own separators
// too (?password=x&ssl=true), and a driver may quote it decoded.
void AddUrlSecret(const std::string& value, std::vector<std::string>* out) {
  out->push_back(value);
  out->push_back(PercentDecoded(value));
  out->push_back(value.substr(0, value.find_first_of("&;}]) \t\"'")));
  out->push_back(PercentDecoded(out->back()));
}

// The connection's passwords, and those where line (a connection string
// traced before they are known) shows them.
std::vector<std::string> SecretsOf(const ConnHandle* conn, const char* line = "") {
  std::vector<std::string> out{conn->pwd};
  // A missing ';' merges the URL into the class text.
  for (const char* text : {conn->dbopts.c_str(), conn->dbpath.c_str(), line}) {
    for (std::string& v : TRC_SecretValues(text)) {
      AddUrlSecret(v, &out);
      CS_Wipe(v);
    }
  }
  // Longest first, so that a password that holds another is hidden whole.
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
  return out;
}

void MaskKnown(std::string* text, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets) str_mask_word(text, s, kMask);
}

// The record's text through the trace's mask as it reads messages; the
// SQLSTATE tag behind the message is left as it is, since a password's
// value may run to the end.
std::string MaskedMessage(const std::string& text, const std::vector<std::string>& secrets) {
  size_t length = 0;
  char state[6];
  const char* message = ERR_SplitText(text.c_str(), &length, state, nullptr);
  std::string part(message, length);
  std::string masked = TRC_MaskMessage(part.c_str(), secrets);
  std::string out(text.c_str(), static_cast<size_t>(message - text.c_str()));
  out.append(masked).append(message + length);
  CS_Wipe(part);
  CS_Wipe(masked);
  return out;
}

}  // namespace

void CONN_MaskSecrets(const ConnHandle* conn, DiagArea* area) {
  if (conn == nullptr || area == nullptr || area->head == nullptr) return;
  std::vector<std::string> secrets = SecretsOf(conn);
  for (ErrRec* r = area->head; r != nullptr; r = r->next) {
    if (r->text == nullptr) continue;
    // The known passwords first, whole: what is left of one after the
    // mask's own cut could no longer be found.
    std::string known = r->text;
    MaskKnown(&known, secrets);
    std::string text = MaskedMessage(known, secrets);
    CS_Wipe(known);
    if (text != r->text) {
      char* masked = strdup(text.c_str());
      if (masked != nullptr) {
        std::memset(r->text, 0, std::strlen(r->text));
        std::free(r->text);
        r->text = masked;
      }
    }
    CS_Wipe(text);
  }
  for (std::string& s : secrets) CS_Wipe(s);
}

std::string CONN_MaskKnown(const ConnHandle* conn, const char* line) {
  std::string text = line != nullptr ? line : "";
  if (conn == nullptr) return text;
  std::vector<std::string> secrets = SecretsOf(conn, text.c_str());
  MaskKnown(&text, secrets);
  for (std::string& s : secrets) CS_Wipe(s);
  return text;
}
