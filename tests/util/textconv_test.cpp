/*
 * Exercises a library that converts between UTF-16 and two kinds of UTF-8: an internal form, where
 * each UTF-16 unit, a lone surrogate included, is its own sequence of up to three bytes, and a
 * standard code-page form, where a surrogate pair becomes one four-byte sequence. The allocating
 * forms return memory that unique_ptr frees with std::free, and to16 and to8 turn it into strings.
 * The buffer forms answer 0 when everything fits and -1 when the text is cut or refused. The
 * groups cover counting, bounded and buffer conversion, repair of ill-formed input, case mapping
 * and cutting text on character boundaries.
 */
#include "util/textconv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The conversion results are released with std::free, so the unique_ptr aliases below use this
// deleter rather than delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using CStr = std::unique_ptr<char, FreeDeleter>;
using WStr = std::unique_ptr<char16_t, FreeDeleter>;

const char16_t kPair[] = {0xD83D, 0xDE00, 0};        // U+1F600
const char kPairStd[] = "\xF0\x9F\x98\x80";          // standard UTF-8
// Each of the pair's two units gets its own three-byte sequence: 6 bytes against the 4 of
// kPairStd.
const char kPairMod[] = "\xED\xA0\xBD\xED\xB8\x80";  // one sequence per unit

// A null result turns into an empty string, so a failed conversion fails the comparison instead of
// dereferencing null.
std::u16string to16(const char* s) {
  WStr w(utf8_to_utf16_dup(s));
  return w ? std::u16string(w.get()) : std::u16string();
}

std::string to8(const char16_t* s) {
  CStr c(utf16_to_utf8_dup(s));
  return c ? std::string(c.get()) : std::string();
}

// ---- Round trips --------------------------------------------------------------

TEST(TextConvRoundTrip, TwoAndThreeByteCharacters) {
  EXPECT_EQ(to8(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(to16("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(to8(u"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(to16("\xE2\x82\xAC"), u"\u20AC");
  EXPECT_EQ(to16("a\xC3\xA9z"), u"a\u00E9z");
  // One byte for 'a', two for U+00E9 and three for U+20AC make 6 bytes, which the next line reads
  // back as 3 units.
  EXPECT_EQ(utf16_to_utf8_len(u"a\u00E9\u20AC", SQL_NTS), 6);
  EXPECT_EQ(utf8_to_utf16_len("a\xC3\xA9\xE2\x82\xAC", SQL_NTS), 3);
}

TEST(TextConvRoundTrip, SurrogatePairBecomesTwoThreeByteSequences) {
  // to8 writes the internal form, so the pair comes out as kPairMod's 6 bytes, not kPairStd's 4.
  EXPECT_EQ(to8(kPair), kPairMod);
  EXPECT_EQ(utf16_to_utf8_len(kPair, SQL_NTS), 6);
  // Both the internal form and standard UTF-8 come back as the pair.
  EXPECT_EQ(to16(kPairMod), std::u16string(kPair));
  EXPECT_EQ(to16(kPairStd), std::u16string(kPair));
  EXPECT_EQ(utf8_to_utf16_len(kPairStd, SQL_NTS), 2);
  EXPECT_EQ(utf8_to_utf16_len(kPairMod, SQL_NTS), 2);
}

TEST(TextConvRoundTrip, LoneSurrogatesSurviveTheInternalForm) {
  // A low half before 'b' and a high half at the end, neither paired; the internal form keeps each
  // as its own sequence, so the round trip loses nothing.
  const char16_t lone[] = {u'a', 0xDC00, u'b', 0xD800, 0};
  std::string mid = to8(lone);
  EXPECT_EQ(mid,
            "a\xED\xB0\x80"
            "b\xED\xA0\x80");
  EXPECT_EQ(to16(mid.c_str()), std::u16string(lone));
}

// ---- Counting and counted conversion --------------------------------------------

TEST(TextConvCount, CountsAndSqlNts) {
  EXPECT_EQ(utf16_to_utf8_len(nullptr, SQL_NTS), 0);
  EXPECT_EQ(utf8_to_utf16_len(nullptr, SQL_NTS), 0);
  EXPECT_EQ(utf8_to_utf16_len("", SQL_NTS), 0);
  // A count of 2 reads only two of the three euro signs: 2 × 3 = 6 bytes.
  EXPECT_EQ(utf16_to_utf8_len(u"\u20AC\u20AC\u20AC", 2), 6);
  EXPECT_EQ(utf8_to_utf16_len("abcdef", 4), 4);
  // In a counted text a 0 unit is a character of one byte.
  const char16_t withnul[] = {u'a', 0, u'b'};
  EXPECT_EQ(utf16_to_utf8_len(withnul, 3), 3);
  EXPECT_EQ(utf8_to_utf16_len("a\0b", 3), 3);
  // The standard-form count treats the embedded 0 the same way, as one byte.
  EXPECT_EQ(wide_to_mb_len(withnul, 3), 3);
  // Standard UTF-8 joins a pair into 4 bytes; a lone half is U+FFFD's 3.
  EXPECT_EQ(wide_to_mb_len(kPair, SQL_NTS), 4);
  const char16_t lone[] = {0xD800, u'x', 0};
  // The lone high half becomes U+FFFD's 3 bytes and 'x' adds 1, giving 4.
  EXPECT_EQ(wide_to_mb_len(lone, SQL_NTS), 4);
  EXPECT_EQ(wide_to_mb_len(nullptr, SQL_NTS), 0);
  // A negative count other than SQL_NTS is no text at all.
  EXPECT_EQ(utf16_to_utf8_len(u"abc", -1), 0);
  EXPECT_EQ(utf8_to_utf16_len("abc", -5), 0);
}

TEST(TextConvCount, DupnKeepsEmbeddedZeroUnits) {
  const char16_t src[] = {u'a', 0, u'b', u'c'};
  // A count of 3 converts 'a', 0 and 'b' and leaves 'c' unread; comparing 4 bytes checks the
  // embedded 0 and the terminating 0 together.
  CStr out(utf16_to_utf8_dupn(src, 3));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out.get(), 4), std::string("a\0b\0", 4));
  CStr nts(utf16_to_utf8_dupn(u"x\u00E9", SQL_NTS));
  EXPECT_STREQ(nts.get(), "x\xC3\xA9");
  CStr pair(utf16_to_utf8_dupn(kPair, 2));
  EXPECT_STREQ(pair.get(), kPairMod);
  // A null source gives null from both allocating forms, not an empty allocation.
  EXPECT_EQ(utf16_to_utf8_dupn(nullptr, 3), nullptr);
  EXPECT_EQ(utf16_to_utf8_dup(nullptr), nullptr);
}

TEST(TextConvCount, Utf16ToUtf8NReportsUnitsUsed) {
  char buf[16] = {};
  int16_t used = -1;
  // Two euro signs fit in 7 bytes, the third does not.
  EXPECT_EQ(utf16_to_utf8_n(u"\u20AC\u20AC\u20AC", SQL_NTS, buf, 7, &used), 6);
  // The third euro sign would need 9 bytes of the 7, so 6 are written and used counts the 2 source
  // units taken.
  EXPECT_EQ(used, 2);
  // A pair is never split: 5 bytes hold 'a' and half a pair, so only 'a'.
  const char16_t apair[] = {u'a', 0xD83D, 0xDE00, 0};
  EXPECT_EQ(utf16_to_utf8_n(apair, 3, buf, 5, &used), 1);
  EXPECT_EQ(used, 1);
  // Seven bytes hold 'a' and the pair's six exactly, so no byte is kept here for a terminator and
  // all 3 units are used.
  EXPECT_EQ(utf16_to_utf8_n(apair, 3, buf, 7, &used), 7);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(std::string(buf, 7), std::string("a") + kPairMod);
  // A high surrogate at the end of the count has no partner inside it.
  EXPECT_EQ(utf16_to_utf8_n(apair, 2, buf, 16, &used), 4);
  // The lone high half takes 3 bytes after 'a': 4 bytes from 2 units.
  EXPECT_EQ(used, 2);
  // "ab" takes 2 bytes, and the euro sign's 3 more would make 5, past the size of 4, so only 2 are
  // written.
  EXPECT_EQ(utf16_to_utf8_enc(u"ab\u20AC", buf, 4), 2);
}

TEST(TextConvCount, Utf8ToUtf16NStopsBeforeTheCountOrCapacity) {
  char16_t buf[8] = {};
  int16_t used = -1;
  // The euro sign would run past the count of 3 bytes.
  EXPECT_EQ(utf8_to_utf16_n("a\xE2\x82\xAC", 3, buf, 8, &used), 1);
  // Here used counts source bytes, not units: 1 byte for 'a' now, and 4 for the whole pair below.
  EXPECT_EQ(used, 1);
  // A four-byte sequence needs two units; one unit of room takes nothing.
  EXPECT_EQ(utf8_to_utf16_n(kPairStd, SQL_NTS, buf, 1, &used), 0);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(utf8_to_utf16_n(kPairStd, SQL_NTS, buf, 2, &used), 2);
  EXPECT_EQ(used, 4);
  EXPECT_EQ(buf[0], 0xD83D);
  EXPECT_EQ(buf[1], 0xDE00);
  // The internal form of a pair also stays together.
  EXPECT_EQ(utf8_to_utf16_n(kPairMod, SQL_NTS, buf, 1, &used), 0);
  EXPECT_EQ(utf8_to_utf16("abc", buf, 2), 2);
}

// ---- Invalid UTF-8 ------------------------------------------------------------

// Between "x" and "y": the application's text read strictly, the driver's
// own with modified UTF-8's forms too; one U+FFFD per maximal ill-formed
// subpart, and the "y" always survives.
TEST(TextConvInvalid, IllFormedSequencesBecomeOneReplacementEachSubpart) {
  const char16_t R = 0xFFFD;
  // Each row gives the bytes, then the units expected between "x" and "y" from the strict reading
  // (mb_to_wide_dup) and from the internal one (utf8_to_utf16_dup). Only the last rows differ: the
  // two-byte NUL and the separately encoded surrogates are whole characters to the internal
  // reading. Example: "\xE2\x82\xE2\x82\xAC" is a euro sign cut after two bytes, one U+FFFD, then
  // a full euro sign; "\xF0\x9F\x98" is kPairStd missing its last byte, also one U+FFFD.
  const struct {
    const char* bytes;
    std::u16string standard, internal;
  } rows[] = {{"\x80", {R}, {R}},
              {"\xC3(", {R, u'('}, {R, u'('}},
              {"\xFF", {R}, {R}},
              {"\xF8\x88\x80\x80\x80", {R, R, R, R, R}, {R, R, R, R, R}},
              {"\xC0\xAF", {R, R}, {R, R}},
              {"\xE0\x80\xAF", {R, R, R}, {R, R, R}},
              {"\xF4\x90\x80\x80", {R, R, R, R}, {R, R, R, R}},
              {"\xF0\x9F\x98", {R}, {R}},
              {"\xE2\x82\xE2\x82\xAC", {R, 0x20AC}, {R, 0x20AC}},
              {"\xC0\x80", {R, R}, {0}},
              {"\xED\xA0\x80", {R, R, R}, {0xD800}},
              {"\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}, {0xD83D, 0xDE00}},
              {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, {0xD83D, 0xDE00}}};
  // The first n units of a converted text, which is freed.
  auto units = [](char16_t* p, size_t n) {
    // Takes ownership of the converted text, copies n units (the terminator too when n reaches it)
    // and frees the text.
    std::u16string u(p, n);
    std::free(p);
    return u;
  };
  for (const auto& row : rows) {
    const std::string text = std::string("x") + row.bytes + "y";
    const std::u16string standard = u"x" + row.standard + u"y";
    // The strict reading is compared over exactly the expected units, x and y included.
    EXPECT_EQ(units(mb_to_wide_dup(text.c_str(), SQL_NTS), standard.size()), standard) << text;
    // The internal expectation gets 2 more units for the surrounding x and y.
    EXPECT_EQ(units(utf8_to_utf16_dup(text.c_str()), row.internal.size() + 2),
              u"x" + row.internal + u"y")
        << text;
    // The repaired text is the strict reading, written back.
    const std::string fixed = utf8_repaired(text.data(), int64_t(text.size()), Utf8Form::Standard);
    // Reading the repaired text back with the internal reading gives the strict units, and the one
    // extra unit checks that the terminator follows them.
    EXPECT_EQ(units(utf8_to_utf16_dup(fixed.c_str()), standard.size() + 1), standard + u'\0');
  }
  // A counted conversion stops before a sequence its count cuts.
  char16_t buf[4];
  int16_t used = -1;
  // The count of 3 ends two bytes into the euro sign, so only 'x' is taken: 1 unit from 1 byte.
  EXPECT_EQ(utf8_to_utf16_n("x\xE2\x82\xAC", 3, buf, 4, &used), 1);
  EXPECT_EQ(used, 1);
}

TEST(TextConvInvalid, JniFormOfNulIsAccepted) {
  // Filled with 1 so that the 0 checked at buf[1] can only have come from the conversion.
  char16_t buf[4] = {1, 1, 1, 1};
  // 3 units: 'a', the two-byte NUL read as one 0 unit, and 'b'; the 0 does not end the text.
  EXPECT_EQ(utf8_to_utf16("a\xC0\x80"
                          "b",
                          buf, 4),
            3);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], u'b');
}

TEST(TextConvInvalid, OutputFormReportsWhatTheConversionGives) {
  char16_t buf[8];
  int16_t len = -1;
  EXPECT_EQ(utf8_to_utf16_out("ab\xFF"
                              "cdef",
                              buf, 8, &len),
            0);
  // 'a', 'b', one U+FFFD for the 0xFF byte and "cdef" make 7 units, and the result is 0 because
  // they fit in 8 with the terminator.
  EXPECT_EQ(len, 7);
  EXPECT_EQ(std::u16string(buf),
            u"ab\xFFFD"
            u"cdef");
}

// ---- Buffer rule and the W output form --------------------------------------------

TEST(TextConvBuffer, Utf16ToUtf8BufDoesNotCutACharacter) {
  char buf[8];
  int16_t len = -1;
  // "a" + euro: 4 bytes; size 3 ends inside the euro sign.
  EXPECT_EQ(utf16_to_utf8_buf(u"a\u20AC", buf, 3, &len), -1);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(len, 1);
  // Size 5 holds the 4 bytes and a terminator, so nothing is cut and len is the 4 written; size 3
  // above held 'a' and a terminator but not the euro sign's 3 bytes.
  EXPECT_EQ(utf16_to_utf8_buf(u"a\u20AC", buf, 5, &len), 0);
  EXPECT_STREQ(buf, "a\xE2\x82\xAC");
  EXPECT_EQ(len, 4);
  // Half a pair would fit in 5 bytes after 'a'; the pair is left out whole.
  const char16_t apair[] = {u'a', 0xD83D, 0xDE00, 0};
  // 'a' and the pair's 6 bytes need 8 with the terminator; 7 is one short, so the pair is left out
  // whole.
  EXPECT_EQ(utf16_to_utf8_buf(apair, buf, 7, &len), -1);
  EXPECT_STREQ(buf, "a");
  // Set to 99 so the refused calls that follow (size 0, null source, null destination) are seen to
  // leave len as it was.
  len = 99;
  EXPECT_EQ(utf16_to_utf8_buf(u"a", buf, 0, &len), -1);
  EXPECT_EQ(len, 99);
  EXPECT_EQ(utf16_to_utf8_buf(nullptr, buf, 8, &len), -1);
  EXPECT_EQ(utf16_to_utf8_buf(u"a", nullptr, 8, &len), -1);
  EXPECT_EQ(len, 99);
  // A null length pointer is allowed; "ab" and a terminator fit in 3, so the result is 0.
  EXPECT_EQ(utf16_to_utf8_buf(u"ab", buf, 3, nullptr), 0);
}

TEST(TextConvBuffer, Utf8ToUtf16Buf) {
  char16_t buf[8];
  int16_t len = -1;
  // é is 2 bytes but one unit, so 6 bytes give 5 units.
  EXPECT_EQ(utf8_to_utf16_buf("h\xC3\xA9llo", buf, 8, &len), 0);
  EXPECT_EQ(std::u16string(buf), u"h\u00E9llo");
  EXPECT_EQ(len, 5);
  // Capacity 3 holds two units and the terminator, and len reports the 2 written, not the 5 of the
  // whole text.
  EXPECT_EQ(utf8_to_utf16_buf("hello", buf, 3, &len), -1);
  EXPECT_EQ(std::u16string(buf), u"he");
  EXPECT_EQ(len, 2);
  EXPECT_EQ(utf8_to_utf16_buf("hello", buf, 0, &len), -1);
  EXPECT_EQ(len, 2);
}

TEST(TextConvOut, FullLengthWhenCut) {
  char16_t buf[8];
  // Filled with '#' to show below that nothing past the size is written.
  for (auto& u : buf) u = u'#';
  int16_t len = -1;
  // Unlike the _buf forms, len is the full 10 units even though only 3 and the terminator fit, so
  // a caller can size a second call.
  EXPECT_EQ(utf8_to_utf16_out("abcdefghij", buf, 4, &len), -1);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(buf[4], u'#');  // nothing written past the size
  EXPECT_EQ(utf8_to_utf16_out("abcdefghij", buf, 0, &len), -1);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(utf8_to_utf16_out("abc", buf, 4, &len), 0);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(len, 3);
}

TEST(TextConvOut, NullDestinationAndSource) {
  int16_t len = -1;
  // A null destination only measures: 'x' and é make 2 units, and the call counts as fitting.
  EXPECT_EQ(utf8_to_utf16_out("x\xC3\xA9", nullptr, 10, &len), 0);
  EXPECT_EQ(len, 2);
  len = 77;
  char16_t buf[4];
  // A null source is refused without touching len, which keeps 77.
  EXPECT_EQ(utf8_to_utf16_out(nullptr, buf, 4, &len), -1);
  EXPECT_EQ(len, 77);
  EXPECT_EQ(utf8_to_utf16_out("x", buf, 4, nullptr), 0);
}

TEST(TextConvOut, CutNeverSplitsAPair) {
  char16_t buf[8];
  int16_t len = -1;
  std::string text = std::string("ab") + kPairStd;  // 4 units
  // Size 4 holds three units and the terminator; after "ab" one unit is left, too few for the
  // pair, so it goes whole while len still gives the full 4.
  EXPECT_EQ(utf8_to_utf16_out(text.c_str(), buf, 4, &len), -1);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(std::u16string(buf), u"ab");
  text = std::string("ab") + kPairMod;
  EXPECT_EQ(utf8_to_utf16_out(text.c_str(), buf, 4, &len), -1);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(std::u16string(buf), u"ab");
  EXPECT_EQ(utf8_to_utf16_out(text.c_str(), buf, 5, &len), 0);
  EXPECT_EQ(buf[3], 0xDE00);
}

TEST(TextConvOut, LengthClampsInSixteenBitsAndIsExactIn64) {
  // 40000 units exceed INT16_MAX (32767): the 16-bit length saturates there while the 64-bit form
  // reports the count exactly.
  std::string big(40000, 'a');
  int16_t len16 = 0;
  int64_t len64 = 0;
  char16_t buf[4];
  EXPECT_EQ(utf8_to_utf16_out(big.c_str(), buf, 4, &len16), -1);
  EXPECT_EQ(len16, INT16_MAX);
  EXPECT_EQ(utf8_to_utf16_out64(big.c_str(), buf, 4, &len64), -1);
  EXPECT_EQ(len64, 40000);
  int16_t used = 0;
  std::u16string w(40000, u'a');
  std::string out(40000, '\0');
  EXPECT_EQ(utf16_to_utf8_n(w.c_str(), SQL_NTS, &out[0], 40000, &used), 40000);
  // All 40000 bytes are written, yet the 16-bit count of units used saturates at INT16_MAX.
  EXPECT_EQ(used, INT16_MAX);
}

// ---- Allocating and unbounded forms ---------------------------------------------

TEST(TextConvDup, Utf8ToUtf16DupAndDupn) {
  WStr a(utf8_to_utf16_dup("\xE2\x82\xAC!"));
  EXPECT_EQ(std::u16string(a.get()), u"\u20AC!");
  // A count of 3 stops after "abc", and the copy is still terminated.
  WStr b(utf8_to_utf16_dupn("abcdef", 3));
  EXPECT_EQ(std::u16string(b.get()), u"abc");
  WStr c(utf8_to_utf16_dupn(kPairStd, SQL_NTS));
  EXPECT_EQ(std::u16string(c.get()), std::u16string(kPair));
  EXPECT_EQ(utf8_to_utf16_dup(nullptr), nullptr);
  EXPECT_EQ(utf8_to_utf16_dupn(nullptr, 3), nullptr);
}

TEST(TextConvDup, CopyAndCpy) {
  char16_t buf[6];
  EXPECT_EQ(utf8_to_utf16_cpy(buf, "h\xC3\xA9"), buf);
  EXPECT_EQ(std::u16string(buf), u"h\u00E9");
  // The size counts units with the terminator, so 4 gives "abc".
  EXPECT_EQ(utf8_to_utf16_copy(buf, "abcdefgh", 4), buf);
  EXPECT_EQ(std::u16string(buf), u"abc");
  // Q marks the destination: a null source leaves it unchanged yet still returns it, and a null
  // destination gives null.
  buf[0] = u'Q';
  EXPECT_EQ(utf8_to_utf16_copy(buf, nullptr, 4), buf);
  EXPECT_EQ(buf[0], u'Q');
  EXPECT_EQ(utf8_to_utf16_copy(nullptr, "x", 4), nullptr);
}

// ---- Code-page text (standard UTF-8) ------------------------------------------------

TEST(TextConvCodePage, WideToMbIsStandardUtf8SizedByItsLength) {
  // The wide_to_mb forms write standard UTF-8: three euro signs are 9 bytes, and a count of 2
  // keeps 6.
  CStr a(wide_to_mb_dup(u"\u20AC\u20AC\u20AC", SQL_NTS));
  EXPECT_STREQ(a.get(), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
  CStr b(wide_to_mb_dup(u"\u20AC\u20AC\u20AC", 2));
  EXPECT_STREQ(b.get(), "\xE2\x82\xAC\xE2\x82\xAC");
  // Unlike to8, the pair is joined into kPairStd's 4 bytes.
  CStr c(wide_to_mb_dupn(kPair));
  EXPECT_STREQ(c.get(), kPairStd);
  const char16_t lone[] = {u'a', 0xDC00, 0};
  // A lone low half cannot be joined, so it becomes U+FFFD.
  CStr d(wide_to_mb_dupn(lone));
  EXPECT_STREQ(d.get(), "a\xEF\xBF\xBD");
  EXPECT_EQ(wide_to_mb_dup(nullptr, SQL_NTS), nullptr);
}

TEST(TextConvCodePage, MbToWide) {
  // The count is in bytes: 3 bytes are 'x' and é, so "yz" is never read.
  WStr a(mb_to_wide_dup("x\xC3\xA9yz", 3));
  EXPECT_EQ(std::u16string(a.get()), u"x\u00E9");
  char16_t buf[8];
  EXPECT_EQ(std::u16string(mb_to_wide_cpy(buf, kPairStd)), std::u16string(kPair));
  EXPECT_EQ(std::u16string(mb_to_wide_copy(buf, "abcdef", 3)), u"ab");
  char out[8];
  // Size 4 holds 'a' and the euro sign's 3 bytes but no terminator, so the euro sign is dropped; 6
  // holds "a", the euro sign, "b" and the terminator.
  EXPECT_STREQ(wide_to_mb_copy(out, u"a\u20ACb", 4), "a");
  EXPECT_STREQ(wide_to_mb_copy(out, u"a\u20ACb", 6),
               "a\xE2\x82\xAC"
               "b");
}

TEST(TextConvCodePage, MbToWideBufCountsBytes) {
  char16_t buf[8];
  int16_t len = -1;
  // Sizes and lengths here are in bytes of UTF-16: 16 bytes are 8 units, and "abc" reports 6.
  EXPECT_EQ(mb_to_wide_buf("abc", buf, 16, &len), 0);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(mb_to_wide_buf("abcdef", buf, 8, &len), -1);  // room for 3 + terminator
  // On a cut, len is the whole text's 12 bytes, not the 6 written.
  EXPECT_EQ(len, 12);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(mb_to_wide_buf("ab", nullptr, 0, &len), 0);
  EXPECT_EQ(len, 4);
  // One byte cannot hold even a terminating unit.
  EXPECT_EQ(mb_to_wide_buf("ab", buf, 1, &len), -1);
  EXPECT_EQ(mb_to_wide_buf(nullptr, buf, 8, &len), -1);
}

TEST(TextConvCodePage, MbToUtf8BufGivesTheInternalForm) {
  char buf[16];
  std::string in = std::string("a") + kPairStd;
  // The standard four-byte pair comes out in the internal form, 6 bytes, and the buffer itself is
  // returned.
  EXPECT_EQ(mb_to_utf8_buf(buf, in.c_str(), sizeof buf), buf);
  EXPECT_EQ(std::string(buf), std::string("a") + kPairMod);
  // Seven bytes of room: 'a' and the whole pair need 1 + 6.
  EXPECT_EQ(std::string(mb_to_utf8_buf(buf, in.c_str(), 8)), std::string("a") + kPairMod);
  // Size 7 is exactly 1 + 6 with no byte left for the terminator, so the pair is left out whole.
  EXPECT_EQ(std::string(mb_to_utf8_buf(buf, in.c_str(), 7)), "a");
  // 'x' and the euro sign's 3 bytes fill 4 with no terminator left, so only "x" remains.
  EXPECT_STREQ(mb_to_utf8_buf(buf, "x\xE2\x82\xAC", 4), "x");
}

// ---- UTF-16 copies ----------------------------------------------------------------

TEST(TextConvWide, CopyOutAndCopyOutLen) {
  char16_t buf[4];
  int16_t len = -1;
  EXPECT_EQ(wide_len(u"abcde"), 5);
  EXPECT_EQ(wide_len(nullptr), 0);
  EXPECT_EQ(wide_copy_out(u"ab", buf, 4, &len), 0);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(wide_copy_out(u"abcde", buf, 4, &len), -1);
  // wide_copy_out's len is the 3 units written when cut; wide_copy_out_len below gives the
  // source's full 5.
  EXPECT_EQ(len, 3);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(wide_copy_out_len(u"abcde", buf, 4, &len), -1);
  EXPECT_EQ(len, 5);
  // With a null destination wide_copy_out_len only measures and returns 0.
  EXPECT_EQ(wide_copy_out_len(u"abcde", nullptr, 4, &len), 0);
  EXPECT_EQ(wide_copy_out_len(nullptr, buf, 4, &len), -1);
  const char16_t text[] = {u'a', u'b', 0xD83D, 0xDE00, 0};
  // After "ab" one unit and the terminator would fit, but the pair needs two, so it is left out
  // and len is 2.
  EXPECT_EQ(wide_copy_out(text, buf, 4, &len), -1);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(std::u16string(buf), u"ab");
}

// ---- Case mapping -------------------------------------------------------------------

TEST(TextConvCase, TablesAreSortedAndDeltasMatchTheLayout) {
  // Each entry's low 16 bits are its code unit; both tables must be strictly ascending in them, so
  // no unit has two entries.
  for (size_t i = 1; i < case_upper_table_count; ++i)
    ASSERT_LT(case_upper_table[i - 1] & 0xFFFF, case_upper_table[i] & 0xFFFF) << i;
  for (size_t i = 1; i < case_lower_table_count; ++i)
    ASSERT_LT(case_lower_table[i - 1] & 0xFFFF, case_lower_table[i] & 0xFFFF) << i;
  EXPECT_EQ(case_delta_lookup(case_upper_table, case_upper_table_count, u'a'), -32);
  // The delta is added to the unit: 0xFF + 121 = 0x178, the mapping wchar_toupper is checked for
  // below.
  EXPECT_EQ(case_delta_lookup(case_upper_table, case_upper_table_count, 0x00FF), 121);
  // 0x131 - 232 = 0x49, 'I'; and for the lower table 0x130 - 199 = 0x69, 'i'.
  EXPECT_EQ(case_delta_lookup(case_upper_table, case_upper_table_count, 0x0131), -232);
  EXPECT_EQ(case_delta_lookup(case_lower_table, case_lower_table_count, u'A'), 32);
  EXPECT_EQ(case_delta_lookup(case_lower_table, case_lower_table_count, 0x0130), -199);
  EXPECT_EQ(case_delta_lookup(case_upper_table, case_upper_table_count, u'1'), 0);
  // A unit with no entry gets 0, and so does a value above 0xFFFF.
  EXPECT_EQ(case_delta_lookup(case_upper_table, case_upper_table_count, 0x1F600), 0);
}

TEST(TextConvCase, UnitMappings) {
  EXPECT_EQ(wchar_toupper(u'a'), u'A');
  EXPECT_EQ(wchar_toupper(u'i'), u'I');  // never the Turkish dotted capital
  EXPECT_EQ(wchar_tolower(u'I'), u'i');
  EXPECT_EQ(wchar_toupper(0x0131), u'I');
  EXPECT_EQ(wchar_tolower(0x0130), u'i');
  EXPECT_EQ(wchar_toupper(0x00DF), 0x00DF);  // no simple upper case
  EXPECT_EQ(wchar_toupper(0x00FF), 0x0178);
  EXPECT_EQ(wchar_toupper(0x1F80), 0x1F88);
  // Mappings further apart than the entry's magnitude field.
  EXPECT_EQ(wchar_tolower(0xA78D), 0x0265);
  EXPECT_EQ(wchar_toupper(0x0265), 0xA78D);
  EXPECT_EQ(wchar_toupper(0xAB70), 0x13A0);
  EXPECT_EQ(wchar_tolower(0x13A0), 0xAB70);
  EXPECT_EQ(wchar_tolower(0x2C6F), 0x0250);
  // A surrogate unit has no case and maps to itself.
  EXPECT_EQ(wchar_toupper(0xD83D), 0xD83D);
}

TEST(TextConvCase, SharpSStays) {
  char buf[16] =
      "stra\xC3\x9F"
      "e";
  // Upper-casing works in place and returns the buffer; ß keeps its two bytes since it has no
  // simple upper case.
  EXPECT_EQ(utf8_toupper_buf(buf, sizeof buf), buf);
  EXPECT_STREQ(buf,
               "STRA\xC3\x9F"
               "E");
  char alias[16] =
      "stra\xC3\x9F"
      "e";
  EXPECT_STREQ(utf8_to_mb_dup(alias, sizeof alias),
               "STRA\xC3\x9F"
               "E");
  EXPECT_STREQ(utf8_to_mb_buf(alias, sizeof alias),
               "stra\xC3\x9F"
               "e");
}

TEST(TextConvCase, TurkishDottedAndDotlessI) {
  char up[16] =
      "\xC4\xB1"
      "i";  // dotless i, i
  // The dotless i and plain i both become plain 'I', and below both capitals become plain 'i',
  // with no Turkish-specific mapping.
  EXPECT_STREQ(utf8_toupper_buf(up, sizeof up), "II");
  char low[16] =
      "\xC4\xB0"
      "I";  // dotted capital I, I
  EXPECT_STREQ(utf8_tolower_buf(low, sizeof low), "ii");
}

TEST(TextConvCase, GrowingTextIsCutOnACharacterBoundary) {
  // U+023A (2 bytes) lowers to U+2C65 (3 bytes).
  char buf[5] = "\xC8\xBA\xC8\xBA";
  // Lowering grows each character to 3 bytes: the second would bring 6 plus a terminator into a
  // size of 5, so the text ends after one whole character.
  EXPECT_STREQ(utf8_tolower_buf(buf, sizeof buf), "\xE2\xB1\xA5");
  char room[8] = "\xC8\xBA\xC8\xBA";
  EXPECT_STREQ(utf8_tolower_buf(room, sizeof room), "\xE2\xB1\xA5\xE2\xB1\xA5");
}

TEST(TextConvCase, OtherBytesKeptAsTheyAre) {
  char buf[32];
  std::string in = std::string("a") + kPairStd +
                   "b\xFF"
                   "c" +
                   kPairMod + "d\xC0\x80";
  // The input is 17 bytes ('a', kPairStd's 4, "b", 0xFF, "c", kPairMod's 6, "d" and the two-byte
  // NUL), inside the 32 of buf.
  std::snprintf(buf, sizeof buf, "%s", in.c_str());
  std::string want = std::string("A") + kPairStd +
                     "B\xFF"
                     "C" +
                     kPairMod + "D\xC0\x80";
  // Only the ASCII letters change; both forms of the pair, the stray 0xFF and the two-byte NUL are
  // copied as they are.
  EXPECT_EQ(std::string(utf8_toupper_buf(buf, sizeof buf)), want);
  // The size bounds what is read as well as what is written.
  char nonul[4] = {'a', 'b', 'c', 'd'};
  // With no terminator inside the size, only 3 bytes are read and the fourth becomes the
  // terminator, so 'd' is gone.
  EXPECT_STREQ(utf8_toupper_buf(nonul, sizeof nonul), "ABC");
  EXPECT_EQ(utf8_toupper_buf(nullptr, 4), nullptr);
}

TEST(TextConvCut, NeverEndsInsideACharacter) {
  // "a" U+00E9 U+20AC U+1F600: sequences of 1, 2, 3 and 4 bytes; then five
  // stray continuation bytes, which only the bounded form gives up on.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  // Characters of text end at bytes 1, 3, 6 and 10, and each max keeps the largest of these not
  // past it: 9 gives 6, 5 gives 3, 2 gives 1.
  const std::string stray = "ab\x80\x80\x80\x80\x80";
  struct Row {
    const std::string* s;
    size_t max, whole, bounded;
  } rows[] = {
      {&text, 20, 10, 10}, {&text, 10, 10, 10}, {&text, 9, 6, 6}, {&text, 7, 6, 6},
      {&text, 6, 6, 6},    {&text, 5, 3, 3},    {&text, 2, 1, 1}, {&text, 0, 0, 0},
      {&stray, 6, 1, 6},   {&stray, 4, 1, 1},
  };
  for (const Row& r : rows) {
    // For stray with max 6, four continuation bytes stand before the cut: the bounded form keeps
    // all 6 while the other cuts back to "a"; with max 4 only two stand there and both give 1.
    EXPECT_EQ(utf8_prefix_len(r.s->data(), r.s->size(), r.max), r.whole) << "max " << r.max;
    EXPECT_EQ(utf8_prefix_len_bounded(r.s->data(), r.s->size(), r.max), r.bounded)
        << "max " << r.max;
  }
}

TEST(TextConvCut, KeepsTheWholeCharactersOfACutText) {
  // A text someone else cut: a sequence that lost bytes goes; runs of stray
  // continuation bytes stay as they are.
  const struct {
    const char* s;
    size_t length, kept;
  } rows[] = {
      {"", 0, 0},
      {"a\xC3\xA9", 3, 3},
      {"a\xC3\xA9", 2, 1},
      {"\xE2\x82\xAC", 2, 0},
      {"\xF0\x9F\x98\x80", 4, 4},
      {"\xF0\x9F\x98\x80", 3, 0},
      {"\x80\x80", 2, 2},
      {"ab\x80\x80\x80\x80", 6, 6},
      {"\xF0\x80\x80\x80\x80", 5, 5},
  };
  // A sequence cut short at the end goes whole: 2 bytes of é leave 1, 3 bytes of the pair leave 0,
  // while stray continuation bytes and the run after 0xF0 are kept.
  for (const auto& r : rows) EXPECT_EQ(utf8_whole_len(r.s, r.length), r.kept) << r.length;
  const unsigned char leads[] = {0x41, 0x80, 0xBF, 0xC0, 0xDF, 0xE0, 0xEF, 0xF0, 0xFF};
  const size_t lens[] = {1, 1, 1, 2, 2, 3, 3, 4, 4};
  // Continuation bytes such as 0x80 and 0xBF count 1 like ASCII, and 0xFF counts 4 like 0xF0.
  for (size_t i = 0; i < std::size(leads); ++i) EXPECT_EQ(utf8_seq_len(leads[i]), lens[i]) << i;
}

}  // namespace
