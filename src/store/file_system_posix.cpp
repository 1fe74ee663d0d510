// FileSystem on POSIX (Linux and macOS).
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "wendle/file_system.h"

namespace wendle {
namespace {

std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

class PosixFileSystem final : public FileSystem {
 public:
  bool exists(const Path& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  Result<std::string> read_file(const Path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(os_error(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) return close_with(fd, errno);
    if (S_ISDIR(st.st_mode)) return close_with(fd, EISDIR);
    std::string data;
    data.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
    std::size_t filled = 0;
    for (;;) {
      if (filled == data.size()) data.resize(data.size() + 4096);
      const ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
      if (n < 0) {
        if (errno == EINTR) continue;
        return close_with(fd, errno);
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(filled);
    return data;
  }

  Result<void> create_directories(const Path& path) override {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return tl::unexpected(os_error(ec.value()));
    return {};
  }

  Result<void> write_file_synced(const Path& path, std::string_view data) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return tl::unexpected(os_error(errno));
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return close_with(fd, errno);
      }
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return close_with(fd, errno);
    if (::close(fd) != 0) return tl::unexpected(os_error(errno));
    return {};
  }

  Result<void> rename(const Path& from, const Path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return tl::unexpected(os_error(errno));
    return {};
  }

  Result<void> sync_dir(const Path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(os_error(errno));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) return tl::unexpected(os_error(err));
    return {};
  }

  void remove(const Path& path) override { ::unlink(path.c_str()); }

  Path resolve_links(const Path& path) override {
    Path current = path;
    // Bounded like the kernel's own limit, so a link loop ends.
    for (int hops = 0; hops < 40; ++hops) {
      std::error_code ec;
      if (!std::filesystem::is_symlink(current, ec)) return current;
      Path target = std::filesystem::read_symlink(current, ec);
      if (ec) return current;
      current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
  }

 private:
  static tl::unexpected<std::string> close_with(int fd, int err) {
    ::close(fd);
    return tl::unexpected(os_error(err));
  }
};

}  // namespace

FileSystem& default_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace wendle
