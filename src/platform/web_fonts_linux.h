// The web process's font lookups for families the board asks for first.
#pragma once

#include <fontconfig/fontconfig.h>

#include <span>
#include <string>
#include <string_view>

namespace wendle::platform {

// The stylesheet's families ahead of the generic one, in its order.
inline constexpr std::string_view kBoardFontFamilies[] = {"Pretendard", "Apple SD Gothic Neo", "Noto Sans KR"};

// A fontconfig file that loads `include_file` and then, for each family of
// `families` that `config` resolves to no font of its own, keeps a lookup of
// that family to its own name; empty when no family needs that.
std::string short_family_lookups_config(FcConfig* config, std::span<const std::string_view> families,
                                        const std::string& include_file);

// Writes that file for the board's families into the user's runtime (or
// cache) folder and points FONTCONFIG_FILE at it, for the web process that
// starts later. Returns whether it did; nothing is changed otherwise.
bool shorten_missing_family_lookups();

}  // namespace wendle::platform
