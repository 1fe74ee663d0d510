// The permission table for the shell's own page operations (window queries,
// resizing, event subscriptions). Back-end commands never pass through it.
//
// A call runs only when the calling window's label holds a grant for the
// operation and the call came from the embedded page; everything else is
// refused with "Command NAME not allowed by ACL". No GUI includes here.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace wendle::platform {

class PermissionTable {
 public:
  // Grants `operation` (its full name, e.g. "window|set_inner_size") to the
  // window labelled `window_label`.
  void grant(std::string_view window_label, std::string_view operation);

  bool is_granted(std::string_view window_label, std::string_view operation) const;

  // Succeeds when the call may run. `embedded_page` is false for a caller
  // whose document is not the program's own page.
  tl::expected<void, std::string> check(std::string_view window_label, bool embedded_page,
                                        std::string_view operation) const;

 private:
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> grants_;
};

// The refusal text for `operation`.
std::string not_allowed_text(std::string_view operation);

}  // namespace wendle::platform
