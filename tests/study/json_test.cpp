// The one way the program writes JSON values: the bytes are the contract, since scripts read
// them and files of earlier runs are compared with later ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "study/json.h"

namespace kelvora::study {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndPassesTheRest) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"plain text", R"("plain text")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\data\\s1.csv", R"("C:\\data\\s1.csv")"},
      {"a/b", R"("a/b")"},  // the solidus may stay as it is
      {"two\nlines\r\n\tindented", R"("two\nlines\r\n\tindented")"},
      {std::string("nul\0here", 8), R"("nul\u0000here")"},
      {"\x01\x08\x0c\x1b\x1f", R"("\u0001\u0008\u000c\u001b\u001f")"},
      {" \x7f", "\" \x7f\""},  // DEL is no control character to JSON
      // UTF-8 passes through byte for byte: e acute, an arrow, an emoji.
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

TEST(JsonNumber, SeventeenDigitsThatReadBackAndNamesForWhatJsonCannotHold) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(JsonNumber(0.1), "0.10000000000000001");
  EXPECT_EQ(JsonNumber(-2.5), "-2.5");
  EXPECT_EQ(JsonNumber(1e21), "1e+21");
  EXPECT_EQ(JsonNumber(-0.0), "-0");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::quiet_NaN()), R"("NaN")");
  EXPECT_EQ(JsonNumber(inf), R"("Inf")");
  EXPECT_EQ(JsonNumber(-inf), R"("-Inf")");
  for (const double v : {0.1, 1.0 / 3.0, -1.2345678901234567e-308, 5e-324,
                         std::numeric_limits<double>::max()}) {
    const std::string text = JsonNumber(v);
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
}

}  // namespace
}  // namespace kelvora::study
