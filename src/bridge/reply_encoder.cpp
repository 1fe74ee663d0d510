#include "bridge/reply_encoder.h"

#include <unordered_map>
#include <utility>

namespace wendle::platform {

// A memo command's list, shared with the store.
class ReplyEncoder::MemoItems {
 public:
  explicit MemoItems(SharedMemoList list) : list_(std::move(list)) {}

  std::size_t size() const { return list_.size(); }
  std::string_view id(std::size_t i) const { return list_[i].id; }
  bool same(std::size_t i, const MemoItems& before, std::size_t j) const { return list_[i] == before.list_[j]; }
  // The array of the items `which` picks (all when null), after `text`.
  std::string write(std::string text, const std::vector<std::size_t>* which, std::vector<std::uint32_t>* sizes) const {
    return append_memos_compact(std::move(text), list_, which, sizes);
  }

 private:
  SharedMemoList list_;
};

// A list that came as text alone: read with the JSON reader and compared
// as JSON values. Costly next to a memo list, and not on any memo
// command's road.
class ReplyEncoder::JsonItems {
 public:
  using Json = nlohmann::ordered_json;

  // The items of `text`, or nullptr when it is not a memo list.
  static std::shared_ptr<const JsonItems> read(std::string_view text) {
    auto items = std::make_shared<JsonItems>();
    items->text_ = std::string(text);
    items->list_ = Json::parse(text, nullptr, false);
    if (!items->list_.is_array()) return nullptr;
    for (const Json& item : items->list_) {
      auto id = item.is_object() ? item.find("id") : item.end();
      if (!item.is_object() || id == item.end() || !id->is_string()) return nullptr;
      items->ids_.emplace_back(id->get_ref<const std::string&>());
    }
    return items;
  }

  std::size_t size() const { return ids_.size(); }
  std::string_view id(std::size_t i) const { return ids_[i]; }
  bool same(std::size_t i, const JsonItems& before, std::size_t j) const { return list_[i] == before.list_[j]; }
  std::string write(std::string text, const std::vector<std::size_t>* which, std::vector<std::uint32_t>* sizes) const {
    const std::size_t count = which ? which->size() : size();
    if (sizes) sizes->resize(count);
    if (!which) {
      // The whole list goes as it came.
      for (std::size_t k = 0; sizes && k < count; ++k) (*sizes)[k] = static_cast<std::uint32_t>(dump(list_[k]).size());
      text += text_;
      return text;
    }
    text += '[';
    for (std::size_t k = 0; k < count; ++k) {
      if (k) text += ',';
      const std::size_t start = text.size();
      text += dump(list_[(*which)[k]]);
      if (sizes) (*sizes)[k] = static_cast<std::uint32_t>(text.size() - start);
    }
    text += ']';
    return text;
  }

 private:
  static std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

  std::string text_;
  Json list_;
  std::vector<std::string_view> ids_;  // into list_
};

namespace {

constexpr std::string_view kResolved = R"({"ok":true,"value":)";
constexpr std::string_view kRejected = R"({"ok":false,"value":)";

std::string value_of(bool ok, const Reply& reply) {
  std::string out(ok ? kResolved : kRejected);
  if (reply.json.empty() && reply.list) {
    out = append_memos_compact(std::move(out), *reply.list, nullptr, nullptr);
  } else {
    out += reply.json.empty() ? std::string_view("null") : std::string_view(reply.json);
  }
  out += '}';
  return out;
}

std::string null_value() { return std::string(kResolved) + "null}"; }

// The length of the whole list's text: the objects, their commas and the
// brackets.
std::size_t whole_bytes(const std::vector<std::uint32_t>& sizes) {
  std::size_t bytes = 2;
  for (std::uint32_t size : sizes) bytes += size + 1;
  return sizes.empty() ? bytes : bytes - 1;
}

}  // namespace

std::string value_envelope(const Reply& reply) { return value_of(reply.ok, reply); }

std::string ReplyEncoder::encode(std::string_view session, Reply reply) {
  replaced_.reset();
  std::string out = encode_value(session, reply);
  if (!reply.notice.empty()) {
    // Every envelope is an object; the notice is one more member of it.
    out.pop_back();
    out += R"(,"notice":)";
    out += nlohmann::json(reply.notice).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '}';
  }
  return out;
}

std::string ReplyEncoder::encode_value(std::string_view session, const Reply& reply) {
  if (!reply.ok || session.empty()) return value_of(reply.ok, reply);
  if (reply.json.empty() && reply.list) {
    return encode_list(session, std::make_shared<const MemoItems>(*reply.list), reply);
  }
  auto items = JsonItems::read(reply.json);
  if (!items) return value_of(true, reply);
  return encode_list(session, std::move(items), reply);
}

template <typename Items>
std::string ReplyEncoder::encode_list(std::string_view session, std::shared_ptr<const Items> list,
                                      const Reply& reply) {
  const Items& now = *list;
  const std::size_t n = now.size();
  const Items* before = nullptr;
  if (session == session_ && !session_.empty()) {
    if (auto* kept = std::get_if<std::shared_ptr<const Items>>(&sent_)) before = kept->get();
  }
  // Most commands keep every id in its place; then the ids need no table
  // (the base had none twice, so neither has this list).
  bool order_changed = !before || n != before->size();
  for (std::size_t i = 0; !order_changed && i < n; ++i) order_changed = now.id(i) != before->id(i);

  constexpr std::size_t kNew = static_cast<std::size_t>(-1);
  std::vector<std::size_t> base_of;  // position in `before`, by position in `now`
  if (order_changed) {
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!index.emplace(now.id(i), i).second) return value_of(true, reply);  // an id twice: not a memo list
    }
    base_of.assign(n, kNew);
    if (before) {
      for (std::size_t j = 0; j < before->size(); ++j) {
        if (auto found = index.find(before->id(j)); found != index.end()) base_of[found->second] = j;
      }
    }
  }

  const std::uint64_t seq = ++seq_;
  if (!before) return send_whole(session, std::move(list));

  std::vector<std::uint32_t> sizes(n);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = order_changed ? base_of[i] : i;
    if (j == kNew || !now.same(i, *before, j)) {
      changed.push_back(i);
    } else {
      sizes[i] = sizes_[j];
    }
  }
  // Every memo changed and the ids moved too: the change holds the whole
  // list and the order besides, so it is larger. Not worth writing.
  if (n > 0 && changed.size() == n && order_changed) return send_whole(session, std::move(list));

  std::string out = R"({"ok":true,"seq":)" + std::to_string(seq) + R"(,"base":)" + std::to_string(seq - 1) +
                    R"(,"changed":)";
  std::vector<std::uint32_t> changed_sizes;
  out = now.write(std::move(out), &changed, &changed_sizes);
  // What the change costs on the wire next to the whole list: each changed
  // object and its comma, and each id of the order and its comma.
  std::size_t delta_bytes = 0;
  for (std::size_t k = 0; k < changed.size(); ++k) {
    sizes[changed[k]] = changed_sizes[k];
    delta_bytes += changed_sizes[k] + 1;
  }
  if (order_changed) {
    out += R"(,"order":[)";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      const std::size_t start = out.size();
      append_json_string(out, now.id(i));
      delta_bytes += out.size() - start + 1;
    }
    out += ']';
  }
  if (delta_bytes >= whole_bytes(sizes)) return send_whole(session, std::move(list));
  out += '}';
  keep(session, std::move(list), std::move(sizes));
  return out;
}

template <typename Items>
std::string ReplyEncoder::send_whole(std::string_view session, std::shared_ptr<const Items> list) {
  std::vector<std::uint32_t> sizes;
  std::string out = list->write(R"({"ok":true,"seq":)" + std::to_string(seq_) + R"(,"list":)", nullptr, &sizes);
  out += '}';
  keep(session, std::move(list), std::move(sizes));
  return out;
}

template <typename Items>
void ReplyEncoder::keep(std::string_view session, std::shared_ptr<const Items> list,
                        std::vector<std::uint32_t> sizes) {
  session_ = std::string(session);
  // The list sent before stays alive in replaced_ until the caller takes it.
  auto before = std::exchange(sent_, std::move(list));
  std::visit(
      [&](auto& kept) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(kept)>, std::monostate>) replaced_ = std::move(kept);
      },
      before);
  sizes_ = std::move(sizes);
}

std::shared_ptr<const void> ReplyEncoder::take_replaced() { return std::exchange(replaced_, nullptr); }

std::string ReplyEncoder::resend(std::string_view session) {
  if (session.empty() || session != session_) return null_value();
  return std::visit(
      [&](const auto& kept) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(kept)>, std::monostate>) {
          return null_value();
        } else {
          ++seq_;
          // A copy of the handle, not of the list: send_whole replaces sent_.
          return send_whole(session, kept);
        }
      },
      sent_);
}

std::string ReplyEncoder::resend(std::string_view session, const Reply& current) {
  if (session.empty() || session != session_ || !current.ok) return null_value();
  if (current.json.empty() && current.list) {
    ++seq_;
    return send_whole(session, std::make_shared<const MemoItems>(*current.list));
  }
  auto items = JsonItems::read(current.json);
  if (!items) return null_value();
  ++seq_;
  return send_whole(session, std::move(items));
}

}  // namespace wendle::platform
