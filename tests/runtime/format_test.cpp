// Formats for printing one value: only those that consume exactly one double are usable.
#include <gtest/gtest.h>

#include "runtime/console.h"

namespace kelvora {
namespace {

TEST(IsValueFormat, AcceptsOneDoubleConversionOnly) {
  struct Row {
    const char* format;
    bool usable;
  } rows[] = {
      {"%lg", true},     {"%.17g", true},    {"%12.8lg", true}, {"%-+ #010.3e", true},
      {"x=%f%%", true},  {"%.20lg", true},   {"%a", true},      {"", false},
      {"plain", false},  {"%d", false},      {"%s", false},     {"%n", false},
      {"%lg %lg", false}, {"%*g", false},    {"%", false},      {"%%", false},
      {"%lld", false},   {"%Lg", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsValueFormat(row.format), row.usable) << row.format;
  EXPECT_FALSE(IsValueFormat(nullptr));
}

}  // namespace
}  // namespace kelvora
