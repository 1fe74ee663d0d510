#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace wendle::platform {

// glibc keeps a heap per thread and does not hand back freed pages in the
// middle of one by itself.
void release_free_memory() { malloc_trim(0); }

namespace {

// The libraries that the program maps only for the update check: libcurl,
// libsodium and libarchive and what they bring in that the window and the
// web view do not use. One start-up check touches about 4 MiB of their
// pages (libcrypto's initialisation alone 2.5 MiB), which would otherwise
// stay mapped for the whole run.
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

struct Mapping {
  unsigned long start = 0;
  unsigned long end = 0;
  bool candidate = false;  // a read-only private mapping of one of the libraries
  bool changed = false;    // holds pages of its own (copied on write, swapped or locked)
  bool resident = false;
};

}  // namespace

void release_update_libraries() {
  std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return;
  std::vector<Mapping> drop;
  Mapping current;
  const auto finish = [&] {
    if (current.candidate && current.resident && !current.changed) drop.push_back(current);
    current = {};
  };
  char line[4096];
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[5] = {};
    int path_at = 0;
    if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &path_at) == 3 && path_at > 0) {
      finish();
      std::string_view path(line + path_at);
      while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.remove_suffix(1);
      current.start = start;
      current.end = end;
      // Only pages that are the file's own bytes can be read back unchanged:
      // a writable mapping, or one whose pages were copied on write (the
      // relocated read-only data), keeps what it holds.
      current.candidate = perms[1] != 'w' && perms[3] == 'p' && is_update_library(path);
      continue;
    }
    unsigned long kib = 0;
    char field[32] = {};
    if (std::sscanf(line, "%31[^:]: %lu", field, &kib) != 2) continue;
    if (std::strcmp(field, "Rss") == 0) {
      current.resident = kib > 0;
    } else if (kib > 0 && (std::strcmp(field, "Anonymous") == 0 || std::strcmp(field, "Swap") == 0 ||
                           std::strcmp(field, "Locked") == 0)) {
      current.changed = true;
    }
  }
  finish();
  std::fclose(smaps);
  for (const Mapping& m : drop) {
    // The pages stay in the page cache; this only unmaps them from here.
    madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED);
  }
}

}  // namespace wendle::platform
