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
// A menu that sees no input for this long closes as dismissed, so nothing waits forever.
constexpr int kIdleTimeoutMs = 30000;

}  // namespace bass::menumetrics
