/*
 * Splits a decimal numeral (optional sign, fraction and exponent, surrounded by blanks) into its
 * significant digits, its sign and a power-of-ten exponent, and rejects any other text.
 */
#include "util/decimal_digits.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseDecimal(const char* text, int64_t length, DecimalDigits* out) {
  int64_t i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  out->negative = false;
  // negative is written before the rest is checked, so it may change even when the parse fails.
  if (i < length && (text[i] == '+' || text[i] == '-')) out->negative = text[i++] == '-';
  std::string digits;
  int64_t fraction = 0;
  int64_t seen = 0;
  while (i < length && IsDigit(text[i])) {
    digits.push_back(text[i++]);
    ++seen;
  }
  if (i < length && text[i] == '.') {
    ++i;
    while (i < length && IsDigit(text[i])) {
      digits.push_back(text[i++]);
      ++fraction;
      ++seen;
    }
  }
  // At least one digit is needed before or after the point: "." and "-" fail, while "5." and ".5"
  // pass.
  if (seen == 0) return false;
  int64_t exponent = 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
    if (i >= length || !IsDigit(text[i])) return false;
    while (i < length && IsDigit(text[i])) {
      // Far beyond any representable value; kept from overflowing.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (negExp) exponent = -exponent;
  }
  while (i < length && IsBlank(text[i])) ++i;
  if (i != length) return false;
  // Leading zeros carry nothing.
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  out->digits = digits.substr(lead);
  // Example: " -012.50e2" collects "01250" with fraction 2 and exponent 2, giving digits "1250"
  // and exponent 0; "0.00" keeps a single "0" with exponent -2.
  out->exponent = exponent - fraction;
  return true;
}
