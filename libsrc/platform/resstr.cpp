/*
 * Keeps registered id-to-text tables in one mutex-guarded list and copies a looked-up text into a
 * caller's buffer, cut at a UTF-8 character boundary so that it fits with its terminator.
 */
#include "platform/resstr.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/lock.h"
#include "platform/utf8cut.h"

namespace plat {

namespace {

struct Tables {
  Mutex m;
  std::vector<std::pair<const StringEntry*, size_t>> list GUARDED_BY(m);
};

Tables& tables() {
  static Tables* t = new Tables;
  return *t;
}

const char* find(unsigned id) {
  Tables& t = tables();
  Guard<Mutex> g(t.m);
  // Newest table first, so a later table's entry hides an earlier one with the same id.
  for (auto it = t.list.rbegin(); it != t.list.rend(); ++it)
    for (size_t i = 0; i < it->second; ++i)
      if (it->first[i].id == id) return it->first[i].text;
  return nullptr;
}

}  // namespace

void register_string_table(const StringEntry* table, size_t count) {
  if (!table || count == 0) return;
  Tables& t = tables();
  Guard<Mutex> g(t.m);
  for (const auto& e : t.list)
    if (e.first == table) return;
  t.list.emplace_back(table, count);
}

int load_string(unsigned id, char* buf, int size) {
  if (!buf || size < 1) return 0;
  const char* text = find(id);
  if (!text) {
    buf[0] = '\0';
    return 0;
  }
  const size_t full = std::strlen(text);
  // Size 4 leaves room for 3 bytes: if byte 3 of a longer text is a continuation byte and byte 2
  // is not, 2 bytes are copied and 2 is returned.
  const size_t n = utf8_prefix_len(text, full, static_cast<size_t>(size - 1));
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace plat
