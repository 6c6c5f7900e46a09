/*
 * Checks ParseDecimal against a table of texts: an accepted text yields its significant digits, a
 * power of ten and a sign, so " -001.250 " gives digits 1250 with exponent -3 (1.25), negative,
 * while a rejected text need only return false.
 */
#include "util/decimal_digits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ParseDecimal, ReadsDigitsAndPowerOfTen) {
  const struct {
    const char* text;
    bool ok;
    const char* digits;
    int64_t exponent;
    bool negative;
  } rows[] = {
      {" -001.250 ", true, "1250", -3, true},
      {"+.5", true, "5", -1, false},
      {"5.", true, "5", 0, false},
      {"000", true, "0", 0, false},
      {"12e+3", true, "12", 3, false},
      {"1.5E-2", true, "15", -3, false},
      {"1e9999999", true, "1", 999999, false},
      {".", false, "", 0, false},
      {"1e", false, "", 0, false},
      {"1e+", false, "", 0, false},
      {"1.2.3", false, "", 0, false},
      {"- 1", false, "", 0, false},
      {"", false, "", 0, false},
      {"1 2", false, "", 0, false},
  };
  for (const auto& r : rows) {
    DecimalDigits d;
    // A wrong ok stops this row at once, and digits, exponent and sign are compared only for
    // accepted texts.
    ASSERT_EQ(ParseDecimal(r.text, static_cast<int64_t>(std::strlen(r.text)), &d), r.ok) << r.text;
    if (!r.ok) continue;
    EXPECT_EQ(d.digits, r.digits) << r.text;
    EXPECT_EQ(d.exponent, r.exponent) << r.text;
    EXPECT_EQ(d.negative, r.negative) << r.text;
  }
}

}  // namespace
