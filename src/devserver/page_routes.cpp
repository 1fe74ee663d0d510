#include "page_routes.h"

#include "wendle/page_files.h"

namespace wendle::devserver {

void add_page_routes(httplib::Server& server) {
  server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const PageFile* file = find_page_file(req.path);
    if (!file) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(std::string(file->bytes), std::string(file->mime));
  });
}

}  // namespace wendle::devserver
