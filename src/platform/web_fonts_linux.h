// The web process's font lookups for families the board asks for first.
#pragma once

#include <fontconfig/fontconfig.h>

#include <span>
#include <string>
#include <string_view>

namespace wendle::platform {

// The stylesheet's families ahead of the generic one, in its order.
inline constexpr std::string_view kBoardFontFamilies[] = {"Pretendard", "Apple SD Gothic Neo", "Noto Sans KR"};
// Its generic family, and the weights it uses, as fontconfig weights (400, 700).
inline constexpr std::string_view kBoardGenericFamily = "sans-serif";
inline constexpr int kBoardFontWeights[] = {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD};

// The program name the web process's lookups carry; the configuration may
// test it.
inline constexpr std::string_view kWebProcessName = "WebKitWebProcess";

// A fontconfig file that loads `include_file` and then, for each family of
// `families` that `config` resolves to no font of its own, keeps a lookup of
// that family to its own name; and for a lookup of `generic` alone at one of
// `weights` (upright, normal width), keeps its substituted family list only
// up to the first name of the font it finds, where that finds the same font
// and the engine takes it alike. Empty when no lookup needs a rule.
std::string short_family_lookups_config(FcConfig* config, std::span<const std::string_view> families,
                                        const std::string& include_file, std::string_view generic = {},
                                        std::span<const int> weights = {});

// Writes that file for the board's families into the user's runtime (or
// cache) folder and points FONTCONFIG_FILE at it, for the web process that
// starts later. Returns whether it did; nothing is changed otherwise.
bool shorten_missing_family_lookups();

}  // namespace wendle::platform
