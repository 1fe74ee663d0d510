// The storage-file decoder: any bytes must give a list or an error, and a
// list must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "wendle/memo.h"
#include "wendle/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto memos = wendle::decode_memo_array(text);
  if (!memos) return 0;
  // The hand-written reader must never accept what a general JSON reader
  // finds malformed (the file is valid UTF-8 by the time it is decoded). A
  // number too large for a double is well-formed JSON: ignored members may
  // hold one, so that refusal is not a disagreement.
  if (wendle::is_valid_utf8(text)) {
    try {
      (void)nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error&) {
      std::abort();
    } catch (const nlohmann::json::out_of_range&) {
    }
  }
  for (const std::string& form : {wendle::encode_memos_pretty(*memos), wendle::encode_memos_compact(*memos)}) {
    auto again = wendle::decode_memo_array(form);
    if (!again || *again != *memos) std::abort();
  }
  wendle::MemoList ordered = *memos;
  wendle::order_memos(ordered);
  for (const auto& m : ordered) {
    (void)wendle::trim_unicode(m.title);
    (void)wendle::utf8_prefix(m.content, 28);
  }
  return 0;
}
