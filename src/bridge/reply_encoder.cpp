#include "bridge/reply_encoder.h"

#include <bit>
#include <cstring>
#include <utility>

namespace wendle::platform {
namespace {

// Reads just enough JSON to find a list's items and their ids. The text is
// the command table's own output, so this is a scanner, not a validator:
// it gives up (the value then goes whole) on anything it does not expect.
class ListScanner {
 public:
  explicit ListScanner(std::string_view text) : s_(text) {}

  std::optional<std::vector<ListItem>> items() {
    std::vector<ListItem> out;
    space();
    if (!take('[')) return std::nullopt;
    space();
    if (take(']')) return end_of_text() ? std::optional(std::move(out)) : std::nullopt;
    while (true) {
      auto item = object();
      if (!item) return std::nullopt;
      out.push_back(*item);
      space();
      if (take(',')) {
        space();
        continue;
      }
      if (take(']')) break;
      return std::nullopt;
    }
    if (!end_of_text()) return std::nullopt;
    return out;
  }

 private:
  // One object with a string "id" member.
  std::optional<ListItem> object() {
    const std::size_t start = i_;
    if (!take('{')) return std::nullopt;
    std::string_view id;
    space();
    if (take('}')) return std::nullopt;
    while (true) {
      const std::size_t key_start = i_;
      if (!string_token()) return std::nullopt;
      const std::string_view key = s_.substr(key_start, i_ - key_start);
      space();
      if (!take(':')) return std::nullopt;
      space();
      const std::size_t value_start = i_;
      if (key == "\"id\"") {
        if (!id.empty() || !string_token()) return std::nullopt;  // a second id, or not a string
        id = s_.substr(value_start, i_ - value_start);
      } else if (!value()) {
        return std::nullopt;
      }
      space();
      if (take(',')) {
        space();
        continue;
      }
      if (take('}')) break;
      return std::nullopt;
    }
    if (id.empty()) return std::nullopt;
    return ListItem{id, s_.substr(start, i_ - start)};
  }

  // Skips any value. Nested containers are skipped by counting brackets
  // outside strings, which needs no recursion.
  bool value() {
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') return string_token();
    if (c == '{' || c == '[') {
      int depth = 0;
      while (i_ < s_.size()) {
        const char d = s_[i_];
        if (d == '"') {
          if (!string_token()) return false;
          continue;
        }
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') --depth;
        ++i_;
        if (depth == 0) return true;
      }
      return false;
    }
    const std::size_t start = i_;
    while (i_ < s_.size() && std::strchr(",}] \t\r\n", s_[i_]) == nullptr) ++i_;
    return i_ > start;
  }

  // A string token, quotes included.
  bool string_token() {
    if (!take('"')) return false;
    while (i_ < s_.size()) {
      // Most of a memo is plain text: jump to the next quote or backslash.
      const void* quote = std::memchr(s_.data() + i_, '"', s_.size() - i_);
      const std::size_t stop = quote ? static_cast<const char*>(quote) - s_.data() : s_.size();
      const void* backslash = std::memchr(s_.data() + i_, '\\', stop - i_);
      if (!backslash) {
        if (!quote) return false;
        i_ = stop + 1;
        return true;
      }
      i_ = static_cast<std::size_t>(static_cast<const char*>(backslash) - s_.data()) + 2;
    }
    return false;
  }

  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool end_of_text() {
    space();
    return i_ == s_.size();
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

std::string envelope_of(bool ok, std::string_view json_text) {
  std::string out = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"value":)";
  out += json_text.empty() ? std::string_view("null") : json_text;
  out += '}';
  return out;
}

std::string list_envelope(std::uint64_t seq, std::string_view list_text) {
  std::string out = R"({"ok":true,"seq":)";
  out += std::to_string(seq);
  out += R"(,"list":)";
  out += list_text;
  out += '}';
  return out;
}

}  // namespace

std::string value_envelope(const Reply& reply) { return envelope_of(reply.ok, reply.json); }

namespace {

// Positions by id; false when an id comes twice.
bool index_items(const std::vector<ListItem>& items, std::unordered_map<std::string_view, std::size_t>& index) {
  index.clear();
  index.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!index.emplace(items[i].id, i).second) return false;
  }
  return true;
}

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

// Two lanes of different construction over the text's 8-byte words, one in
// the manner of MurmurHash64A and one in that of an xxHash64 round, each
// with the length and a final avalanche: texts that differ by accident
// share both only with a chance of about 2^-128.
ReplyEncoder::Digest ReplyEncoder::digest(std::string_view text) {
  constexpr std::uint64_t kM = 0xc6a4a7935bd1e995ULL;
  constexpr std::uint64_t kP1 = 0x9e3779b185ebca87ULL;
  constexpr std::uint64_t kP2 = 0xc2b2ae3d27d4eb4fULL;
  const std::size_t n = text.size();
  std::uint64_t a = 0x8445d61a4e774912ULL ^ (n * kM);
  std::uint64_t b = 0x27d4eb2f165667c5ULL + n;
  auto mix = [&](std::uint64_t w) {
    std::uint64_t k = w * kM;
    k ^= k >> 47;
    k *= kM;
    a = (a ^ k) * kM;
    b = std::rotl(b + w * kP2, 31) * kP1;
  };
  const char* p = text.data();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) mix(load_word(p + i));
  if (i < n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, n - i);
    mix(w ^ (static_cast<std::uint64_t>(n - i) << 59));
  }
  a ^= a >> 47;
  a *= kM;
  a ^= a >> 47;
  b ^= b >> 33;
  b *= kP2;
  b ^= b >> 29;
  b *= kP1;
  b ^= b >> 32;
  return {a, b};
}

std::optional<std::vector<ListItem>> split_memo_list(std::string_view json_text) {
  auto items = ListScanner(json_text).items();
  std::unordered_map<std::string_view, std::size_t> index;
  if (!items || !index_items(*items, index)) return std::nullopt;
  return items;
}

void ReplyEncoder::keep(std::string_view session, const std::vector<ListItem>& items,
                        const std::vector<Digest>& digests) {
  session_ = std::string(session);
  std::size_t id_bytes = 0;
  for (const ListItem& item : items) id_bytes += item.id.size();
  ids_.clear();
  ids_.reserve(id_bytes);
  items_.clear();
  items_.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    items_.push_back(Kept{ids_.size(), items[i].id.size(), digests[i]});
    ids_ += items[i].id;
  }
  // The id table is rebuilt only when a later change of order needs it.
  index_.clear();
}

std::string_view ReplyEncoder::kept_id(std::size_t i) const {
  return std::string_view(ids_).substr(items_[i].id_at, items_[i].id_size);
}

std::string ReplyEncoder::encode(std::string_view session, Reply reply) {
  std::string notice = std::move(reply.notice);
  std::string out = encode_value(session, std::move(reply));
  if (!notice.empty()) {
    // Every envelope is an object; the notice is one more member of it.
    out.pop_back();
    out += R"(,"notice":)";
    out += nlohmann::json(notice).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '}';
  }
  return out;
}

std::string ReplyEncoder::encode_value(std::string_view session, Reply reply) {
  if (!reply.ok) return envelope_of(false, reply.json);
  if (session.empty()) return envelope_of(true, reply.json);
  auto items = ListScanner(reply.json).items();
  if (!items) return envelope_of(true, reply.json);

  const bool has_base = session == session_ && !session_.empty();
  // Most commands keep every id in its place; then the ids need no table
  // (the base had none twice, so neither has this list).
  bool order_changed = !has_base || items->size() != items_.size();
  for (std::size_t i = 0; !order_changed && i < items->size(); ++i) order_changed = (*items)[i].id != kept_id(i);
  if (order_changed) {
    std::unordered_map<std::string_view, std::size_t> index;
    if (!index_items(*items, index)) return envelope_of(true, reply.json);
    if (has_base && index_.empty()) {
      index_.reserve(items_.size());
      for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(kept_id(i), i);
    }
  }

  std::vector<Digest> digests(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) digests[i] = digest((*items)[i].text);

  const std::uint64_t seq = ++seq_;
  std::string out;
  if (has_base) {
    // What the change costs on the wire, next to the whole list.
    std::vector<const ListItem*> changed;
    std::size_t changed_bytes = 0;
    std::size_t order_bytes = 0;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const ListItem& item = (*items)[i];
      order_bytes += item.id.size() + 1;
      const Kept* before = nullptr;
      if (!order_changed) {
        before = &items_[i];
      } else if (auto found = index_.find(item.id); found != index_.end()) {
        before = &items_[found->second];
      }
      if (!before || before->text != digests[i]) {
        changed.push_back(&item);
        changed_bytes += item.text.size() + 1;
      }
    }
    const std::size_t delta_bytes = changed_bytes + (order_changed ? order_bytes : 0);
    if (delta_bytes < reply.json.size()) {
      out = R"({"ok":true,"seq":)" + std::to_string(seq) + R"(,"base":)" + std::to_string(seq - 1) +
            R"(,"changed":[)";
      out.reserve(out.size() + delta_bytes + 32);
      for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i) out += ',';
        out += changed[i]->text;
      }
      out += ']';
      if (order_changed) {
        out += R"(,"order":[)";
        for (std::size_t i = 0; i < items->size(); ++i) {
          if (i) out += ',';
          out += (*items)[i].id;
        }
        out += ']';
      }
      out += '}';
    }
  }
  if (out.empty()) out = list_envelope(seq, reply.json);
  keep(session, *items, digests);
  return out;
}

std::string ReplyEncoder::resend(std::string_view session, const Reply& current) {
  if (session.empty() || session != session_ || !current.ok) return envelope_of(true, "null");
  auto items = split_memo_list(current.json);
  if (!items) return envelope_of(true, "null");
  std::vector<Digest> digests(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) digests[i] = digest((*items)[i].text);
  const std::uint64_t seq = ++seq_;
  keep(session, *items, digests);
  return list_envelope(seq, current.json);
}

}  // namespace wendle::platform
