/*
 * Finds how many leading bytes of UTF-8 text fit within max without splitting a character.
 */
#include "platform/utf8cut.h"

namespace plat {

size_t utf8_prefix_len(const char* text, size_t length, size_t max) {
  if (length <= max) return length;
  size_t n = max;
  while (n > 0 && utf8_is_continuation(text[n])) --n;
  return n;
}

size_t utf8_prefix_len_bounded(const char* text, size_t length, size_t max) {
  if (length <= max) return length;
  size_t n = max;
  // Three steps are the most a well-formed character needs, as it has at most three continuation
  // bytes.
  for (int back = 0; back < 3 && n > 0 && utf8_is_continuation(text[n]); ++back) --n;
  return utf8_is_continuation(text[n]) ? max : n;
}

}  // namespace plat
