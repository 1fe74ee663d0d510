// The self-updater's section of the built-in configuration.
#pragma once

#include <string>
#include <vector>

namespace wendle {

struct UpdaterConfig {
  // Endpoint templates, asked in order.
  std::vector<std::string> endpoints;
  // The minisign public key in its standard text form.
  std::string pubkey;
};

}  // namespace wendle
