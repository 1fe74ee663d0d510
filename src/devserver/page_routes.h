// Serves the embedded board page at "/" and "/assets/...", when the page
// is part of the build.
#pragma once

#include <httplib.h>

namespace wendle::devserver {
void add_page_routes(httplib::Server& server);
}
