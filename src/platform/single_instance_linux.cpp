// The one-copy guard on POSIX: flock() on a lock file and a Unix socket in a
// folder only the user may enter.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "raise.sock";
// The whole conversation: one fixed line each way. Anything else a peer
// says is ignored, so a local program can at most bring the window forward.
constexpr std::string_view kRaiseRequest = "raise\n";
constexpr std::string_view kRaiseAnswer = "ok\n";
// How long the listener gives a connected peer to say its line.
constexpr milliseconds kPeerPatience(1000);

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

tl::expected<sockaddr_un, std::string> socket_address(const fs::path& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / kSocketName).string();
  if (path.size() >= sizeof(address.sun_path)) return tl::unexpected("the socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Creates `folder` for this user alone, or checks that the one there is a
// real folder of this user, and closes it to everyone else.
tl::expected<void, std::string> make_private_folder(const fs::path& folder) {
  std::error_code ignored;
  // The fallback's ~/.cache may not exist yet; a failure shows up below.
  fs::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return tl::unexpected(failure("mkdir " + folder.string()));
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return tl::unexpected(failure("open " + folder.string()));
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) return tl::unexpected(failure("stat " + folder.string()));
  if (info.st_uid != ::geteuid()) return tl::unexpected(folder.string() + " belongs to another user");
  if ((info.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0) {
    return tl::unexpected(failure("chmod " + folder.string()));
  }
  return {};
}

void set_timeouts(int fd, milliseconds limit) {
  if (limit < milliseconds(1)) limit = milliseconds(1);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Reads one line of at most `limit` bytes (newline included). What comes
// back is everything read, so a longer or unterminated text never equals a
// fixed line.
std::string read_line(int fd, std::size_t limit) {
  std::string text;
  char buffer[16];
  while (text.size() <= limit && text.find('\n') == std::string::npos) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

std::optional<fs::path> single_instance_folder(std::string_view runtime_dir_variable,
                                               const std::optional<fs::path>& home, std::string_view name) {
  if (!runtime_dir_variable.empty() && fs::path(runtime_dir_variable).is_absolute()) {
    return fs::path(runtime_dir_variable) / name;
  }
  if (home) return *home / ".cache" / name;
  return std::nullopt;
}

struct RunningCopy::State {
  std::string socket_path;
  Fd lock;
  Fd listener;
  Fd wake_read;
  Fd wake_write;
  std::thread thread;
  std::mutex mu;  // guards `released` and the thread's start and end
  bool released = false;

  void answer(int peer, const std::function<void()>& on_raise) const {
    set_timeouts(peer, kPeerPatience);
    if (read_line(peer, kRaiseRequest.size()) != kRaiseRequest) return;
    on_raise();
    send_all(peer, kRaiseAnswer);
  }

  void listen(const std::function<void()>& on_raise) const {
    for (;;) {
      pollfd waits[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      if ((waits[0].revents & POLLIN) == 0) return;  // the socket failed: stop rather than spin
      Fd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (peer) answer(peer.get(), on_raise);
    }
  }
};

RunningCopy::RunningCopy(std::unique_ptr<State> state) : state_(std::move(state)) {}

RunningCopy::~RunningCopy() { release(); }

tl::expected<std::unique_ptr<RunningCopy>, std::string> RunningCopy::claim(const fs::path& folder) {
  auto address = socket_address(folder);
  if (!address) return tl::unexpected(address.error());
  if (auto made = make_private_folder(folder); !made) return tl::unexpected(made.error());

  auto state = std::make_unique<State>();
  const fs::path lock_path = folder / kLockName;
  // The lock is held for as long as this descriptor is open; O_CLOEXEC keeps
  // programs started from here (a restart) from holding it after we end.
  state->lock.reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!state->lock) return tl::unexpected(failure("open " + lock_path.string()));
  if (::flock(state->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::unique_ptr<RunningCopy>();
    return tl::unexpected(failure("lock " + lock_path.string()));
  }

  // A socket file still here was left by a copy that ended without
  // cleaning up; holding the lock, we know nobody listens on it.
  state->socket_path = address->sun_path;
  ::unlink(state->socket_path.c_str());
  state->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!state->listener) return tl::unexpected(failure("socket"));
  if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return tl::unexpected(failure("bind " + state->socket_path));
  }
  // The folder already keeps others out; the socket says so too.
  ::chmod(state->socket_path.c_str(), 0600);
  if (::listen(state->listener.get(), 8) != 0) return tl::unexpected(failure("listen " + state->socket_path));

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return tl::unexpected(failure("pipe"));
  state->wake_read.reset(wake[0]);
  state->wake_write.reset(wake[1]);
  return std::unique_ptr<RunningCopy>(new RunningCopy(std::move(state)));
}

void RunningCopy::serve(std::function<void()> on_raise) {
  std::lock_guard lock(state_->mu);
  if (state_->released || state_->thread.joinable()) return;
  state_->thread = std::thread([state = state_.get(), on_raise = std::move(on_raise)] { state->listen(on_raise); });
}

void RunningCopy::release() {
  std::lock_guard lock(state_->mu);
  if (state_->released) return;
  state_->released = true;
  if (state_->thread.joinable()) {
    ssize_t woken = ::write(state_->wake_write.get(), "x", 1);
    (void)woken;  // a full pipe wakes the listener just as well
    state_->thread.join();
  }
  state_->listener.reset();
  // Removed while the lock is still ours, so it can only be our own socket.
  ::unlink(state_->socket_path.c_str());
  state_->lock.reset();
}

bool RunningCopy::ask_to_raise(const fs::path& folder, milliseconds patience) {
  auto address = socket_address(folder);
  if (!address) return false;
  const auto deadline = steady_clock::now() + patience;
  for (;;) {
    Fd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!peer) return false;
    if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
      set_timeouts(peer.get(), left);
      return send_all(peer.get(), kRaiseRequest) && read_line(peer.get(), kRaiseAnswer.size()) == kRaiseAnswer;
    }
    // The running copy may be between taking the lock and listening.
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR) return false;
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

}  // namespace wendle::platform
