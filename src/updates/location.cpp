#include "updates/location.h"

#include <sys/statvfs.h>

namespace wendle::updates {

bool is_translocated(const std::filesystem::path& bundle) {
  for (const auto& part : bundle) {
    if (part == "AppTranslocation") return true;
  }
  return false;
}

bool on_read_only_volume(const std::filesystem::path& path) {
  struct statvfs volume {};
  return ::statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
}

}  // namespace wendle::updates
