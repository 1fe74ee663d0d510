#include "request_order.h"

#include <charconv>

namespace wendle::devserver {

RequestOrder::Turn::~Turn() {
  if (order_) order_->done(session_, n_);
}

RequestOrder::Turn RequestOrder::wait_turn(const std::string& header) {
  const auto slash = header.rfind('/');
  std::uint64_t n = 0;
  if (slash == std::string::npos || slash == 0) return Turn(nullptr, {}, 0);
  const char* first = header.data() + slash + 1;
  const char* last = header.data() + header.size();
  auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last || n == 0) return Turn(nullptr, {}, 0);
  std::string session = header.substr(0, slash);

  std::unique_lock lock(mu_);
  auto [it, fresh] = next_.try_emplace(session, 1);
  (void)fresh;
  cv_.wait_for(lock, patience_, [&] { return next_[session] >= n; });
  return Turn(this, std::move(session), n);
}

void RequestOrder::done(const std::string& session, std::uint64_t n) {
  {
    std::lock_guard lock(mu_);
    auto& next = next_[session];
    if (next <= n) next = n + 1;
  }
  cv_.notify_all();
}

}  // namespace wendle::devserver
