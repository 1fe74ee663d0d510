#include "shell/config.h"

#include <stdexcept>

#include "bridge/window_operations.h"
#include "wendle/page_files.h"

#ifndef WENDLE_VERSION
#error "WENDLE_VERSION must come from the build"
#endif

namespace wendle {

platform::AppIdentity app_identity() {
  return platform::AppIdentity{std::string(kProductName), WENDLE_VERSION, std::string(kAppIdentifier)};
}

platform::WindowDefinition main_window_definition() {
  platform::WindowDefinition window;
  window.label = kMainWindowLabel;
  window.title = kProductName;
  window.inner_width = 1200;
  window.inner_height = 860;
  window.resizable = true;
  return window;
}

platform::PermissionTable permission_table() {
  platform::PermissionTable table;
  for (std::string_view operation : platform::ops::kAll) table.grant(kMainWindowLabel, operation);
  return table;
}

platform::ShellContext build_application_context() {
  platform::ShellContext context;
  context.identity = app_identity();
  context.window = main_window_definition();
  if (!find_page_file("/index.html")) throw std::runtime_error("the embedded page has no /index.html");
  context.page_files = [](std::string_view path) { return find_page_file(path); };
  context.permissions = permission_table();
  return context;
}

}  // namespace wendle
