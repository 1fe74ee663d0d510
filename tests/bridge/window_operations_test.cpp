/*
 * Checks that two readers of JSON arguments accept well-formed input and refuse wrong types,
 * missing members and out-of-range sizes.
 */
#include "bridge/window_operations.h"

#include <gtest/gtest.h>

namespace wendle::platform {
namespace {

using nlohmann::json;

TEST(WindowSize, ReadsWholePhysicalPixels) {
  // A fractional size is accepted, and 900.4 reads as 900.
  auto size = read_physical_size(json{{"width", 1400}, {"height", 900.4}});
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1400);
  EXPECT_EQ(size->height, 900);
}

TEST(WindowSize, RefusesWhatTheWindowCannotTake) {
  // Text is not converted to a number, and 0, -800 and 1e9 are refused although they are numbers.
  const json cases[] = {
      json(nullptr),
      json::array({800, 600}),
      json{{"width", 800}},
      json{{"width", "800"}, {"height", 600}},
      json{{"width", 800}, {"height", nullptr}},
      json{{"width", 0}, {"height", 600}},
      json{{"width", -800}, {"height", 600}},
      json{{"width", 800}, {"height", 1e9}},
  };
  for (const auto& args : cases) EXPECT_FALSE(read_physical_size(args)) << args.dump();
}

TEST(RouteTyping, TakesOnlyABooleanOn) {
  // The extra label has no effect, while 1 and "true" below are not converted to a boolean.
  EXPECT_EQ(read_route_typing(json{{"label", "main"}, {"on", true}}), true);
  EXPECT_EQ(read_route_typing(json{{"on", false}}), false);
  const json refused[] = {json(nullptr), json(true), json::object(), json{{"on", 1}}, json{{"on", "true"}}};
  for (const auto& args : refused) EXPECT_FALSE(read_route_typing(args)) << args.dump();
}

}  // namespace
}  // namespace wendle::platform
