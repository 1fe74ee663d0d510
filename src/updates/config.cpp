#include "updates/build_config.h"
#include "updates/errors.h"
#include "updates/url.h"
#include "wendle/updater_config.h"

namespace wendle {

tl::expected<void, std::string> validate_updater_config(const UpdaterConfig& config) {
  for (const std::string& endpoint : config.endpoints) {
    auto parsed = updates::normalise_endpoint(endpoint);
    if (!parsed) return tl::unexpected(parsed.error());
    auto url = updates::parse_url(*parsed);
    if (!url) return tl::unexpected(url.error());
    if (url->scheme != "https") {
      return tl::unexpected(updates::update_error(updates::UpdateErrorKind::InsecureEndpoint));
    }
  }
  return {};
}

tl::expected<UpdaterConfig, std::string> load_updater_config() {
  UpdaterConfig config;
  std::string_view lines = updates::build::kEndpoints;
  while (!lines.empty()) {
    const std::size_t nl = lines.find('\n');
    std::string_view line = lines.substr(0, nl);
    if (!line.empty()) config.endpoints.emplace_back(line);
    if (nl == std::string_view::npos) break;
    lines.remove_prefix(nl + 1);
  }
  config.pubkey = updates::build::kPubkey;
  if (auto valid = validate_updater_config(config); !valid) return tl::unexpected(valid.error());
  return config;
}

}  // namespace wendle
