// The self-updater's own failure texts. Every one is written here and
// nowhere else; other failures carry the text of the component that failed
// (HTTP client, JSON reader, signature check, file system).
#pragma once

#include <string>
#include <string_view>

namespace wendle::updates {

enum class UpdateErrorKind {
  NoEndpoints,
  NoBundlePath,
  InsecureEndpoint,
  NoReleaseJson,
  UrlNotSet,
  SignatureNotSet,
  BadPubDate,         // detail: the date parser's text
  NoPlatformKey,      // detail: the tried keys in list notation
  DownloadStatus,     // detail: status number and reason phrase
  InsecurePackageUrl,
  PackageTooLarge,    // detail: the limit in bytes
  NotOwnFolder,
  ManagedByPackageManager,  // a folder the system's package manager installed
  RunFromDownload,    // a copy the system runs from where it was downloaded
  RunFromReadOnly,    // a copy on a read-only volume (a disk image)
  NotAProgramFolder,  // detail: what is missing
  UnsafeEntry,        // detail: the entry's path, then why
  EmptyPackage,
  MoveFailed,
};

// The text for `kind`; `detail` is placed where the kind's comment says.
std::string update_error(UpdateErrorKind kind, std::string_view detail = {});

}  // namespace wendle::updates
