// The file operations the store needs, behind an interface so that tests can
// inject faults at each step of a write. Errors are the system's own texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace wendle {

class FileSystem {
 public:
  using Path = std::filesystem::path;
  template <typename T>
  using Result = tl::expected<T, std::string>;

  virtual ~FileSystem() = default;

  // True when metadata of `path` can be read (following links).
  virtual bool exists(const Path& path) = 0;
  // The whole file. A folder or an unreadable file is an error.
  virtual Result<std::string> read_file(const Path& path) = 0;
  // Creates `path` and any missing ancestors; an existing folder is fine.
  virtual Result<void> create_directories(const Path& path) = 0;
  // Creates or truncates `path`, writes `data` and flushes it to stable
  // storage before returning.
  virtual Result<void> write_file_synced(const Path& path, std::string_view data) = 0;
  // Atomically replaces `to` by `from`.
  virtual Result<void> rename(const Path& from, const Path& to) = 0;
  // Flushes a folder's entries (a rename inside it) to stable storage.
  virtual Result<void> sync_dir(const Path& path) = 0;
  // Removes a file if it is there; errors are ignored.
  virtual void remove(const Path& path) = 0;
  // The file a path finally names once symbolic links are followed; the
  // path itself when it is not a link. A dangling link gives its target.
  virtual Path resolve_links(const Path& path) = 0;
};

// The operating system's file system.
FileSystem& default_file_system();

}  // namespace wendle
