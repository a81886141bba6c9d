// Text that may come from outside (file names) made safe for drawing and menus.
#pragma once

#include <string>

namespace bass {

// text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD
// (one for each maximal ill-formed part, as Unicode recommends). Drawing libraries refuse or
// garble ill-formed text, and cairo's refusal sticks to the context that measured it.
std::string withValidUtf8(const std::string& text);

}  // namespace bass
