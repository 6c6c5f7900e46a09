// Where UTF-8 text may be cut without splitting a character. Here rather
// than beside the text conversions because the string table reads through
// it too, and it sits below them.
#ifndef QMR_PLATFORM_UTF8CUT_H
#define QMR_PLATFORM_UTF8CUT_H

#include <cstddef>

namespace plat {

// Whether a byte continues a sequence rather than starting one.
inline bool utf8_is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of a UTF-8 text of `length` bytes kept when it is cut to at most max:
// the cut steps back over continuation bytes so that no character is split.
size_t utf8_prefix_len(const char* text, size_t length, size_t max);
// The same stepping back over three continuation bytes at most: text that is
// not UTF-8 at the cut is cut at max.
size_t utf8_prefix_len_bounded(const char* text, size_t length, size_t max);

}  // namespace plat

#endif  // QMR_PLATFORM_UTF8CUT_H
