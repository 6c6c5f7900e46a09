// Text and wide text to every C type: numbers with their range and format
// errors, GUIDs, and text copies that read in pieces never split a character.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "driver/rowset/convert.h"
#include "driver/rowset/convert_internal.h"
#include "util/errcodes.h"

namespace {

// Tests compare a call's code against this value to show that a conversion which succeeds cleanly
// never writes the pending code.
constexpr int32_t kNone = -999;  // pending code before a call

// Holds everything one conversion call reports: the return code, the pending error code, the
// length indicator, the source bytes consumed and the target buffer itself.
struct Out {
  SQLRETURN rc;
  int32_t code;
  int64_t length;
  int64_t consumed;
  // 64 bytes covers every target these tests use: a SQL_NUMERIC_STRUCT takes 19 and a SQLGUID 16.
  // It matches the default bufLen, so the converter never writes past it.
  unsigned char buf[64];
};

// Runs ConvertCHAR over narrow text. A total of -100 means "the whole value is this text", so
// total equals its byte count. Because -100 is not SQL_NO_TOTAL, tests can still pass SQL_NO_TOTAL
// or a larger total through to simulate a value that arrives in pieces.
Out Char(const std::string& text, int16_t cType, int64_t bufLen = 64, int16_t scale = 0,
         uint16_t precision = 0, int64_t total = -100) {
  Out o{};
  // The 0xEE fill lets a test tell whether the converter wrote anything: buf[0] still 0xEE means
  // the target was left alone.
  std::memset(o.buf, 0xEE, sizeof o.buf);
  o.code = kNone;
  // -77 marks the length indicator as untouched, so a test can see whether the converter reported
  // a length at all.
  o.length = -77;
  const auto n = static_cast<int64_t>(text.size());
  // The arguments are source, source bytes, total bytes of the value, C type, target, target size,
  // length out, code out, scale, precision and consumed out.
  o.rc = ConvertCHAR(text.data(), n, total == -100 ? n : total, cType, o.buf, bufLen, &o.length,
                     &o.code, scale, precision, &o.consumed);
  return o;
}

// Runs ConvertWCHAR. Sizes are counted in bytes, two per UTF-16 unit, so u"hi" passes 4. Scale and
// precision are fixed at 0 because no wide test needs a NUMERIC scale.
Out Wide(const std::u16string& text, int16_t cType, int64_t bufLen = 64, int64_t total = -100) {
  Out o{};
  std::memset(o.buf, 0xEE, sizeof o.buf);
  o.code = kNone;
  o.length = -77;
  const auto n = static_cast<int64_t>(text.size()) * 2;
  o.rc = ConvertWCHAR(text.data(), n, total == -100 ? n : total, cType, o.buf, bufLen, &o.length,
                      &o.code, 0, 0, &o.consumed);
  return o;
}

// memcpy reads a T out of the byte buffer without breaking alignment or aliasing rules, which a
// pointer cast could.
template <class T>
T As(const Out& o) {
  T v;
  std::memcpy(&v, o.buf, sizeof v);
  return v;
}

// Reads a signed value of the C type's width from the buffer.
int64_t IntOf(const Out& o, int16_t cType) {
  // Each case reads exactly the target's width and sign. BIT shares the unsigned-byte read. Both
  // 64-bit types fall to the int64 default, so UBIGINT's maximum comes back as -1, as the range
  // table expects.
  switch (cType) {
    case SQL_C_BIT:
    case SQL_C_UTINYINT: return As<uint8_t>(o);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT: return As<int8_t>(o);
    case SQL_C_SHORT:
    case SQL_C_SSHORT: return As<int16_t>(o);
    case SQL_C_USHORT: return As<uint16_t>(o);
    case SQL_C_LONG:
    case SQL_C_SLONG: return As<int32_t>(o);
    case SQL_C_ULONG: return As<uint32_t>(o);
    default: return As<int64_t>(o);
  }
}

// Holds the eleven integer C types. BIT is left out because its range is only 0 and 1, which is
// tested on its own.
const int16_t kIntegerTypes[] = {SQL_C_TINYINT, SQL_C_STINYINT, SQL_C_UTINYINT, SQL_C_SHORT,
                                 SQL_C_SSHORT,  SQL_C_USHORT,   SQL_C_LONG,     SQL_C_SLONG,
                                 SQL_C_ULONG,   SQL_C_SBIGINT,  SQL_C_UBIGINT};

// Leading and trailing blanks are skipped for every width, which matters for blank-padded CHAR(n)
// values.
TEST(TextToInteger, BlanksAroundADigitsAreAcceptedByEveryIntegerType) {
  for (int16_t t : kIntegerTypes) {
    const Out o = Char("  42  ", t);
    EXPECT_EQ(o.rc, SQL_SUCCESS) << CvtTraceType(t);
    EXPECT_EQ(IntOf(o, t), 42) << CvtTraceType(t);
    EXPECT_EQ(o.code, kNone) << "a clean conversion leaves the pending code alone";
  }
}

TEST(TextToInteger, TextThatIsNotANumberIsAFormatError) {
  // Each text fails to parse: empty or blank-only input, a lone sign or point, an exponent with no
  // digits, a hex prefix, an embedded blank, and doubled points or signs. So each one must be a
  // format error, never a range error, for every target.
  for (const char* text : {"42x", "4 2", "", "   ", "-", "+", ".", "1e", "0x10", "1..2", "--1"}) {
    for (int16_t t : kIntegerTypes) {
      const Out o = Char(text, t);
      EXPECT_EQ(o.rc, SQL_ERROR) << text << " " << CvtTraceType(t);
      EXPECT_EQ(o.code, ERR_ASSIGNMENT) << text << " " << CvtTraceType(t);
      EXPECT_EQ(o.buf[0], 0xEE) << "target left unwritten";
    }
  }
}

// One range probe. value is checked only when fits is true; for failures only the range code is
// checked.
struct RangeCase {
  const char* text;
  int16_t cType;
  bool fits;
  int64_t value;  // bits as int64 for the 64-bit targets
};

// Each target is probed at its bound and one past it. "-0" is zero, so unsigned targets take it.
// Exponents are applied before the range check: 1e19 is 10^19, below 2^64, so it fits UBIGINT, and
// its bits read as int64 give 10^19 - 18446744073709551616 = -8446744073709551616. A zero mantissa
// stays zero under any exponent, even e400.
TEST(TextToInteger, RangeOfEachTargetIsExact) {
  const RangeCase cases[] = {
      {"255", SQL_C_UTINYINT, true, 255},
      {"256", SQL_C_UTINYINT, false, 0},
      {"-0", SQL_C_UTINYINT, true, 0},
      {"-1", SQL_C_UTINYINT, false, 0},
      {"127", SQL_C_TINYINT, true, 127},
      {"128", SQL_C_STINYINT, false, 0},
      {"-128", SQL_C_STINYINT, true, -128},
      {"-129", SQL_C_TINYINT, false, 0},
      {"32767", SQL_C_SHORT, true, 32767},
      {"32768", SQL_C_SSHORT, false, 0},
      {"-32768", SQL_C_SHORT, true, -32768},
      {"65535", SQL_C_USHORT, true, 65535},
      {"65536", SQL_C_USHORT, false, 0},
      {"2147483647", SQL_C_LONG, true, 2147483647},
      {"2147483648", SQL_C_SLONG, false, 0},
      {"-2147483648", SQL_C_LONG, true, INT32_MIN},
      {"-2147483649", SQL_C_LONG, false, 0},
      {"4294967295", SQL_C_ULONG, true, 4294967295LL},
      {"4294967296", SQL_C_ULONG, false, 0},
      {"-0", SQL_C_ULONG, true, 0},
      {"-1", SQL_C_ULONG, false, 0},
      {"9223372036854775807", SQL_C_SBIGINT, true, INT64_MAX},
      {"9223372036854775808", SQL_C_SBIGINT, false, 0},
      {"-9223372036854775808", SQL_C_SBIGINT, true, INT64_MIN},
      {"-9223372036854775809", SQL_C_SBIGINT, false, 0},
      {"18446744073709551615", SQL_C_UBIGINT, true, -1},
      {"18446744073709551616", SQL_C_UBIGINT, false, 0},
      {"-1", SQL_C_UBIGINT, false, 0},
      {"123456789012345678901234567890", SQL_C_UBIGINT, false, 0},
      {"1e30", SQL_C_SBIGINT, false, 0},
      {"1e19", SQL_C_UBIGINT, true, -8446744073709551616LL},
      {"0e25", SQL_C_SBIGINT, true, 0},  // zero however far it is shifted
      {"-00.0e400", SQL_C_UTINYINT, true, 0},
      {"1", SQL_C_BIT, true, 1},
      {"0", SQL_C_BIT, true, 0},
      {"2", SQL_C_BIT, false, 0},
      {"-1", SQL_C_BIT, false, 0},
  };
  for (const auto& c : cases) {
    const Out o = Char(c.text, c.cType);
    // Fitting values are compared through IntOf, so each one is read back at the target's own
    // width and sign.
    if (c.fits) {
      EXPECT_EQ(o.rc, SQL_SUCCESS) << c.text << " " << CvtTraceType(c.cType);
      EXPECT_EQ(IntOf(o, c.cType), c.value) << c.text << " " << CvtTraceType(c.cType);
    } else {
      EXPECT_EQ(o.rc, SQL_ERROR) << c.text << " " << CvtTraceType(c.cType);
      EXPECT_EQ(o.code, ERR_NUMERIC_RANGE) << c.text << " " << CvtTraceType(c.cType);
    }
  }
}

// BIT first parses a number and only then checks it against 0..1. So "x" fails as a format error,
// while "2" parses and then fails as out of range.
TEST(TextToInteger, NonNumericTextToBitIsAFormatErrorNotARangeError) {
  EXPECT_EQ(Char("x", SQL_C_BIT).code, ERR_ASSIGNMENT);
  EXPECT_EQ(Char("2", SQL_C_BIT).code, ERR_NUMERIC_RANGE);
}

// Whole digits are kept and the fraction is cut toward zero, so -3.9 gives -3. Only a fraction
// with a non-zero digit warns; "12.000 " succeeds cleanly. An exponent moves digits into the whole
// part: +1.5e3 is 1500 with nothing lost.
TEST(TextToInteger, FractionalDigitsAreDroppedWithAWarningOnlyWhenNotZero) {
  Out o = Char("12.7", SQL_C_LONG);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(o.code, ERR_FRACTIONAL_TRUNCATION);
  EXPECT_EQ(As<int32_t>(o), 12);
  o = Char("-3.9", SQL_C_SHORT);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(As<int16_t>(o), -3);
  o = Char("12.000 ", SQL_C_LONG);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(As<int32_t>(o), 12);
  o = Char("+1.5e3", SQL_C_SHORT);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(As<int16_t>(o), 1500);
  // On success the length reports the target's size: 2 bytes for SHORT.
  EXPECT_EQ(o.length, 2);
}

TEST(TextToFloating, ReadsMoneyGroupsExponentsAndBlanks) {
  // A leading currency sign and ',' group separators are skipped by the floating path, so
  // "$1,234.5" reads as 1234.5.
  EXPECT_DOUBLE_EQ(As<double>(Char("$1,234.5", SQL_C_DOUBLE)), 1234.5);
  Out o = Char("1.5 ", SQL_C_DOUBLE);  // blank-padded CHAR(n) columns
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_DOUBLE_EQ(As<double>(o), 1.5);
  // 8 is sizeof(double); the length reports the target's size, not the text's.
  EXPECT_EQ(o.length, 8);
  EXPECT_DOUBLE_EQ(As<double>(Char(" -2.5e3", SQL_C_DOUBLE)), -2500.0);
  EXPECT_DOUBLE_EQ(As<double>(Char(".25", SQL_C_DOUBLE)), 0.25);
  EXPECT_DOUBLE_EQ(As<double>(Char("0.1", SQL_C_DOUBLE)), 0.1);
  // An underflow below the double range becomes 0.0 with no error, unlike an overflow.
  EXPECT_DOUBLE_EQ(As<double>(Char("1e-400", SQL_C_DOUBLE)), 0.0);
  o = Char("3.5", SQL_C_FLOAT);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_FLOAT_EQ(As<float>(o), 3.5f);
  EXPECT_EQ(o.length, 4);
}

TEST(TextToFloating, RefusesNonNumbersAndValuesBeyondTheTarget) {
  // "nana" and "infinit" come close to the NaN and Infinity spellings but do not match them, so
  // they are still format errors, for both double and float.
  for (const char* text : {"abc", "nana", "infinit", "1.5x", "", "$", "1e+"}) {
    for (int16_t t : {SQL_C_DOUBLE, SQL_C_FLOAT}) {
      const Out o = Char(text, t);
      EXPECT_EQ(o.rc, SQL_ERROR) << text;
      EXPECT_EQ(o.code, ERR_ASSIGNMENT) << text;
    }
  }
  // Overflow is judged against the target: 1e39 exceeds float's maximum of about 3.4e38 but would
  // fit a double. 3e38 still fits a float.
  EXPECT_EQ(Char("1e400", SQL_C_DOUBLE).code, ERR_NUMERIC_RANGE);
  EXPECT_EQ(Char("-1e400", SQL_C_DOUBLE).code, ERR_NUMERIC_RANGE);
  EXPECT_EQ(Char("1e39", SQL_C_FLOAT).code, ERR_NUMERIC_RANGE);
  EXPECT_EQ(Char("-1e39", SQL_C_FLOAT).code, ERR_NUMERIC_RANGE);
  EXPECT_EQ(Char("3e38", SQL_C_FLOAT).rc, SQL_SUCCESS);
  // What is no number is a double's too, spelt as Java and the databases spell it.
  EXPECT_TRUE(std::isnan(As<double>(Char("NaN", SQL_C_DOUBLE))));
  EXPECT_EQ(As<double>(Char("-Infinity", SQL_C_DOUBLE)), -HUGE_VAL);
  EXPECT_EQ(As<double>(Char("Infinity", SQL_C_DOUBLE)), HUGE_VAL);
}

TEST(TextToFloating, DoesNotDependOnTheProcessLocale) {
  // Whatever locale the application set, '.' is the decimal point.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because the string setlocale returns may be overwritten by the next
  // setlocale call.
  const std::string saved = before != nullptr ? before : "C";
  bool switched = false;
  // The first decimal-comma locale that is installed is used. If none is, the checks below still
  // run in the original locale.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  EXPECT_DOUBLE_EQ(As<double>(Char("2.5", SQL_C_DOUBLE)), 2.5);
  // With ',' taken as a group separator, "2,5" reads as 25, never as 2.5, whatever the locale
  // says.
  EXPECT_EQ(Char("2,5", SQL_C_DOUBLE).rc, SQL_SUCCESS);  // ',' is a group separator
  EXPECT_DOUBLE_EQ(As<double>(Char("2,5", SQL_C_DOUBLE)), 25.0);
  // The saved locale is restored so that later tests in the process are not affected by this one.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; ran in the C locale";
}

SQL_NUMERIC_STRUCT NumOf(const Out& o) { return As<SQL_NUMERIC_STRUCT>(o); }

// val holds the magnitude least-significant byte first. Shifting bytes 7 down to 0 in turn
// rebuilds the low 64 bits: 12345 = 0x3039 is stored with val[0]=0x39 and val[1]=0x30.
uint64_t Low64(const SQL_NUMERIC_STRUCT& n) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | n.val[i];
  return v;
}

// 123.456 at scale 2 keeps 12345 and drops the 6, so it warns. At scale 4 it is padded to 1234560
// with no warning. Length 19 is sizeof(SQL_NUMERIC_STRUCT). Sign 1 means positive and 0 negative.
TEST(TextToNumeric, ScaleCutsOrPadsTheFraction) {
  Out o = Char("123.456", SQL_C_NUMERIC, 64, 2, 6);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(o.code, ERR_FRACTIONAL_TRUNCATION);
  EXPECT_EQ(Low64(NumOf(o)), 12345u);
  EXPECT_EQ(NumOf(o).scale, 2);
  EXPECT_EQ(NumOf(o).precision, 6);
  EXPECT_EQ(NumOf(o).sign, 1);
  EXPECT_EQ(o.length, 19);

  o = Char("123.456", SQL_C_NUMERIC, 64, 4, 7);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(Low64(NumOf(o)), 1234560u);
  // Precision 6 at scale 4 leaves two whole digits.
  o = Char("123.456", SQL_C_NUMERIC, 64, 4, 6);
  EXPECT_EQ(o.code, ERR_NUMERIC_RANGE);

  // With precision 0 the struct reports the digits the value needs: -12.5 at scale 1 is 125, three
  // digits.
  o = Char("  -12.5 ", SQL_C_NUMERIC, 64, 1, 0);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(NumOf(o).sign, 0);
  EXPECT_EQ(Low64(NumOf(o)), 125u);
  EXPECT_EQ(NumOf(o).precision, 3) << "precision 0: the digits the value needs";

  o = Char("+7", SQL_C_NUMERIC);
  EXPECT_EQ(NumOf(o).sign, 1);
  EXPECT_EQ(Low64(NumOf(o)), 7u);

  o = Char("1.5e2", SQL_C_NUMERIC);
  EXPECT_EQ(Low64(NumOf(o)), 150u);
}

TEST(TextToNumeric, RejectsNonDigitsAndTooManyIntegerDigits) {
  // Unlike the floating path, NUMERIC accepts no currency sign and no group separators. Every
  // rejection leaves the target untouched.
  for (const char* text : {"12a", "1.2.3", "", " ", "-", "abc", "1-2", "$5", "1,000"}) {
    const Out o = Char(text, SQL_C_NUMERIC, 64, 2, 10);
    EXPECT_EQ(o.rc, SQL_ERROR) << text;
    EXPECT_EQ(o.code, ERR_ASSIGNMENT) << text;
    EXPECT_EQ(o.buf[0], 0xEE) << text;
  }
  // Precision 4 at scale 0 allows four whole digits: 1234 fits and 12345 does not.
  Out o = Char("12345", SQL_C_NUMERIC, 64, 0, 4);
  EXPECT_EQ(o.code, ERR_NUMERIC_RANGE);
  o = Char("1234", SQL_C_NUMERIC, 64, 0, 4);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
}

// 10^38 - 1 needs the top byte, where 10^38 / 2^120 is about 75, so that byte holds 0x4B.
TEST(TextToNumeric, UsesAll128BitsForItsThirtyEightDigits) {
  Out o = Char("99999999999999999999999999999999999999", SQL_C_NUMERIC);
  ASSERT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(NumOf(o).precision, 38);
  EXPECT_EQ(NumOf(o).val[15], 0x4B);  // 10^38 - 1 reaches the last byte
  // A 39th digit is beyond the structure, though 2^128 - 1 would fit its bits.
  o = Char("340282366920938463463374607431768211455", SQL_C_NUMERIC);
  EXPECT_EQ(o.code, ERR_NUMERIC_RANGE);
  // 2^64 clears the low eight bytes and carries 1 into val[8], showing the value spans the full 16
  // bytes.
  o = Char("18446744073709551616", SQL_C_NUMERIC);  // 2^64
  ASSERT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(Low64(NumOf(o)), 0u);
  EXPECT_EQ(NumOf(o).val[8], 1);
}

// The bound fetch's plain DECIMAL reader builds what the general parse does,
// and reads every canonical form (those before "5.", at scale 2, precision 12).
TEST(TextToNumeric, PlainTextReadsAsTheGeneralParse) {
  // Every text before "5." is a canonical form that the plain reader must accept at scale 2,
  // precision 12. From "5." on, the texts are ones it may decline and leave to the general parse.
  const char* kTexts[] = {"0",
                          "-0",
                          "0.00",
                          "-0.00",
                          "0.05",
                          "-0.05",
                          "12.30",
                          "12.3",
                          "100.05",
                          "007.50",
                          ".5",
                          "-9999999999.99",
                          "1234567890.12",
                          "5.",
                          ".",
                          "-",
                          "",
                          "1.2.3",
                          "+5",
                          "12a",
                          " 1",
                          "0.123",
                          "999999999999999999",
                          "99999999999999999.9",
                          "0.000000000000000001",
                          "9999999999999999999"};
  // Scales and precisions pair by index. Group 0 is the canonical setting the acceptance check
  // uses; the other groups are only compared whenever the plain reader accepts the text.
  const int16_t kScales[] = {2, 0, 1, 4, 18, 2, 3};
  const uint16_t kPrecisions[] = {12, 0, 0, 0, 0, 10, 30};
  bool canonical = true;
  for (const char* text : kTexts) {
    // The && latches: canonical turns false at "5." and stays false for every text after it.
    canonical = canonical && std::strcmp(text, "5.") != 0;
    const auto n = static_cast<int64_t>(std::strlen(text));
    for (size_t g = 0; g < std::size(kScales); ++g) {
      SQL_NUMERIC_STRUCT plain{}, general{};
      int64_t length = -1;
      int32_t pending = 0;
      conv::DecimalDigits d;
      const bool read =
          ConvertPlainNumber(text, n, SQL_C_NUMERIC, &plain, &length, kScales[g], kPrecisions[g]);
      // Acceptance must match canonicity only in group 0. Under the other scales the plain reader
      // may go either way, but anything it does accept must still match.
      EXPECT_TRUE(g != 0 || read == canonical) << text;
      if (!read) continue;
      EXPECT_EQ(length, static_cast<int64_t>(sizeof plain)) << text;
      ASSERT_TRUE(conv::ParseDecimal(text, n, &d)) << text;
      ASSERT_EQ(conv::DigitsToNumeric(d, kScales[g], kPrecisions[g], 0, &general, &pending), 0);
      // The bytes are compared raw. Both structs start zeroed and consist only of byte-sized
      // fields, so any mismatch means a real difference.
      EXPECT_EQ(std::memcmp(&plain, &general, sizeof plain), 0) << text << " at " << g;
    }
  }
}

// Only the 8-4-4-4-12 hex layout is read, in either case, with surrounding blanks allowed. Data4
// takes its bytes in text order. Text one digit short is a length mismatch; a wrong separator or
// non-hex digit is a format error.
TEST(TextToGuid, ReadsTheCanonicalFormOnly) {
  Out o = Char("12345678-9abc-DEF0-0102-030405060708", SQL_C_GUID);
  ASSERT_EQ(o.rc, SQL_SUCCESS);
  const auto g = As<SQLGUID>(o);
  EXPECT_EQ(g.Data1, 0x12345678u);
  EXPECT_EQ(g.Data2, 0x9ABC);
  EXPECT_EQ(g.Data3, 0xDEF0);
  const unsigned char d4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(std::memcmp(g.Data4, d4, 8), 0);
  // 16 is sizeof(SQLGUID).
  EXPECT_EQ(o.length, 16);
  EXPECT_EQ(Char(" 12345678-9abc-DEF0-0102-030405060708  ", SQL_C_GUID).rc, SQL_SUCCESS);
  EXPECT_EQ(Char("12345678-9abc-DEF0-0102-03040506070", SQL_C_GUID).code,
            ERR_STRING_LENGTH_MISMATCH);
  EXPECT_EQ(Char("12345678 9abc-DEF0-0102-030405060708", SQL_C_GUID).code, ERR_ASSIGNMENT);
  EXPECT_EQ(Char("1234567g-9abc-DEF0-0102-030405060708", SQL_C_GUID).code, ERR_ASSIGNMENT);
  // Wide text reads as the 8-bit text does.
  const Out w = Wide(u"12345678-9abc-DEF0-0102-030405060708", SQL_C_GUID);
  EXPECT_EQ(w.rc, SQL_SUCCESS);
  // The wide result is compared byte for byte with the narrow one, not just field by field.
  EXPECT_EQ(std::memcmp(w.buf, o.buf, 16), 0);
  EXPECT_EQ(Wide(u"1234567g-9abc-DEF0-0102-030405060708", SQL_C_GUID).code, ERR_ASSIGNMENT);
}

// Every date and time target is refused as not capable, from narrow and wide text alike. An
// interval type, and 12345 as an unknown type code, are refused as restricted.
TEST(TextToOther, DatesAreNotCapableAndUnknownTypesRestricted) {
  for (int16_t t : {SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP, SQL_C_TYPE_DATE, SQL_C_TYPE_TIME,
                    SQL_C_TYPE_TIMESTAMP}) {
    EXPECT_EQ(Char("2024-01-01", t).code, ERR_NOT_CAPABLE);
    EXPECT_EQ(Wide(u"2024-01-01", t).code, ERR_NOT_CAPABLE);
  }
  EXPECT_EQ(Char("1", SQL_C_INTERVAL_DAY).code, ERR_RESTRICTED_TYPE);
  EXPECT_EQ(Wide(u"1", 12345).code, ERR_RESTRICTED_TYPE);
}

// The value is re-passed from pos on each call, as a driver does for repeated SQLGetData. A 4-byte
// buffer holds 3 characters plus the terminator. Length reports the bytes left (10, 7, 4, 1). rc
// is 1 (SQL_SUCCESS_WITH_INFO) while truncating and 0 (SQL_SUCCESS) on the last piece.
TEST(TextCopy, TenCharactersInFourBytePiecesAsSQLGetDataSeesThem) {
  const std::string value = "abcdefghij";
  std::vector<std::string> pieces;
  std::vector<int64_t> lengths;
  std::vector<SQLRETURN> rcs;
  int64_t pos = 0;
  while (pos < static_cast<int64_t>(value.size())) {
    const Out o = Char(value.substr(static_cast<size_t>(pos)), SQL_C_CHAR, 4);
    pieces.emplace_back(reinterpret_cast<const char*>(o.buf));
    lengths.push_back(o.length);
    rcs.push_back(o.rc);
    // Without a positive consumed count the loop would spin forever on the same position.
    ASSERT_GT(o.consumed, 0);
    pos += o.consumed;
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "ghi", "j"}));
  EXPECT_EQ(lengths, (std::vector<int64_t>{10, 7, 4, 1}));
  EXPECT_EQ(rcs, (std::vector<SQLRETURN>{1, 1, 1, 0}));
}

// Reads the whole value through converter `conv` in pieces of bufLen bytes;
// each piece must stand on its own as whole characters.
template <class Conv>
std::string ReadInPieces(Conv conv, int64_t total, int64_t bufLen, int* calls) {
  std::string out;
  int64_t pos = 0;
  *calls = 0;
  // The 100-call cap ends the loop if the converter keeps returning a small non-zero count without
  // ever finishing.
  while (pos < total && *calls < 100) {
    ++*calls;
    const int64_t used = conv(pos, bufLen, &out);
    // A piece that consumes nothing will never make progress, so reading stops there.
    if (used == 0) break;
    pos += used;
  }
  // The "<stuck>" suffix makes the caller's comparison fail when the whole value was not read.
  return pos == total ? out : out + "<stuck>";
}

// The UTF-8 sequences take 1, 2, 3, 4 and 1 bytes, 11 in all. The same text is 6 UTF-16 units,
// with the emoji taking a surrogate pair.
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
const std::u16string kMixedW = u"a\u00E9\u20AC\U0001F600z";

TEST(TextCopy, Utf8IntoCharNeverSplitsASequence) {
  // A 3-byte buffer leaves 2 bytes for text, but "a" plus é needs 3, so only "a" is copied and
  // consumed is 1. Length still reports all 11 bytes.
  Out o = Char(kMixed, SQL_C_CHAR, 3);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<const char*>(o.buf), "a") << "é needs 2 bytes, 2 are free";
  EXPECT_EQ(o.consumed, 1);
  EXPECT_EQ(o.length, 11);
  // 5 is the smallest buffer that holds the 4-byte emoji plus its terminator; any smaller one
  // would stop at the emoji.
  for (int64_t buf = 5; buf <= 12; ++buf) {
    int calls = 0;
    const std::string got = ReadInPieces(
        [&](int64_t pos, int64_t b, std::string* acc) {
          const Out p = Char(kMixed.substr(static_cast<size_t>(pos)), SQL_C_CHAR, b);
          *acc += reinterpret_cast<const char*>(p.buf);
          return p.consumed;
        },
        static_cast<int64_t>(kMixed.size()), buf, &calls);
    EXPECT_EQ(got, kMixed) << "buffer " << buf;
  }
}

TEST(TextCopy, Utf8IntoWideCountsSourceBytesConsumed) {
  // 8 bytes is 4 units: a, é and € take one unit each, and the emoji's pair will not fit beside
  // the terminator. consumed counts source UTF-8 bytes, while length counts target bytes: 6 units
  // times 2 is 12.
  Out o = Char(kMixed, SQL_C_WCHAR, 8);  // room for 3 units and the terminator
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(o.code, ERR_TRUNCATED);
  EXPECT_EQ(o.length, 12) << "6 UTF-16 units";
  EXPECT_EQ(o.consumed, 6) << "a, é and € are 1 + 2 + 3 bytes";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(o.buf)), u"a\u00E9\u20AC");
  // The emoji needs two units: a buffer with room for one gets nothing.
  o = Char(kMixed.substr(6), SQL_C_WCHAR, 4);
  EXPECT_EQ(o.consumed, 0);
  EXPECT_EQ(As<char16_t>(o), 0);
  // 6 bytes is the smallest buffer that holds the pair plus a terminator; even sizes keep whole
  // units.
  for (int64_t buf = 6; buf <= 16; buf += 2) {
    std::u16string acc;
    int64_t pos = 0;
    int calls = 0;
    while (pos < static_cast<int64_t>(kMixed.size()) && calls++ < 50) {
      const Out p = Char(kMixed.substr(static_cast<size_t>(pos)), SQL_C_WCHAR, buf);
      acc += reinterpret_cast<const char16_t*>(p.buf);
      if (p.consumed == 0) break;
      pos += p.consumed;
    }
    EXPECT_EQ(acc, kMixedW) << "buffer " << buf;
  }
}

TEST(TextCopy, WideIntoCharCountsSourceUnitsConsumed) {
  // Six bytes leave room for five bytes of text. "a" and é take 3; adding € would need 6, so it
  // stops at "aé". consumed counts source bytes, two units.
  Out o = Wide(kMixedW, SQL_C_CHAR, 6);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(o.length, 11) << "UTF-8 bytes of the value";
  EXPECT_STREQ(reinterpret_cast<const char*>(o.buf), "a\xC3\xA9");
  EXPECT_EQ(o.consumed, 4) << "two UTF-16 units, in bytes";
  for (int64_t buf = 5; buf <= 12; ++buf) {
    std::string acc;
    int64_t pos = 0;  // bytes of UTF-16
    int calls = 0;
    // pos counts UTF-16 bytes, so the substring starts at unit pos / 2. The even-consumed check
    // ensures a piece never ends mid-unit.
    while (pos < static_cast<int64_t>(kMixedW.size()) * 2 && calls++ < 50) {
      const Out p = Wide(kMixedW.substr(static_cast<size_t>(pos / 2)), SQL_C_CHAR, buf);
      acc += reinterpret_cast<const char*>(p.buf);
      if (p.consumed == 0) break;
      ASSERT_EQ(p.consumed % 2, 0);
      pos += p.consumed;
    }
    EXPECT_EQ(acc, kMixed) << "buffer " << buf;
  }
  // A lone surrogate becomes U+FFFD, whose UTF-8 is EF BF BD. So the length is 1 + 3 + 1 = 5.
  o = Wide(u"x\xD800y", SQL_C_CHAR);  // a lone surrogate
  EXPECT_STREQ(reinterpret_cast<const char*>(o.buf), "x\xEF\xBF\xBDy");
  EXPECT_EQ(o.length, 5);
}

TEST(TextCopy, WideIntoWideNeverSeparatesASurrogatePair) {
  const std::u16string v = u"ab\U0001F600c";
  // The value is 5 units, 10 bytes. Taking the third unit would split the pair, so only "ab" (4
  // bytes) is copied.
  Out o = Wide(v, SQL_C_WCHAR, 8);  // room for 3 units: a, b, and half the pair
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(o.buf)), u"ab");
  EXPECT_EQ(o.consumed, 4);
  EXPECT_EQ(o.length, 10);
  // From the pair on, the remainder is 3 units, which fits an 8-byte buffer together with the
  // terminator, so the read succeeds.
  o = Wide(v.substr(2), SQL_C_WCHAR, 8);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(o.buf)), u"\U0001F600c");
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(o.consumed, 6);
  // BINARY copies raw bytes with no terminator and no regard to characters, so it consumes the
  // full 3 bytes.
  o = Wide(v, SQL_C_BINARY, 3);
  EXPECT_EQ(o.consumed, 3);
  EXPECT_EQ(o.length, 10);
}

TEST(TextCopy, BufferLengthsAtTheEdges) {
  // A zero-size buffer gets nothing written but still learns the full length, 5.
  Out o = Char("hello", SQL_C_CHAR, 0);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(o.length, 5);
  EXPECT_EQ(o.buf[0], 0xEE) << "nothing written";
  // One byte holds only the terminator, so nothing is consumed.
  o = Char("hello", SQL_C_CHAR, 1);
  EXPECT_EQ(o.buf[0], 0);
  EXPECT_EQ(o.consumed, 0);
  o = Char("hello", SQL_C_CHAR, 6);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(o.consumed, 5);
  // A WCHAR terminator takes 2 bytes, so a 1-byte buffer stays untouched. The length still reports
  // 5 units times 2.
  o = Char("hello", SQL_C_WCHAR, 1);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(o.buf[0], 0xEE) << "no room for a 2-byte terminator";
  EXPECT_EQ(o.length, 10);
  // A negative buffer length is rejected outright.
  o = Char("hello", SQL_C_CHAR, -1);
  EXPECT_EQ(o.rc, SQL_ERROR);
  EXPECT_EQ(o.code, ERR_INVALID_LENGTH);
  // An empty value succeeds with length 0 and a bare terminator.
  o = Char("", SQL_C_CHAR, 4);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(o.length, 0);
  EXPECT_EQ(o.buf[0], 0);
}

TEST(TextCopy, TotalBeyondThisPieceIsTruncationAndNoTotalIsKept) {
  // An agent delivering a value in pieces: 5 bytes here, 20 in all.
  Out o = Char("hello", SQL_C_CHAR, 64, 0, 0, 20);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(o.length, 20);
  EXPECT_EQ(o.consumed, 5);
  // An unknown total does not count as truncation; the call succeeds and passes SQL_NO_TOTAL on as
  // the length.
  o = Char("hello", SQL_C_CHAR, 64, 0, 0, SQL_NO_TOTAL);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(o.length, SQL_NO_TOTAL);
  // UTF-16 length of 20 UTF-8 bytes not seen yet: unknowable.
  o = Char("hello", SQL_C_WCHAR, 64, 0, 0, 20);
  EXPECT_EQ(o.length, SQL_NO_TOTAL);
  EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
  o = Wide(u"hi", SQL_C_WCHAR, 64, SQL_NO_TOTAL);
  EXPECT_EQ(o.length, SQL_NO_TOTAL) << "never scaled";
  // Wide to wide keeps the total as given, since both count bytes of UTF-16.
  o = Wide(u"hi", SQL_C_WCHAR, 64, 40);
  EXPECT_EQ(o.length, 40);
}

TEST(WideToNumber, ParsesLikeTheNarrowForms) {
  Out o = Wide(u" 42 ", SQL_C_LONG);
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  EXPECT_EQ(As<int32_t>(o), 42);
  // 8 is the bytes of the four units consumed, blanks included.
  EXPECT_EQ(o.consumed, 8);
  EXPECT_DOUBLE_EQ(As<double>(Wide(u"12.5", SQL_C_DOUBLE)), 12.5);
  // U+00B2 is a superscript digit; only ASCII digits count.
  EXPECT_EQ(Wide(u"4\u00B2", SQL_C_LONG).code, ERR_ASSIGNMENT);
  EXPECT_EQ(Wide(u"70000", SQL_C_SHORT).code, ERR_NUMERIC_RANGE);
  int64_t v = 0;
  int32_t code = kNone;
  // These helpers take the unit count and the inclusive bounds, write the value and return 0 on a
  // clean read.
  EXPECT_EQ(WCharToNumber(u"-17", 3, -100, 100, &v, &code), 0);
  EXPECT_EQ(v, -17);
  uint64_t u = 0;
  EXPECT_EQ(WCharToNumber64(u"18446744073709551615", 20, 0, UINT64_MAX, &u, &code), 0);
  EXPECT_EQ(u, UINT64_MAX);
  double d = 0;
  // A text that reads as no number returns -1 and sets the format code.
  EXPECT_EQ(WCharToDecimal(u"nab", 3, &d, &code), -1);
  EXPECT_EQ(code, ERR_ASSIGNMENT);
  SQL_NUMERIC_STRUCT n{};
  // 9.99 at scale 1 keeps 99, that is 9.9, and returns 1 rather than the 0 of the clean reads
  // above.
  EXPECT_EQ(WCharToNumeric(u"9.99", 4, &n, 1, 0, &code), 1);
  EXPECT_EQ(Low64(n), 99u);
}

}  // namespace
