// Stand-in page table for trees without the page build: one document that
// says so, so the window still opens.
#include "wendle/page_files.h"

namespace wendle {
namespace {

constexpr PageFile kFiles[] = {
    {"/index.html", "text/html; charset=utf-8",
     "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>Wendle</title></head>"
     "<body style=\"background:#fff7ed;font-family:sans-serif\"><p>The board page is not part of this build.</p>"
     "</body></html>"},
};

}  // namespace

std::span<const PageFile> page_files() { return kFiles; }

const PageFile* find_page_file(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const PageFile& file : kFiles) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace wendle
