#include "editor/utf8text.h"

#include <gtest/gtest.h>

namespace bass::testing {
namespace {

TEST(Utf8Text, IllFormedPartsBecomeOneReplacementCharacterEach) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  const struct {
    const char* what;
    std::string text;
    std::string valid;
  } cases[] = {
      {"well-formed text stays", "Bass \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8 ~", "Bass \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8 ~"},
      {"a stray byte", "a\xff" "b", "a" + r + "b"},
      {"a lone continuation byte", "\x80x", r + "x"},
      {"a sequence cut short, then text", "\xe2\x82x", r + "x"},
      {"a sequence cut short at the end", "ok\xf0\x9f\x8e", "ok" + r},
      {"an overlong form", "\xc0\xaf", r + r},
      {"an overlong three-byte form", "\xe0\x80\xaf", r + r + r},
      {"a surrogate", "\xed\xa0\x80", r + r + r},
      {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
      {"a lead byte followed by a lead byte", "\xc3\xc3\xa9", r + "\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(withValidUtf8(c.text), c.valid) << c.what;
}

}  // namespace
}  // namespace bass::testing
