#include "wendle/request_json.h"

#include <algorithm>
#include <limits>

namespace wendle {
namespace {

using Json = nlohmann::json;

// Walks a text's events without keeping any value: how deep it nests, and
// the top-level "id" member. The library's event parser keeps one bit per
// open level, so even a text of nothing but brackets costs little.
class ShapeReader final : public nlohmann::json_sax<Json> {
 public:
  explicit ShapeReader(bool stop_at_id) : stop_at_id_(stop_at_id) {}

  std::size_t max_depth = 0;
  std::optional<std::int64_t> id;
  std::optional<std::string> error;

  bool null() override { return value(std::nullopt); }
  bool boolean(bool) override { return value(std::nullopt); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return value(std::nullopt);
    return value(static_cast<std::int64_t>(v));
  }
  bool number_float(number_float_t, const string_t&) override { return value(std::nullopt); }
  bool string(string_t&) override { return value(std::nullopt); }
  bool binary(binary_t&) override { return value(std::nullopt); }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool key(string_t& k) override {
    id_key_ = depth_ == 1 && k == "id";
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

 private:
  // A later "id" replaces an earlier one, as it does in the parsed value.
  bool value(std::optional<std::int64_t> v) {
    if (!id_key_) return true;
    id_key_ = false;
    id = v;
    return !(stop_at_id_ && id);
  }
  bool open() {
    if (id_key_) (void)value(std::nullopt);
    max_depth = std::max(max_depth, ++depth_);
    // Deeper than allowed is refused anyway; no need to read on, unless the
    // id is wanted.
    return stop_at_id_ || depth_ <= kMaxRequestDepth;
  }
  bool close() {
    --depth_;
    return true;
  }

  bool stop_at_id_;
  bool id_key_ = false;
  std::size_t depth_ = 0;
};

std::string too_large_text(std::size_t size) {
  return "request of " + std::to_string(size) + " bytes is larger than the limit of " +
         std::to_string(kMaxRequestBytes) + " bytes";
}

std::string too_deep_text() {
  return "request nests arrays and objects deeper than " + std::to_string(kMaxRequestDepth) + " levels";
}

}  // namespace

tl::expected<nlohmann::json, RequestJsonError> parse_request_json(std::string_view text) {
  if (text.size() > kMaxRequestBytes) {
    return tl::unexpected(RequestJsonError{RequestRefusal::TooLarge, too_large_text(text.size())});
  }
  ShapeReader shape(/*stop_at_id=*/false);
  Json::sax_parse(text.begin(), text.end(), &shape);
  if (shape.max_depth > kMaxRequestDepth) return tl::unexpected(RequestJsonError{RequestRefusal::TooDeep, too_deep_text()});
  if (shape.error) return tl::unexpected(RequestJsonError{RequestRefusal::Malformed, *shape.error});
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return tl::unexpected(RequestJsonError{RequestRefusal::Malformed, "malformed JSON"});
  return value;
}

std::optional<std::int64_t> peek_request_id(std::string_view text) {
  ShapeReader shape(/*stop_at_id=*/true);
  const std::string_view read = text.substr(0, kMaxRequestBytes);
  Json::sax_parse(read.begin(), read.end(), &shape);
  return shape.id;
}

}  // namespace wendle
