#include "shell/config.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge/window_operations.h"

namespace wendle {
namespace {

TEST(Config, IdentityAndMainWindow) {
  auto identity = app_identity();
  EXPECT_EQ(identity.product_name, "Wendle");
  EXPECT_EQ(identity.version, "0.5.5");
  EXPECT_EQ(identity.identifier, "io.wendle.app");
  auto window = main_window_definition();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Wendle");
  EXPECT_EQ(window.inner_width, 1200);
  EXPECT_EQ(window.inner_height, 860);
  EXPECT_TRUE(window.resizable);
}

TEST(Config, ThePageMayResizeAndListenButNotMoveRetitleOrReadTheClipboard) {
  auto table = permission_table();
  for (std::string_view op : {platform::ops::kWindowSetInnerSize, platform::ops::kWindowListenResize,
                              platform::ops::kWindowCurrent, platform::ops::kWindowInnerSize}) {
    EXPECT_TRUE(table.check("main", true, op)) << op;
    EXPECT_FALSE(table.check("main", false, op)) << op;  // only the embedded page
    EXPECT_FALSE(table.check("settings", true, op)) << op;
  }
  for (std::string_view op : {"shell.window.set_title", "shell.window.set_position", "shell.window.close",
                              "shell.clipboard.read_text", "shell.clipboard.write_text", "shell.dialog.open",
                              "shell.updater.install", "shell.webview.navigate", "shell.open"}) {
    auto refused = table.check("main", true, op);
    ASSERT_FALSE(refused) << op;
    EXPECT_EQ(refused.error(), "Command " + std::string(op) + " not allowed by ACL");
  }
}

TEST(Config, EveryGrantIsAnOperationTheWindowImplements) {
  auto table = permission_table();
  std::set<std::string_view> implemented(std::begin(platform::ops::kAll), std::end(platform::ops::kAll));
  for (std::string_view op : implemented) EXPECT_TRUE(table.is_granted("main", op)) << op;
  EXPECT_FALSE(table.is_granted("main", "shell.window.set_title"));
}

TEST(Config, ContextServesTheEmbeddedIndex) {
  auto context = build_application_context();
  ASSERT_TRUE(context.page_files);
  const PageFile* index = context.page_files("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->mime.starts_with("text/html")) << index->mime;
  EXPECT_NE(index->bytes.find("<title>Wendle</title>"), std::string_view::npos);
  EXPECT_EQ(context.page_files("/no-such-file"), nullptr);
}

}  // namespace
}  // namespace wendle
