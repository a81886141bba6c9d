#include "editor/utf8text.h"

namespace bass {

namespace {

constexpr const char* kReplacementCharacter = "\xef\xbf\xbd";  // U+FFFD

// The length of the well-formed sequence at text[i], or 0 when none starts there; ill is then
// how many bytes make up the ill-formed part (the lead byte and the continuation bytes that
// were still possible).
size_t sequenceAt(const std::string& text, size_t i, size_t& ill) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  ill = 1;
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;   // the second byte's range; later ones are always 80-BF
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char next = byte(i + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return 0;
    ill = k + 1;
  }
  return length;
}

}  // namespace

std::string withValidUtf8(const std::string& text) {
  std::string valid;
  valid.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t ill = 1;
    const size_t length = sequenceAt(text, i, ill);
    if (length > 0) {
      valid.append(text, i, length);
      i += length;
    } else {
      valid += kReplacementCharacter;
      i += ill;
    }
  }
  return valid;
}

}  // namespace bass
