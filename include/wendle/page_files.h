// The board page's files, built into the program. The page build (page/)
// generates the table; the desktop shell and the development server both
// serve from it and from nothing else.
#pragma once

#include <span>
#include <string_view>

namespace wendle {

struct PageFile {
  std::string_view path;  // absolute URL path, e.g. "/index.html", "/assets/app-1a2b3c4d.js"
  std::string_view mime;  // Content-Type to serve it with, charset included for text
  std::string_view bytes;
};

// Every page file, "/index.html" among them.
std::span<const PageFile> page_files();
// The file at `path` ("/" counts as "/index.html"), or nullptr.
const PageFile* find_page_file(std::string_view path);

}  // namespace wendle
