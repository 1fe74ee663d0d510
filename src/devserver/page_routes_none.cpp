// Build without the page: only the command routes exist.
#include "page_routes.h"

namespace wendle::devserver {
void add_page_routes(httplib::Server&) {}
}
