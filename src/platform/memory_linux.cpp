#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace wendle::platform {

// glibc keeps a heap per thread and does not hand back freed pages in the
// middle of one by itself.
void release_free_memory() { malloc_trim(0); }

void share_one_heap() { mallopt(M_ARENA_MAX, 1); }

namespace {

// The libraries that the program maps only for the update check: libcurl,
// libsodium and libarchive and what they bring in that the window and the
// web view do not use. One start-up check leaves 5 to 9 MiB of their pages
// mapped (libcrypto's initialisation alone about 3 MiB), which would
// otherwise stay so for the whole run.
constexpr std::string_view kUpdateLibraries[] = {
    "libcurl.so",    "libssl.so",   "libcrypto.so", "libgnutls.so", "libp11-kit.so", "libssh2.so",
    "libnettle.so",  "libhogweed.so", "libgmp.so",  "libnghttp2.so", "librtmp.so",  "libldap-",
    "liblber-",      "libsasl2.so", "libsodium.so", "libarchive.so", "libacl.so",
};

bool is_update_library(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view library : kUpdateLibraries) {
    if (name.starts_with(library)) return true;
  }
  return false;
}

struct Range {
  unsigned long start = 0;
  unsigned long end = 0;
};

// Drops the pages of [start, end) that are the file's own bytes. In the
// relocated part of a library's read-only data, file pages and pages copied
// on write share one mapping; /proc/self/pagemap tells them apart, and as
// the mapping is read-only no page can turn into a copy meanwhile.
void drop_file_pages(int pagemap, const Range& r) {
  const unsigned long page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
  constexpr std::uint64_t kPresent = 1ULL << 63;
  constexpr std::uint64_t kFilePage = 1ULL << 61;
  std::uint64_t entries[512];
  unsigned long run = 0;  // start of the pages to drop, 0 when none
  const auto flush = [&](unsigned long at) {
    // The pages stay in the page cache; this only unmaps them from here.
    if (run != 0) madvise(reinterpret_cast<void*>(run), at - run, MADV_DONTNEED);
    run = 0;
  };
  unsigned long at = r.start;
  while (at < r.end) {
    const std::size_t count = std::min<std::size_t>(std::size(entries), (r.end - at) / page);
    const auto offset = static_cast<off_t>(at / page * sizeof entries[0]);
    const ssize_t got = pread(pagemap, entries, count * sizeof entries[0], offset);
    if (got <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof entries[0]; ++i, at += page) {
      const bool file_page = (entries[i] & kPresent) && (entries[i] & kFilePage);
      if (!file_page) flush(at);
      else if (run == 0) run = at;
    }
  }
  flush(at);
}

}  // namespace

void release_update_libraries() {
  // The mapping list alone (not smaps, which walks every page of every
  // mapping) finds the libraries' read-only mappings; a writable one keeps
  // what it holds, as something may write it meanwhile.
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  std::vector<Range> ranges;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    Range r;
    char perms[5] = {};
    int path_at = 0;
    if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &r.start, &r.end, perms, &path_at) != 3 || path_at == 0) {
      continue;
    }
    std::string_view path(line + path_at);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.remove_suffix(1);
    if (perms[1] != 'w' && perms[3] == 'p' && is_update_library(path)) ranges.push_back(r);
  }
  std::fclose(maps);
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return;
  for (const Range& r : ranges) drop_file_pages(pagemap, r);
  close(pagemap);
}

}  // namespace wendle::platform
