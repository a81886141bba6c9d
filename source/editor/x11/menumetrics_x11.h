// The sizes of the self-drawn popup menus, in logical pixels (multiplied by the content scale).
#pragma once

namespace bass::menumetrics {

constexpr int kPadding = 4;         // above the first item and below the last
constexpr int kItemHeight = 24;
constexpr int kSeparatorHeight = 9;
constexpr int kCheckWidth = 24;     // left of the text: the check mark
constexpr int kArrowWidth = 24;     // right of the text: a submenu's arrow
constexpr int kMinimumWidth = 120;
constexpr float kTextSize = 13.0f;
// A list taller than its monitor scrolls: an arrow area at each end, which scrolls while the
// pointer rests on it, one item per tick at first and faster the longer it rests there.
constexpr int kScrollArrowHeight = 18;
constexpr int kScrollTickMs = 50;
constexpr int kScrollSpeedUpTicks = 10;  // one more item per tick after each this many ticks
constexpr int kWheelItems = 3;           // items per wheel notch
// A menu that sees no input for this long closes as dismissed, so nothing waits forever.
constexpr int kIdleTimeoutMs = 30000;

}  // namespace bass::menumetrics
