// The environment the web process starts with, set by the app and by the
// benchmark floors alike, before the first web view exists.
#pragma once

namespace wendle::platform {

// Sets the switches the web process reads from its environment at start-up
// (the rendering mode, the font lookups, the script engine's tiers). A value
// already in the environment wins, so each can still be tried from outside.
void prepare_web_process_environment();

}  // namespace wendle::platform
