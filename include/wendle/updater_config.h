// The self-updater's section of the built-in configuration.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace wendle {

struct UpdaterConfig {
  // Endpoint templates, asked in order. Each is an https URL whose text may
  // hold the placeholders {{current_version}}, {{target}}, {{arch}} and
  // {{bundle_type}}.
  std::vector<std::string> endpoints;
  // Base64 of the minisign public key in its standard text form (an
  // untrusted-comment line and the key line, each ended by a line break).
  std::string pubkey;
  // A certificate authority file trusted instead of the system's. Only test
  // builds set it; the built-in configuration never does.
  std::optional<std::filesystem::path> test_ca_file;
};

// The configuration built into this program (the WENDLE_UPDATE_ENDPOINT and
// WENDLE_UPDATE_PUBKEY CMake cache settings), validated: an endpoint that is
// not a URL fails with the URL parser's text, and one that is not https
// fails with "The configured updater endpoint must use a secure protocol
// like `https`.". Start-up treats a failure as fatal.
tl::expected<UpdaterConfig, std::string> load_updater_config();

// The validation that load_updater_config applies, for any endpoint list.
tl::expected<void, std::string> validate_updater_config(const UpdaterConfig& config);

}  // namespace wendle
