// File names reach Windows' menus and text calls through this conversion: ill-formed UTF-8 must
// come out as U+FFFD, never as an empty text.
#include "editor/win32/widestring_win.h"

#include <gtest/gtest.h>

namespace bass::testing {
namespace {

TEST(WideString, IllFormedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(toUtf16("Bass \xc3\xa9"), std::wstring(L"Bass \x00e9"));
  EXPECT_EQ(toUtf16("a\xff" "b"), std::wstring(L"a\xfffd" L"b"));
  EXPECT_EQ(toUtf16("B \xe2\x82"), std::wstring(L"B \xfffd"));
}

}  // namespace
}  // namespace bass::testing
