// The file operations the store needs, behind an interface so that tests can
// inject faults at each step of a write. Errors are the system's own texts.
//
// Memos hold things like account numbers and passwords, so what this layer
// creates is readable by its owner only, a file it replaces keeps who may
// read it, and nothing it does follows or overwrites a file or link that
// someone else planted beside the storage file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace wendle {

class FileSystem {
 public:
  using Path = std::filesystem::path;
  template <typename T>
  using Result = tl::expected<T, std::string>;

  // Who may use a file: its permission bits (the low twelve mode bits) and
  // its owner and group.
  struct Access {
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
  };

  // Why a new file could not be made. `refused` is true when the folder
  // denied it for want of permission (as opposed to, say, a full disk).
  struct CreateError {
    std::string text;
    bool refused = false;
  };

  // Which file a path names and the state it was in: a file replaced by a
  // rename has another inode, one changed in place another size or time.
  struct Stamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long size = 0;
    long long modified_ns = 0;
    bool operator==(const Stamp&) const = default;
  };

  virtual ~FileSystem() = default;

  // True when metadata of `path` can be read (following links).
  virtual bool exists(const Path& path) = 0;
  // The whole of the regular file `path` names (links followed). A folder,
  // a FIFO, a device or a socket is an error found without reading from it
  // or waiting on it; so is a file longer than `max_bytes`.
  virtual Result<std::string> read_file(const Path& path, std::size_t max_bytes) = 0;
  // The stamp of what `path` names (links followed); nothing when no entry
  // is there.
  virtual Result<std::optional<Stamp>> stamp(const Path& path) = 0;
  // The names of the entries of folder `path`, in no particular order;
  // none when the folder is not there.
  virtual Result<std::vector<std::string>> list_folder(const Path& path) = 0;
  // Creates `path` and any missing ancestors, each new folder usable by its
  // owner only; an existing folder is fine and keeps its permissions.
  virtual Result<void> create_directories(const Path& path) = 0;
  // Who may use the regular file `path` names (links followed); nothing
  // when no entry is there. Anything but a regular file is an error.
  virtual Result<std::optional<Access>> file_access(const Path& path) = 0;
  // A new file's bytes, a piece at a time: each call gives the next piece,
  // and an empty piece ends the file. A piece stays valid until the next
  // call.
  using NextPiece = std::function<std::string_view()>;

  // Writes the pieces to a new file in `folder` whose name starts with `stem`
  // and is unique: created exclusively, never through an existing entry of
  // any kind, readable by its owner only. With `like`, the file then takes
  // its owner, group and permission bits where the process may set them;
  // a group it cannot take gets no permission bits. Flushed to stable
  // storage before returning. On failure nothing is left behind.
  virtual tl::expected<Path, CreateError> write_new_file_synced(const Path& folder, std::string_view stem,
                                                                const NextPiece& next,
                                                                const std::optional<Access>& like) = 0;
  // The same for bytes at hand.
  tl::expected<Path, CreateError> write_new_file_synced(const Path& folder, std::string_view stem,
                                                        std::string_view data, const std::optional<Access>& like) {
    bool given = false;
    return write_new_file_synced(
        folder, stem, NextPiece([&]() -> std::string_view { return std::exchange(given, true) ? std::string_view{} : data; }),
        like);
  }
  // Removes what an interrupted write_new_file_synced left in `folder` for
  // `stem`: only regular files of this process's user with such a name.
  virtual void remove_leftover_new_files(const Path& folder, std::string_view stem) = 0;
  // Overwrites the existing regular file `path` (not a link) with `data`
  // and flushes it. Room for `data` is reserved first where the system
  // allows, so a full disk fails before a byte changes; any other failure
  // may leave the file partly written.
  virtual Result<void> rewrite_in_place_synced(const Path& path, std::string_view data) = 0;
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
