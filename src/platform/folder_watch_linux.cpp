// FolderWatch through inotify.
#include "platform/folder_watch_linux.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <thread>

namespace wendle::platform {
namespace inotify {

Action action_for(std::uint32_t mask, std::string_view name, const FolderWatch::Relevant& relevant) {
  if (mask & IN_Q_OVERFLOW) return Action::Rescan;
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) return Action::Rewatch;
  if (name.empty() || !relevant(name)) return Action::Ignore;
  return Action::Report;
}

}  // namespace inotify

namespace {

using Clock = std::chrono::steady_clock;

// What is watched: entries that come (created, renamed in), go (deleted,
// renamed away) or were written and closed. A plain modification without
// a close is not waited for: every writer closes the file when done.
constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// How often a missing folder is looked for.
constexpr std::chrono::milliseconds kRetry(2000);

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(int inotify_fd, int stop_fd, std::filesystem::path folder, Relevant relevant, Changed changed,
               std::chrono::milliseconds quiet)
      : inotify_fd_(inotify_fd),
        stop_fd_(stop_fd),
        folder_(std::move(folder)),
        relevant_(std::move(relevant)),
        changed_(std::move(changed)),
        quiet_(quiet) {
    // The first watch is in place before start() returns, so a write that
    // follows at once is seen; only a folder that is missing yet is left to
    // the thread to look for.
    const bool watching = add_watch();
    thread_ = std::thread([this, watching] { run(watching); });
  }

  ~InotifyWatch() override {
    const std::uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    thread_.join();
    ::close(inotify_fd_);
    ::close(stop_fd_);
  }

 private:
  bool add_watch() {
    watch_ = ::inotify_add_watch(inotify_fd_, folder_.c_str(), kMask);
    return watch_ >= 0;
  }

  // A folder that is there from the start is no news; one that arrives
  // later may already hold a file.
  void run(bool watching) {
    std::optional<Clock::time_point> due;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
      const auto now = Clock::now();
      int timeout = -1;
      if (due) timeout = static_cast<int>(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(*due - now).count()));
      if (!watching) timeout = timeout < 0 ? static_cast<int>(kRetry.count()) : std::min(timeout, static_cast<int>(kRetry.count()));
      pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      if (ready > 0 && (fds[1].revents & POLLIN)) {
        const ssize_t n = ::read(inotify_fd_, buffer.data(), buffer.size());
        for (ssize_t at = 0; n > 0 && at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
          switch (inotify::action_for(event->mask, name, relevant_)) {
            case inotify::Action::Ignore: break;
            case inotify::Action::Report:
            case inotify::Action::Rescan: due = Clock::now() + quiet_; break;
            case inotify::Action::Rewatch:
              if (watching && event->wd == watch_) {
                ::inotify_rm_watch(inotify_fd_, watch_);
                watching = false;
              }
              break;
          }
        }
      }
      if (!watching && add_watch()) {
        watching = true;
        due = Clock::now() + quiet_;
      }
      if (due && Clock::now() >= *due) {
        due.reset();
        changed_();
      }
    }
  }

  int inotify_fd_;
  int stop_fd_;
  int watch_ = -1;
  std::filesystem::path folder_;
  Relevant relevant_;
  Changed changed_;
  std::chrono::milliseconds quiet_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::start(std::filesystem::path folder, Relevant relevant, Changed changed,
                                                std::chrono::milliseconds quiet) {
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return nullptr;
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) {
    ::close(inotify_fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(inotify_fd, stop_fd, std::move(folder), std::move(relevant),
                                        std::move(changed), quiet);
}

}  // namespace wendle::platform
