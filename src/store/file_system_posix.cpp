// FileSystem on POSIX (Linux and macOS).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "store/os/disk.h"
#include "wendle/file_system.h"

namespace wendle {
namespace {

// A FIFO, a device or a socket has no errno of its own to name it.
constexpr char kNotRegularFile[] = "not a regular file";
// What follows the stem in a new file's name: random letters, then this.
constexpr std::size_t kUniqueChars = 8;
constexpr char kNewFileSuffix[] = ".tmp";
constexpr char kUniqueAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Takes the error number as an argument, so callers copy errno before any further call can change
// it.
std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Only a regular file is read or replaced: opening a FIFO waits for a
// writer, and a device such as /dev/zero never ends.
tl::expected<void, std::string> check_regular(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return tl::unexpected(os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return tl::unexpected(std::string(kNotRegularFile));
  return {};
}

// A size equal to max_bytes passes; one byte more is EFBIG. The size is looked at only after the
// kind, since it measures content only for a regular file.
tl::expected<void, std::string> check_readable(const struct stat& st, std::size_t max_bytes) {
  if (auto regular = check_regular(st); !regular) return regular;
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return tl::unexpected(os_error(EFBIG));
  return {};
}

// The length test comes first, so stem, random part and suffix cannot overlap and substr stays in
// range. With the stem ".memos.json." a match has 12 + 8 + 4 = 24 characters.
bool is_new_file_name(std::string_view name, std::string_view stem) {
  const std::string_view suffix = kNewFileSuffix;
  if (name.size() != stem.size() + kUniqueChars + suffix.size()) return false;
  if (!name.starts_with(stem) || !name.ends_with(suffix)) return false;
  const std::string_view unique = name.substr(stem.size(), kUniqueChars);
  return unique.find_first_not_of(kUniqueAlphabet) == std::string_view::npos;
}

std::string unique_name(std::string_view stem) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // Both bounds are inclusive. The array holds 62 characters and a closing NUL, so sizeof is 63
  // and the last usable index is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kUniqueAlphabet) - 2);
  std::string name(stem);
  for (std::size_t i = 0; i < kUniqueChars; ++i) name += kUniqueAlphabet[pick(rng)];
  return name + kNewFileSuffix;
}

// Returns 0 or an errno value. A short write is resumed: if 4096 of 10000 bytes were taken, the
// next call starts at offset 4096 with 5904 left.
int write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Gives the open new file the owner, group and permission bits of `like`,
// as far as this process may. A group that cannot be kept would hand the
// group's permissions to a different set of people, so they are dropped.
int take_access(int fd, const FileSystem::Access& like) {
  // An owner of -1 means "leave unchanged", so the second call still tries for the group when the
  // owner may not be changed. Neither result is checked, because the fstat below shows which group
  // the file really has.
  if (::fchown(fd, like.uid, like.gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), like.gid);
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  mode_t mode = like.mode & 0777;
  // For example, 0664 becomes 0604 when the group could not be kept.
  if (st.st_gid != like.gid) mode &= ~static_cast<mode_t>(S_IRWXG);
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

class PosixFileSystem final : public FileSystem {
 public:
  bool exists(const Path& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  Result<std::string> read_file(const Path& path, std::size_t max_bytes) override {
    // The kind and size are checked before opening, so nothing but a
    // regular file of bounded size is ever opened, and again on the open
    // file, in case the entry was swapped in between.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return tl::unexpected(os_error(errno));
    if (auto ok = check_readable(st, max_bytes); !ok) return tl::unexpected(ok.error());
    // O_NONBLOCK keeps the open from waiting should the entry have become a FIFO since the stat,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(os_error(errno));
    if (::fstat(fd, &st) != 0) return close_with(fd, errno);
    if (auto ok = check_readable(st, max_bytes); !ok) {
      ::close(fd);
      return tl::unexpected(ok.error());
    }
    // One byte past the bound shows a file that grew while being read.
    const std::size_t limit = max_bytes + 1;
    std::string data;
    // The spare byte lets the end of the file be seen without growing the buffer: for 100 bytes
    // the buffer is 101, the first read can fill 100 and the next returns 0.
    data.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max_bytes) + 1);
    std::size_t filled = 0;
    for (;;) {
      if (filled == data.size()) {
        // A full buffer at the limit holds max_bytes + 1 bytes, so the file is too large. A file
        // of exactly max_bytes leaves one byte free and ends normally.
        if (data.size() >= limit) return close_with(fd, EFBIG);
        data.resize(std::min(limit, data.size() + 4096));
      }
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

  Result<std::optional<Stamp>> stamp(const Path& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      // A missing file is a successful, empty result, kept apart from a failed look:
      // finalize_and_store writes the list anew for the first, unless a placeholder exists, and
      // stops on the second.
      if (errno == ENOENT || errno == ENOTDIR) return std::optional<Stamp>{};
      return tl::unexpected(os_error(errno));
    }
    // Device and inode are part of the stamp, so a different file renamed into place can be
    // noticed even if its size and time are the same.
    return Stamp{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                 static_cast<unsigned long long>(st.st_size), static_cast<long long>(os::modified_ns(st))};
  }

  Result<std::vector<std::string>> list_folder(const Path& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
      if (errno == ENOENT || errno == ENOTDIR) return std::vector<std::string>{};
      return tl::unexpected(os_error(errno));
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      // The view points into the entry, which the next readdir may overwrite, so the name is
      // copied into the vector.
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }

  // Works up to the nearest existing ancestor, then creates downwards: for /x/a/b with only /x
  // present, a is made before b. The empty parent of a relative path ends the recursion.
  Result<void> create_directories(const Path& path) override {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) == 0) {
      if (!path.empty() && !S_ISDIR(st.st_mode)) return tl::unexpected(os_error(ENOTDIR));
      return {};
    }
    if (auto parent = create_directories(path.parent_path()); !parent) return parent;
    // EEXIST is accepted because someone else may have made the entry since the first stat; the
    // stat below then checks that it is a folder.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return tl::unexpected(os_error(errno));
    if (::stat(path.c_str(), &st) != 0) return tl::unexpected(os_error(errno));
    if (!S_ISDIR(st.st_mode)) return tl::unexpected(os_error(ENOTDIR));
    return {};
  }

  Result<std::optional<Access>> file_access(const Path& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return std::optional<Access>{};
      return tl::unexpected(os_error(errno));
    }
    if (auto regular = check_regular(st); !regular) return tl::unexpected(regular.error());
    return Access{static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
  }

  using FileSystem::write_new_file_synced;
  // Returns the path of a finished, closed file still under its temporary name; the caller renames
  // it into place, as keep_in_data_folder does. A failure after creation removes the file.
  tl::expected<Path, CreateError> write_new_file_synced(const Path& folder, std::string_view stem,
                                                        const NextPiece& next,
                                                        const std::optional<Access>& like) override {
    // O_EXCL and O_NOFOLLOW: an entry already there under the drawn name,
    // a link above all, is never opened; another name is drawn instead.
    Path path;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      path = folder / unique_name(stem);
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      // Only a name collision leads to another draw; other errors would not be cured by a new
      // name.
      if (fd < 0 && errno != EEXIST) {
        const int err = errno;
        return tl::unexpected(CreateError{os_error(err), err == EACCES || err == EPERM});
      }
    }
    if (fd < 0) return tl::unexpected(CreateError{os_error(EEXIST), false});

    int err = 0;
    // An empty piece ends the data, so `next` must not give one midway. Each piece is written in
    // full before the next is asked for, and after a failed write `next` is called once more.
    for (std::string_view piece = next(); err == 0 && !piece.empty(); piece = next()) err = write_all(fd, piece);
    // The file keeps its creation mode, at most 0600, until all content is written, and the access
    // is set before the flush.
    if (err == 0 && like) err = take_access(fd, *like);
    if (err == 0) err = os::flush_to_disk(fd);
    // Closed on failure too, but a close error never replaces an earlier one.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      ::unlink(path.c_str());
      return tl::unexpected(CreateError{os_error(err), false});
    }
    return path;
  }

  void remove_leftover_new_files(const Path& folder, std::string_view stem) override {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (!is_new_file_name(name, stem)) continue;
      struct stat st;
      // A link is judged as itself, so it fails the regular-file test below and stays.
      if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
  }

  // Keeps the same inode, and so its hard links, owner and permissions, but unlike a rename it can
  // leave mixed content if it fails midway.
  Result<void> rewrite_in_place_synced(const Path& path, std::string_view data) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(os_error(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) return close_with(fd, errno);
    if (auto regular = check_regular(st); !regular) {
      ::close(fd);
      return tl::unexpected(regular.error());
    }
    // An error here returns before any old byte has been overwritten.
    if (int err = os::reserve_space(fd, data.size()); err != 0) return close_with(fd, err);
    int err = write_all(fd, data);
    // Cuts the old tail: 300 new bytes over a file of 500 would otherwise leave 200 old ones
    // behind.
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = errno;
    if (err == 0) err = os::flush_to_disk(fd);
    if (err != 0) return close_with(fd, err);
    if (::close(fd) != 0) return tl::unexpected(os_error(errno));
    return {};
  }

  Result<void> rename(const Path& from, const Path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return tl::unexpected(os_error(errno));
    return {};
  }

  // A rename changes the folder, not the file, so the folder needs its own flush for the new name
  // to last through a crash.
  Result<void> sync_dir(const Path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(os_error(errno));
    const int err = os::flush_to_disk(fd);
    ::close(fd);
    if (err != 0) return tl::unexpected(os_error(err));
    return {};
  }

  void remove(const Path& path) override { ::unlink(path.c_str()); }

  Path resolve_links(const Path& path) override {
    Path current = path;
    // Bounded like the kernel's own limit, so a link loop ends.
    for (int hops = 0; hops < 40; ++hops) {
      std::error_code ec;
      if (!std::filesystem::is_symlink(current, ec)) return current;
      // A relative target counts from the link's own folder: /a/link pointing to ../b/f gives
      // /a/../b/f.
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
