// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on the D-Bus session
// bus), which GNOME, KDE and sandboxed desktops provide. libdbus is loaded at run time, so a
// system without it simply has no portal dialog.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "editor/platform.h"

namespace bass {

// How long the portal may take to accept the request (starting it on first use included); the
// dialog itself may then stay open for as long as the user needs.
constexpr int kPortalReplyMs = 5000;

// Shows the portal's save or open dialog that the request describes. parentWindow is the portal's handle of the owning window
// ("x11:<hex id>") or empty. While waiting, idle is called whenever wakeFd is readable and at
// least every 50 ms. False when the portal could not be used: no session bus, no libdbus, no
// portal, an error, no acceptance within replyTimeoutMs, or a dialog that ended in failure;
// the caller then tries another dialog. True with the user's answer in result otherwise.
bool portalFileDialog(const FileDialogRequest& request, const std::string& parentWindow, int wakeFd, const std::function<void()>& idle,
                      int replyTimeoutMs, FileDialogResult& result);

// The local path a file URI names ("file:///a%20b" or "file://localhost/a%20b" give "/a b");
// false for any other URI, a malformed escape or an escaped NUL.
bool fileUriPath(const std::string& uri, std::string& path);

}  // namespace bass
