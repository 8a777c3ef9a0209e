// ValueFormat prints what snprintf prints, character for character; snprintf is the oracle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/value_format.h"

namespace kelvora {
namespace {

std::string Printf(const char* format, double v) {
  const int length = std::snprintf(nullptr, 0, format, v);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, v);
  text.resize(static_cast<size_t>(length));
  return text;
}

double FromBits(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Doubles that find faults in digit generation and rounding: random bit patterns, subnormals,
// the extremes, powers of ten and their neighbours, exact ties at many digit positions,
// integers, and the values that are not numbers; each also negated.
std::vector<double> Values(size_t randomCount, int powerStep) {
  std::vector<double> v = {0.0,
                           DBL_MIN,
                           DBL_MAX,
                           DBL_TRUE_MIN,
                           std::nextafter(DBL_MIN, 0.0),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           0.1,
                           1.0 / 3,
                           2.0 / 3,
                           9.5,
                           99.5,
                           999999.5,
                           9.9999995,
                           0.00009999995,
                           123456789012345678.0,
                           20261223,
                           9999.99,
                           999999.5,
                           0.99999};
  std::mt19937_64 bits(20261223);
  for (size_t i = 0; i < randomCount; i++) {
    v.push_back(FromBits(bits()));
    v.push_back(FromBits(bits() >> 12));  // a subnormal
    // Doubles of a size results have, with random mantissas.
    v.push_back(std::ldexp(static_cast<double>(bits() >> 11), -53 + static_cast<int>(i % 40) - 20));
  }
  for (int e = -323; e <= 308; e++) {
    if (e % powerStep != 0 && (e < -6 || e > 24)) continue;  // the ones the precisions reach
    const double p = std::pow(10.0, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
  }
  // Ties: odd multiples of 5 times a power of ten are halfway between two shorter decimals,
  // and n / 2^k is a tie at its last binary digit.
  for (int e = -12; e <= 20; e++)
    for (double m : {5.0, 15.0, 25.0, 125.0, 12345.0, 999995.0})
      v.push_back(m * std::pow(10.0, e));
  for (int k = 1; k <= 30; k += 3)
    for (double n : {1.0, 3.0, 5.0, 7.0, 1001.0, 123457.0}) v.push_back(std::ldexp(n, -k));
  for (uint64_t n : {1ull, 9ull, 10ull, 100000ull, 999999ull, 1000000ull, 9007199254740993ull})
    v.push_back(static_cast<double>(n));
  const size_t count = v.size();
  for (size_t i = 0; i < count; i++) v.push_back(-v[i]);
  return v;
}

void ExpectSameAsPrintf(const std::string& format, const std::vector<double>& values) {
  ASSERT_TRUE(IsValueFormat(format.c_str())) << format;
  const ValueFormat print(format.c_str());
  size_t faults = 0;
  for (double v : values) {
    const std::string expected = Printf(format.c_str(), v);
    const std::string printed = print(v);
    if (printed == expected) continue;
    ADD_FAILURE() << format << " of " << Printf("%a", v) << ": \"" << printed << "\", printf \""
                  << expected << "\"";
    if (++faults == 5) return;
  }
}

// The formats results are written with, on many values.
TEST(ValueFormat, CommonFormatsOnManyValues) {
  const std::vector<double> values = Values(6000, 1);
  for (const char* format : {"%lg", "%.17g", "%.20lg", "%g", "%.15g", "%.10g", "%e", "%.3e",
                             "%f", "%.2f", "%12.6g", "%.0f", "%.0e", "%.1g", "%#g", "%#.4g",
                             "%#.17g", "%#.1g", "%#.0e", "%#.0f"})
    ExpectSameAsPrintf(format, values);
}

// Every conversion with every combination of flags, widths and precisions, including none
// and an empty one, on a sample of the values.
TEST(ValueFormat, EveryFlagWidthAndPrecision) {
  std::vector<double> values;
  const std::vector<double> all = Values(20, 9);
  for (size_t i = 0; i < all.size(); i += 7) values.push_back(all[i]);
  const char* flags[] = {"-", "+", " ", "#", "0"};
  for (const char* conversion : {"e", "E", "f", "F", "g", "G", "lg", "a", "A"})
    for (unsigned set = 0; set < 32; set++)
      for (const char* width : {"", "1", "12"})
        for (const char* precision : {"", ".", ".0", ".1", ".4", ".17", ".30"}) {
          std::string format = "%";
          for (unsigned f = 0; f < 5; f++)
            if (set & (1u << f)) format += flags[f];
          format += std::string(width) + precision + conversion;
          if (format.size() > 12) continue;
          ExpectSameAsPrintf(format, values);
        }
}

// Literal text around the conversion, "%%", and widths and precisions so large that the text
// of one number runs to hundreds of characters.
TEST(ValueFormat, LiteralTextAndLongNumbers) {
  const std::vector<double> values = Values(20, 3);
  for (const char* format : {"x=%g;", "%%%.3f%%", "[%-8.2e]", "%lg%%", "%.100f", "%.101f",
                             "%300.4g", "%-101g", "%0150.9e", "%.99e"})
    ExpectSameAsPrintf(format, values);
}

TEST(ValueFormat, FormatsThatPrintNoSingleDoubleAreTheDefault) {
  const ValueFormat fallback("%d"), none(nullptr), plain("%lg");
  for (double v : {0.5, -1e300, 3.0}) {
    EXPECT_EQ(fallback(v), plain(v));
    EXPECT_EQ(none(v), plain(v));
  }
  std::string text = "a";
  plain.Append(2.5, text);
  EXPECT_EQ(text, "a2.5");
}

}  // namespace
}  // namespace kelvora
