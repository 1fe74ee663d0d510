// UTF-8 helpers: white space per the Unicode White_Space property (so the
// ideographic space U+3000 that Korean input methods produce counts), and
// cuts by Unicode scalar value rather than by byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "wendle/memo.h"

namespace wendle {
namespace {

// Decodes one scalar value at `i`; returns its length in bytes, 0 if invalid.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Fast path for ASCII runs, the bulk of most files.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string trim_unicode(std::string_view text) {
  // Find the first and one-past-last non-space scalar values.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) n = 1, cp = 0xFFFD;  // invalid bytes count as content
    if (!is_unicode_space(cp)) {
      if (begin == text.size()) begin = i;
      end = i + n;
    }
    i += n;
  }
  if (begin == text.size()) return {};
  return std::string(text.substr(begin, end - begin));
}

std::string utf8_prefix(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < max_chars && i < text.size(); ++count) {
    char32_t cp;
    const std::size_t n = decode_utf8(text, i, cp);
    i += n == 0 ? 1 : n;
  }
  return std::string(text.substr(0, i));
}

}  // namespace wendle
