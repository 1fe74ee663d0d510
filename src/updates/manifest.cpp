#include "updates/manifest.h"

#include "updates/errors.h"

#include "updates/url.h"
#include "wendle/memo.h"

namespace wendle::updates {
namespace {

using Json = nlohmann::json;

std::string type_error(const Json& value, std::string_view expected) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected);
}

tl::expected<std::string, std::string> read_url(const Json& value, std::string_view where) {
  if (!value.is_string()) return tl::unexpected(type_error(value, "a URL string for " + std::string(where)));
  auto parsed = parse_url(value.get<std::string>());
  if (!parsed) return tl::unexpected(parsed.error());
  return value.get<std::string>();
}

tl::expected<std::optional<std::string>, std::string> read_optional_string(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return tl::unexpected(type_error(*it, "a string for `" + std::string(key) + "`"));
  return std::optional<std::string>(it->get<std::string>());
}

tl::expected<PlatformEntry, std::string> read_platform_entry(const std::string& key, const Json& value) {
  if (!value.is_object()) return tl::unexpected(type_error(value, "struct PlatformEntry for platform `" + key + "`"));
  PlatformEntry entry;
  auto url = value.find("url");
  if (url == value.end()) return tl::unexpected("missing field `url` in platform `" + key + "`");
  auto signature = value.find("signature");
  if (signature == value.end()) return tl::unexpected("missing field `signature` in platform `" + key + "`");
  auto read = read_url(*url, "`url`");
  if (!read) return tl::unexpected(read.error());
  if (!signature->is_string()) return tl::unexpected(type_error(*signature, "a string for `signature`"));
  entry.url = std::move(*read);
  entry.signature = signature->get<std::string>();
  return entry;
}

}  // namespace

tl::expected<UpdateManifest, std::string> read_manifest(const Json& doc) {
  if (!doc.is_object()) return tl::unexpected(type_error(doc, "struct UpdateManifest"));
  UpdateManifest m;

  auto version = doc.find("version");
  if (version == doc.end()) version = doc.find("name");
  if (version == doc.end()) return tl::unexpected(std::string("missing field `version`"));
  if (!version->is_string()) return tl::unexpected(type_error(*version, "a version string"));
  std::string_view version_text = version->get_ref<const std::string&>();
  while (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto parsed = parse_semver(version_text);
  if (!parsed) return tl::unexpected(parsed.error());
  m.version = std::move(*parsed);

  auto notes = read_optional_string(doc, "notes");
  if (!notes) return tl::unexpected(notes.error());
  m.notes = std::move(*notes);

  auto pub_date = read_optional_string(doc, "pub_date");
  if (!pub_date) return tl::unexpected(pub_date.error());
  if (*pub_date) {
    auto when = parse_timestamp(**pub_date);
    if (!when) return tl::unexpected(update_error(UpdateErrorKind::BadPubDate, when.error()));
    m.pub_date = *when;
  }

  if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return tl::unexpected(type_error(*platforms, "a map of platforms"));
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_platform_entry(key, value);
      if (!entry) return tl::unexpected(entry.error());
      entries.emplace(key, std::move(*entry));
    }
    m.platforms = std::move(entries);
    return m;
  }

  auto url = doc.find("url");
  if (url == doc.end() || url->is_null()) {
    return tl::unexpected(update_error(UpdateErrorKind::UrlNotSet));
  }
  auto signature = doc.find("signature");
  if (signature == doc.end() || signature->is_null()) {
    return tl::unexpected(update_error(UpdateErrorKind::SignatureNotSet));
  }
  auto read = read_url(*url, "`url`");
  if (!read) return tl::unexpected(read.error());
  if (!signature->is_string()) return tl::unexpected(type_error(*signature, "a string for `signature`"));
  m.url = std::move(*read);
  m.signature = signature->get<std::string>();
  return m;
}

tl::expected<PlatformEntry, std::string> select_package(const UpdateManifest& manifest,
                                                        const std::vector<std::string>& target_keys) {
  if (!manifest.platforms) return PlatformEntry{manifest.url, manifest.signature};
  for (const std::string& key : target_keys) {
    if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
  }
  std::string list = "[";
  for (std::size_t i = 0; i < target_keys.size(); ++i) {
    if (i) list += ", ";
    list += "\"" + target_keys[i] + "\"";
  }
  list += "]";
  return tl::unexpected(update_error(UpdateErrorKind::NoPlatformKey, list));
}

}  // namespace wendle::updates
