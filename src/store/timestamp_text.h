// Timestamp text without a heap allocation, for the encoder's inner loop.
#pragma once

#include <cstddef>

#include "wendle/app.h"

namespace wendle {

// The longest text format_timestamp gives: "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ".
inline constexpr std::size_t kMaxTimestampText = 30;

// Writes format_timestamp(t) to `out` (at least kMaxTimestampText bytes) and
// returns its length. The text is digits and "-:.TZ" only: JSON needs no
// escape in it.
std::size_t format_timestamp_to(Timestamp t, char* out);

}  // namespace wendle
