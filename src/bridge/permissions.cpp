#include "bridge/permissions.h"

namespace wendle::platform {

void PermissionTable::grant(std::string_view window_label, std::string_view operation) {
  auto it = grants_.find(window_label);
  if (it == grants_.end()) it = grants_.emplace(std::string(window_label), std::set<std::string, std::less<>>{}).first;
  it->second.emplace(operation);
}

bool PermissionTable::is_granted(std::string_view window_label, std::string_view operation) const {
  auto it = grants_.find(window_label);
  return it != grants_.end() && it->second.find(operation) != it->second.end();
}

tl::expected<void, std::string> PermissionTable::check(std::string_view window_label, bool embedded_page,
                                                       std::string_view operation) const {
  if (embedded_page && is_granted(window_label, operation)) return {};
  return tl::unexpected(not_allowed_text(operation));
}

std::string not_allowed_text(std::string_view operation) {
  std::string text = "Command ";
  text += operation;
  text += " not allowed by ACL";
  return text;
}

}  // namespace wendle::platform
