#include "updates/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "updates/errors.h"
#include "updates/os/os.h"

namespace wendle::updates {
namespace fs = std::filesystem;
namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

// The entry's path below the bundle folder, or an error when it would leave
// the destination. Empty for the bundle folder itself.
tl::expected<std::vector<std::string>, std::string> inner_path(std::string_view path) {
  if (path.starts_with('/')) return tl::unexpected(std::string("absolute path"));
  auto parts = split_path(path);
  for (const auto& p : parts) {
    if (p == "..") return tl::unexpected(std::string("path climbs out with \"..\""));
  }
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}

fs::path join(const fs::path& base, const std::vector<std::string>& parts) {
  fs::path out = base;
  for (const auto& p : parts) out /= p;
  return out;
}

std::string decode_xml_text(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool matched = false;
    for (const auto& [name, c] : entities) {
      if (s.substr(i).starts_with(name)) {
        out.push_back(c);
        i += name.size() - 1;
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back('&');
  }
  return out;
}

// CFBundleExecutable of an XML property list, or nullopt.
std::optional<std::string> bundle_executable_name(const fs::path& info_plist) {
  std::ifstream in(info_plist, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const std::string key = "<key>CFBundleExecutable</key>";
  std::size_t pos = text.find(key);
  if (pos == std::string::npos) return std::nullopt;
  pos = text.find_first_not_of(" \t\r\n", pos + key.size());
  if (pos == std::string::npos || text.compare(pos, 8, "<string>") != 0) return std::nullopt;
  pos += 8;
  const std::size_t end = text.find("</string>", pos);
  if (end == std::string::npos) return std::nullopt;
  std::string name = decode_xml_text(std::string_view(text).substr(pos, end - pos));
  // A name is a file in Contents/MacOS, never a path elsewhere.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

// Only a refusal that an administrator can overcome. A read-only volume
// (a disk image, or the read-only copy the system runs a downloaded app
// from) stays read-only for the administrator too: asking for the password
// there would only end in a second failure.
bool is_permission_error(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// The marker's lines without their line ends; nothing when `folder` holds
// no marker that is a regular file (a link could name any file).
std::vector<std::string> marker_lines(const fs::path& folder) {
  const fs::path marker = folder / kMarkerFile;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(marker, ec))) return {};
  std::ifstream in(marker);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

bool has_marker(const fs::path& folder, std::string_view system) {
  bool application = false, matches_system = false;
  for (const std::string& line : marker_lines(folder)) {
    if (line == std::string("application=") + kApplicationId) application = true;
    if (line == "system=" + std::string(system)) matches_system = true;
  }
  return application && matches_system;
}

std::string marker_managed_by(const fs::path& folder) {
  static constexpr std::string_view kKey = "managed-by=";
  for (const std::string& line : marker_lines(folder)) {
    if (line.starts_with(kKey) && line.size() > kKey.size()) return line.substr(kKey.size());
  }
  return {};
}

std::optional<fs::path> bundle_path_for(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  if (folder.generic_string().find("Contents/MacOS") != std::string::npos) {
    fs::path bundle = folder.parent_path().parent_path();
    if (bundle.empty()) return std::nullopt;
    return bundle;
  }
  return folder;
}

tl::expected<void, std::string> check_unpacked_app_bundle(const fs::path& folder, const fs::path& program,
                                                          std::string_view system) {
  const auto missing = [](const std::string& what) {
    return tl::unexpected(update_error(UpdateErrorKind::NotAProgramFolder, what));
  };
  if (!has_marker(folder / kAppMarkerFolder, system)) return missing("no marker for " + std::string(system));
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(folder / "Contents" / "Info.plist", ec))) {
    return missing("no `Contents/Info.plist`");
  }
  const fs::path file = restart_executable(folder, folder / program);
  if (!fs::is_regular_file(fs::symlink_status(file, ec)) || ::access(file.c_str(), X_OK) != 0) {
    return missing("no program file `" + file.lexically_relative(folder).generic_string() + "`");
  }
  return {};
}

tl::expected<fs::path, std::error_code> make_temp_dir(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return tl::unexpected(std::error_code(errno, std::generic_category()));
  return fs::path(pattern);
}

namespace {

std::string join_parts(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back('/');
    out += p;
  }
  return out;
}

// Follows `target` from the folder of the link at `link_path` as the system
// would, through every link that `link_at` knows of (it gives a path's link
// target, or nullopt when the path is no link). False when the way climbs
// above the bundle folder, is absolute, or goes round more links than the
// system would follow.
bool resolves_inside(const std::vector<std::string>& link_path, std::string_view target,
                     const std::function<std::optional<std::string>(const std::string&)>& link_at) {
  constexpr int kMaxLinks = 40;
  std::vector<std::string> at(link_path.begin(), link_path.end() - 1);
  std::deque<std::string> todo;
  const auto queue_front = [&todo](std::string_view text) {
    if (text.empty() || text.starts_with('/')) return false;
    auto parts = split_path(text);
    todo.insert(todo.begin(), parts.begin(), parts.end());
    return true;
  };
  if (!queue_front(target)) return false;
  int followed = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(std::move(part));
    if (auto next = link_at(join_parts(at))) {
      at.pop_back();
      if (++followed > kMaxLinks || !queue_front(*next)) return false;
    }
  }
  return true;
}

}  // namespace

tl::expected<EntryPlacement, std::string> place_entry(const PackageEntry& entry, const UnpackedLinks& links) {
  auto inner = inner_path(entry.path);
  if (!inner) return tl::unexpected(inner.error());
  EntryPlacement placed{std::move(*inner), {}};
  if (placed.path.empty()) return placed;  // the bundle folder itself
  const auto known_link = [&links](const std::string& path) -> std::optional<std::string> {
    auto it = links.find(path);
    if (it == links.end()) return std::nullopt;
    return it->second;
  };
  switch (entry.kind) {
    case PackageEntry::Kind::File:
    case PackageEntry::Kind::Folder:
      return placed;
    case PackageEntry::Kind::Hardlink: {
      auto target = inner_path(entry.link);
      if (!target || target->empty()) return tl::unexpected(std::string("hard link points outside the bundle"));
      // A hard link to a symbolic link is a second symbolic link, read
      // from another folder.
      if (known_link(join_parts(*target))) return tl::unexpected(std::string("hard link to a symbolic link"));
      placed.hardlink = std::move(*target);
      return placed;
    }
    case PackageEntry::Kind::Symlink:
      if (!resolves_inside(placed.path, entry.link, known_link)) {
        return tl::unexpected(std::string("symbolic link points outside the bundle"));
      }
      return placed;
    case PackageEntry::Kind::Other:
      break;
  }
  return tl::unexpected(std::string("not a file, folder or link"));
}

namespace {

PackageEntry describe(archive_entry* entry) {
  PackageEntry e;
  e.path = archive_entry_pathname(entry);
  if (const char* hardlink = archive_entry_hardlink(entry)) {
    e.kind = PackageEntry::Kind::Hardlink;
    e.link = hardlink;
    return e;
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: e.kind = PackageEntry::Kind::File; break;
    case AE_IFDIR: e.kind = PackageEntry::Kind::Folder; break;
    case AE_IFLNK: {
      e.kind = PackageEntry::Kind::Symlink;
      const char* target = archive_entry_symlink(entry);
      e.link = target ? target : "";
      break;
    }
    default: e.kind = PackageEntry::Kind::Other;
  }
  return e;
}

// Every symbolic link under `root`, followed through the links really
// there, stays inside it. Entries can make a link's way leave the folder
// after the link itself was accepted (a later entry turns a folder on its
// way into a link), so the finished tree is checked once more.
tl::expected<void, std::string> links_stay_inside(const fs::path& root) {
  const auto link_at = [&root](const std::string& path) -> std::optional<std::string> {
    std::error_code ec;
    const fs::path p = root / path;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return std::nullopt;
    auto target = fs::read_symlink(p, ec);
    // An unreadable link counts as one that leaves.
    return ec ? std::string("/") : target.string();
  };
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const std::string inner = it->path().lexically_relative(root).generic_string();
    if (!resolves_inside(split_path(inner), *link_at(inner), link_at)) {
      return tl::unexpected(update_error(UpdateErrorKind::UnsafeEntry, "`" + inner + "`: symbolic link points outside the bundle"));
    }
  }
  if (ec) return tl::unexpected(ec.message());
  return {};
}

}  // namespace

tl::expected<void, std::string> unpack_package(std::string_view bytes, const fs::path& requested_destination) {
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) return tl::unexpected(std::string("out of memory"));
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Paths are rewritten to absolute ones below the destination (after the
  // entry rule refused absolute entries), so only links and ".." are left
  // for the writer to guard. The destination is resolved first because the
  // link guard also looks at its ancestors (/tmp is a link on some systems).
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  std::error_code resolve_error;
  const fs::path destination = fs::canonical(requested_destination, resolve_error);
  if (resolve_error) return tl::unexpected(resolve_error.message());
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return tl::unexpected(std::string(archive_error_string(in.get())));
  }
  UnpackedLinks links;
  std::size_t unpacked = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return tl::unexpected(std::string(archive_error_string(in.get())));
    if (archive_entry_pathname(entry) == nullptr) {
      return tl::unexpected(update_error(UpdateErrorKind::UnsafeEntry, "an entry: its path is not readable"));
    }
    const PackageEntry described = describe(entry);
    const auto failure = [&described](std::string_view why) {
      return tl::unexpected(update_error(UpdateErrorKind::UnsafeEntry, "`" + described.path + "`: " + std::string(why)));
    };
    auto placed = place_entry(described, links);
    if (!placed) return failure(placed.error());
    if (placed->path.empty()) continue;

    const std::string key = join_parts(placed->path);
    if (described.kind == PackageEntry::Kind::Symlink) {
      links[key] = described.link;
    } else {
      links.erase(key);  // what was there before is replaced
    }
    if (described.kind == PackageEntry::Kind::Hardlink) {
      archive_entry_set_hardlink(entry, join(destination, placed->hardlink).c_str());
    }
    // rwx bits only: a package gains no set-id or sticky bits.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_set_pathname(entry, join(destination, placed->path).c_str());

    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) return failure(archive_error_string(out.get()));
    if (archive_entry_size(entry) > 0 && described.kind != PackageEntry::Kind::Hardlink) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int r = archive_read_data_block(in.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return failure(archive_error_string(in.get()));
        if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN) {
          return failure(archive_error_string(out.get()));
        }
      }
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) return failure(archive_error_string(out.get()));
    ++unpacked;
  }
  if (archive_write_close(out.get()) < ARCHIVE_WARN) return tl::unexpected(std::string(archive_error_string(out.get())));
  // An empty package would replace the application with nothing.
  if (unpacked == 0) return tl::unexpected(update_error(UpdateErrorKind::EmptyPackage));
  return links_stay_inside(destination);
}

BundleMoves default_bundle_moves() {
  BundleMoves moves;
  moves.move = [](const fs::path& from, const fs::path& to) -> std::error_code {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return ec;
    // Another file system: copy, and drop the source only once the copy is whole.
    ec.clear();
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(to, ignored);
      return ec;
    }
    fs::remove_all(from, ec);
    return {};
  };
  moves.privileged_replace = os::privileged_replace;
  return moves;
}

tl::expected<void, std::string> replace_bundle(const fs::path& new_bundle, const fs::path& bundle,
                                               const BundleMoves& moves) {
  const auto privileged = [&]() -> tl::expected<void, std::string> {
    if (!moves.privileged_replace || !moves.privileged_replace(new_bundle, bundle)) {
      return tl::unexpected(update_error(UpdateErrorKind::MoveFailed));
    }
    return {};
  };
  auto aside_dir = make_temp_dir(bundle.parent_path(), "." + bundle.filename().string() + ".old-");
  if (!aside_dir) {
    if (is_permission_error(aside_dir.error())) return privileged();
    return tl::unexpected(aside_dir.error().message());
  }
  const fs::path aside = *aside_dir / bundle.filename();
  if (std::error_code ec = moves.move(bundle, aside)) {
    std::error_code ignored;
    fs::remove_all(*aside_dir, ignored);
    if (is_permission_error(ec)) return privileged();
    return tl::unexpected(ec.message());
  }
  if (std::error_code ec = moves.move(new_bundle, bundle)) {
    std::string text = ec.message();
    std::error_code ignored;
    if (fs::exists(bundle, ignored)) fs::remove_all(bundle, ignored);
    if (std::error_code back = moves.move(aside, bundle)) {
      return tl::unexpected(text + "; the installed version was kept at " + aside.string());
    }
    fs::remove_all(*aside_dir, ignored);
    return tl::unexpected(text);
  }
  std::error_code ignored;
  fs::remove_all(*aside_dir, ignored);
  return {};
}

fs::path restart_executable(const fs::path& bundle, const fs::path& running_executable) {
  if (running_executable.parent_path().generic_string().find("Contents/MacOS") == std::string::npos) {
    return running_executable;
  }
  const fs::path macos = bundle / "Contents" / "MacOS";
  if (auto name = bundle_executable_name(bundle / "Contents" / "Info.plist")) return macos / *name;
  return macos / running_executable.filename();
}

}  // namespace wendle::updates
