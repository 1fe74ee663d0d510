/*
 * Tests that an operation passes only when its exact name was granted to that window label and the
 * embedded page is asking, and that a refusal names the operation.
 */
#include "bridge/permissions.h"

#include <gtest/gtest.h>

namespace wendle::platform {
namespace {

TEST(PermissionTable, GrantsPerWindowLabelAndOnlyForTheEmbeddedPage) {
  PermissionTable table;
  // Both grants go to "main", so the "other" row fails on its label alone.
  table.grant("main", "window.set_inner_size");
  table.grant("main", "event.listen");

  struct Case {
    const char* label;
    bool embedded;
    const char* op;
    bool allowed;
  };
  const Case cases[] = {
      {"main", true, "window.set_inner_size", true},
      {"main", true, "event.listen", true},
      {"main", false, "window.set_inner_size", false},  // another document in the window
      {"other", true, "window.set_inner_size", false},  // another window
      {"main", true, "window.set_title", false},
      {"main", true, "Window.set_inner_size", false},   // names are exact
      {"main", true, "", false},
  };
  for (const auto& c : cases) {
    auto result = table.check(c.label, c.embedded, c.op);
    EXPECT_EQ(result.has_value(), c.allowed) << c.label << " " << c.op;
    if (!result) {
      // The name is inserted as given; an empty one leaves two spaces after "Command".
      EXPECT_EQ(result.error(), std::string("Command ") + c.op + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace wendle::platform
