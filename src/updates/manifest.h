// The update manifest an endpoint answers with.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "updates/semver.h"
#include "wendle/app.h"

namespace wendle::updates {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct UpdateManifest {
  SemVer version;  // leading "v"s removed
  std::optional<std::string> notes;
  std::optional<Timestamp> pub_date;
  // Per-platform form when set; the single-package form otherwise, with
  // `url` and `signature` serving every platform.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::string url;
  std::string signature;
};

// Reads a parsed JSON document as a manifest; the failure is the reason the
// manifest is invalid.
tl::expected<UpdateManifest, std::string> read_manifest(const nlohmann::json& doc);

// The package for this platform: the single package, or the first of
// `target_keys` found in `platforms`; else the no-matching-key message.
tl::expected<PlatformEntry, std::string> select_package(const UpdateManifest& manifest,
                                                        const std::vector<std::string>& target_keys);

}  // namespace wendle::updates
