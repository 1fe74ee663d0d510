// The shell operations a window offers its page, by full name. The window
// (wx_main_frame.cpp) implements exactly these; the permission table decides which
// of them a window's page may call.
#pragma once

#include <span>
#include <string_view>

namespace wendle::platform::ops {

// Application information.
inline constexpr std::string_view kAppName = "shell.app.name";
inline constexpr std::string_view kAppVersion = "shell.app.version";
inline constexpr std::string_view kAppIdentifier = "shell.app.identifier";
// The calling window ({"label"} names it; absent means the caller's own):
// its handle, read-only queries, and the changes the page may make.
inline constexpr std::string_view kWindowCurrent = "shell.window.current";
inline constexpr std::string_view kWindowTitle = "shell.window.title";
inline constexpr std::string_view kWindowInnerSize = "shell.window.inner_size";
inline constexpr std::string_view kWindowOuterSize = "shell.window.outer_size";
inline constexpr std::string_view kWindowInnerPosition = "shell.window.inner_position";
inline constexpr std::string_view kWindowOuterPosition = "shell.window.outer_position";
inline constexpr std::string_view kWindowScaleFactor = "shell.window.scale_factor";
inline constexpr std::string_view kWindowIsFocused = "shell.window.is_focused";
inline constexpr std::string_view kWindowIsMaximized = "shell.window.is_maximized";
inline constexpr std::string_view kWindowIsMinimized = "shell.window.is_minimized";
inline constexpr std::string_view kWindowIsFullscreen = "shell.window.is_fullscreen";
inline constexpr std::string_view kWindowIsResizable = "shell.window.is_resizable";
inline constexpr std::string_view kWindowIsVisible = "shell.window.is_visible";
inline constexpr std::string_view kWindowToggleMaximize = "shell.window.toggle_maximize";
// {"width", "height"} in physical pixels; resolves with null.
inline constexpr std::string_view kWindowSetInnerSize = "shell.window.set_inner_size";
// Starts (and stops) the window-resized events for the current document.
inline constexpr std::string_view kWindowListenResize = "shell.window.listen_resize";
inline constexpr std::string_view kWindowUnlistenResize = "shell.window.unlisten_resize";

// {"on": true | false}: whether the page's focus is now on a card, where a
// character key is not typed but sends the focus to the search field with
// it. Where the system's web view turns its input method on only in text
// fields, the window then holds each character key, sends the page the
// event "key-ahead" ({"key": the character}) so that the page can move the
// focus first, and hands the key on once the page has taken the event: the
// input method sees a Korean word from its first key. Resolves with null.
inline constexpr std::string_view kWindowRouteTyping = "shell.window.route_typing";

// The event a window sends after its inner size changed; payload
// {"width": w, "height": h} in physical pixels.
inline constexpr std::string_view kResizedEvent = "window-resized";

inline constexpr std::string_view kAll[] = {
    kAppName,           kAppVersion,          kAppIdentifier,        kWindowCurrent,        kWindowTitle,
    kWindowInnerSize,   kWindowOuterSize,     kWindowInnerPosition,  kWindowOuterPosition,  kWindowScaleFactor,
    kWindowIsFocused,   kWindowIsMaximized,   kWindowIsMinimized,    kWindowIsFullscreen,   kWindowIsResizable,
    kWindowIsVisible,   kWindowToggleMaximize, kWindowSetInnerSize,  kWindowListenResize,   kWindowUnlistenResize,
    kWindowRouteTyping,
};

// What the window sends the page before it hands on a held character key.
inline constexpr std::string_view kKeyAheadEvent = "key-ahead";

}  // namespace wendle::platform::ops

#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace wendle::platform {

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

// The {width, height} argument of shell.window.set_inner_size: two numbers that
// round to whole pixels from 1 to 32767 (the largest window X11 allows).
tl::expected<PhysicalSize, std::string> read_physical_size(const nlohmann::json& args);

// The {"on"} argument of shell.window.route_typing: true or false.
tl::expected<bool, std::string> read_route_typing(const nlohmann::json& args);

}  // namespace wendle::platform
