#include "stand_ins.h"

#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

namespace wendle::devserver {
namespace {

std::mutex& stdout_mutex() {
  static std::mutex mu;
  return mu;
}

void log_line(const nlohmann::json& entry) {
  std::lock_guard lock(stdout_mutex());
  std::cout << entry.dump() << std::endl;
}

}  // namespace

tl::expected<void, std::string> MemoryClipboard::write_text(const std::string& utf8) {
  std::lock_guard lock(mu_);
  if (failure_) return tl::unexpected(*failure_);
  text_ = utf8;
  ++writes_;
  return {};
}

std::string MemoryClipboard::status_json() const {
  std::lock_guard lock(mu_);
  nlohmann::json out = {{"text", text_ ? nlohmann::json(*text_) : nlohmann::json(nullptr)}, {"writes", writes_}};
  return out.dump();
}

void MemoryClipboard::fail_with(std::string text) {
  std::lock_guard lock(mu_);
  failure_ = std::move(text);
}

void MemoryClipboard::ok() {
  std::lock_guard lock(mu_);
  failure_.reset();
}

tl::expected<void, std::string> LoggingDialogs::message(const std::string& title, const std::string& text) {
  log_line({{"dialog", "message"}, {"title", title}, {"text", text}});
  return {};
}

tl::expected<bool, std::string> LoggingDialogs::confirm(const std::string& title, const std::string& text,
                                                        const std::string& confirm_label,
                                                        const std::string& cancel_label) {
  log_line({{"dialog", "confirm"}, {"title", title}, {"text", text}, {"confirm", confirm_label}, {"cancel", cancel_label}});
  return false;  // as if the user closed the box
}

void ThreadTasks::spawn(std::function<void()> task) { std::thread(std::move(task)).detach(); }

void LoggingRestarter::restart(const std::filesystem::path& executable) {
  log_line({{"restart", executable.string()}});
}

}  // namespace wendle::devserver
