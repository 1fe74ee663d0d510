// Services of the development server: real folders from the command line, a
// clipboard kept in memory that tests can inspect and make fail, message
// boxes written to standard output and answered as if the user closed them.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "wendle/services.h"

namespace wendle::devserver {

class FolderPaths final : public PathsService {
 public:
  FolderPaths(std::optional<std::filesystem::path> documents, std::optional<std::filesystem::path> data)
      : documents_(std::move(documents)), data_(std::move(data)) {}
  std::optional<std::filesystem::path> documents_dir() const override { return documents_; }
  std::optional<std::filesystem::path> app_data_dir() const override { return data_; }

 private:
  std::optional<std::filesystem::path> documents_;
  std::optional<std::filesystem::path> data_;
};

class MemoryClipboard final : public ClipboardService {
 public:
  tl::expected<void, std::string> write_text(const std::string& utf8) override;
  // {"text": T or null, "writes": N}
  std::string status_json() const;
  // Every later write fails with `text` until ok() is called.
  void fail_with(std::string text);
  void ok();

 private:
  mutable std::mutex mu_;
  std::optional<std::string> text_;
  std::optional<std::string> failure_;
  long writes_ = 0;
};

class LoggingDialogs final : public DialogService {
 public:
  tl::expected<void, std::string> message(const std::string& title, const std::string& text) override;
  tl::expected<bool, std::string> confirm(const std::string& title, const std::string& text,
                                          const std::string& confirm_label,
                                          const std::string& cancel_label) override;
};

class ThreadTasks final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override;
};

class LoggingRestarter final : public Restarter {
 public:
  void restart(const std::filesystem::path& executable) override;
};

}  // namespace wendle::devserver
