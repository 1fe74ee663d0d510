// Puts a page's command requests back into the order the page sent them.
//
// The page numbers its calls with a header "X-Wendle-Seq: SESSION/N"
// (SESSION: any token fixed for one page load; N: 1, 2, 3, ...). A request
// waits until every lower number of its session has run, or until a short
// timeout, so a lost request delays the next ones but never hangs them.
// Requests without the header run as they arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace wendle::devserver {

class RequestOrder {
 public:
  explicit RequestOrder(std::chrono::milliseconds patience = std::chrono::milliseconds(5000))
      : patience_(patience) {}

  // Held while the request runs; its end lets the next number go.
  class Turn {
   public:
    Turn(RequestOrder* order, std::string session, std::uint64_t n)
        : order_(order), session_(std::move(session)), n_(n) {}
    Turn(Turn&& other) noexcept : order_(other.order_), session_(std::move(other.session_)), n_(other.n_) {
      other.order_ = nullptr;
    }
    Turn(const Turn&) = delete;
    ~Turn();

   private:
    RequestOrder* order_;
    std::string session_;
    std::uint64_t n_;
  };

  Turn wait_turn(const std::string& header);

 private:
  void done(const std::string& session, std::uint64_t n);

  std::chrono::milliseconds patience_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::uint64_t> next_;  // the number each session runs next
};

}  // namespace wendle::devserver
