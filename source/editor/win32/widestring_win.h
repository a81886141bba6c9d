// UTF-8 to the UTF-16 that Windows and GDI+ take.
#pragma once

#include <windows.h>

#include <string>

namespace bass {

// Invalid sequences become U+FFFD, as MultiByteToWideChar gives them.
inline std::wstring toUtf16(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

}  // namespace bass
