#include "updates/semver.h"

#include <algorithm>

namespace wendle::updates {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

tl::expected<std::uint64_t, std::string> read_number(std::string_view s, const char* what) {
  if (s.empty()) return tl::unexpected("empty string, expected a " + std::string(what) + " version number");
  if (!is_digits(s)) return tl::unexpected("unexpected character in " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0') return tl::unexpected("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  for (char c : s) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return tl::unexpected("value of " + std::string(what) + " version number exceeds u64::MAX");
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

tl::expected<std::vector<std::string>, std::string> read_identifiers(std::string_view s, bool pre) {
  const char* what = pre ? "pre-release identifier" : "build metadata";
  std::vector<std::string> out;
  for (std::string_view part : split_dots(s)) {
    if (part.empty()) return tl::unexpected("empty identifier segment in " + std::string(what));
    if (!std::all_of(part.begin(), part.end(), is_identifier_char)) {
      return tl::unexpected("unexpected character in " + std::string(what));
    }
    if (pre && is_digits(part) && part.size() > 1 && part[0] == '0') {
      return tl::unexpected(std::string("invalid leading zero in pre-release identifier"));
    }
    out.emplace_back(part);
  }
  return out;
}

// Compares digit strings by value, whatever their leading zeros.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool na = is_digits(a), nb = is_digits(b);
  if (na && nb) {
    const auto by_value = compare_numeric(a, b);
    // Equal values written differently ("01" and "1", build metadata only)
    // still need a stable order.
    return by_value != 0 ? by_value : a.compare(b) <=> 0;
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back('.');
    out += p;
  }
  return out;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Appended piece by piece: GCC 12 at -O3 (the Release build) takes
  // "-" + a temporary string for an overlapping copy and stops the build.
  if (!pre.empty()) {
    out += '-';
    out += join(pre);
  }
  if (!build.empty()) {
    out += '+';
    out += join(build);
  }
  return out;
}

tl::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return tl::unexpected(std::string("empty string, expected a semver version"));
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  auto core = split_dots(rest);
  if (core.size() != 3) {
    return tl::unexpected(core.size() < 3 ? std::string("unexpected end of input while parsing version number")
                                          : std::string("unexpected character '.' after patch version number"));
  }
  SemVer v;
  auto major = read_number(core[0], "major");
  if (!major) return tl::unexpected(major.error());
  auto minor = read_number(core[1], "minor");
  if (!minor) return tl::unexpected(minor.error());
  auto patch = read_number(core[2], "patch");
  if (!patch) return tl::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (has_pre) {
    auto pre = read_identifiers(pre_text, true);
    if (!pre) return tl::unexpected(pre.error());
    v.pre = std::move(*pre);
  }
  if (has_build) {
    auto build = read_identifiers(build_text, false);
    if (!build) return tl::unexpected(build.error());
    v.build = std::move(*build);
  }
  return v;
}

std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_lists(a.build, b.build);
}

}  // namespace wendle::updates
