// One running copy of the program per user. The first copy holds a lock in
// a folder private to the user and listens on a local socket beside it; a
// later start finds the lock taken, sends the running copy the one message
// it understands ("raise") and ends, so that two copies never overwrite each
// other's memo file.
//
// The lock is a kernel file lock: it goes away with the process that held
// it, however that process ended, so a crashed copy never blocks the next.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace wendle::platform {

// Where the copies meet: $XDG_RUNTIME_DIR/<name> when that variable holds an
// absolute path, else <home>/.cache/<name>; nullopt without either. The
// environment is passed in so that tests need not change it.
std::optional<std::filesystem::path> single_instance_folder(std::string_view runtime_dir_variable,
                                                            const std::optional<std::filesystem::path>& home,
                                                            std::string_view name);

class RunningCopy {
 public:
  // Makes this process the running copy. Creates `folder` (mode 0700) when
  // it is missing and refuses one that is not a plain folder of this user;
  // one of ours that others may enter is closed to them first.
  //   value, non-null: this process is now the running copy.
  //   value, null:     another live process holds the lock.
  //   error:           the folder or the socket cannot be used; the text
  //                    says why. Nothing is held.
  static tl::expected<std::unique_ptr<RunningCopy>, std::string> claim(const std::filesystem::path& folder);

  // Asks the copy holding `folder` to bring its window to the front. Waits
  // up to `patience` for it to start listening and to answer. False when
  // no copy answered.
  static bool ask_to_raise(const std::filesystem::path& folder,
                           std::chrono::milliseconds patience = std::chrono::milliseconds(3000));

  ~RunningCopy();
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

  // Answers raise requests from now on: `on_raise` runs on a thread of the
  // listener's own, once per request. Call at most once.
  void serve(std::function<void()> on_raise);

  // Stops answering and drops the lock, so that the next copy may start
  // while this one is still ending (a restart). Safe to call twice and
  // from any thread but the listener's own (not from `on_raise`).
  void release();

 private:
  struct State;
  explicit RunningCopy(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace wendle::platform
