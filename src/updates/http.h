// HTTPS GET requests for the updater, over libcurl: full certificate and
// host-name checks, no proxy, no timeout, redirects only to https.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace wendle::updates {

struct HttpOptions {
  std::string user_agent;
  // Trust this certificate authority file instead of the system's. Set only
  // by tests; nothing in the built-in configuration reaches it.
  std::optional<std::filesystem::path> test_ca_file;
};

struct HttpResponseHead {
  long status = 0;
  // Content-Length when it is only decimal digits (one leading "+" allowed).
  std::optional<std::uint64_t> content_length;
};

// Sends GET `url` with the Accept header `accept`. `on_head` is called once the final
// response's head has arrived; `on_body` for each piece of a 2xx body
// (other bodies are dropped), and returning false stops the transfer, which
// then fails. A transport failure yields its description.
tl::expected<HttpResponseHead, std::string> http_get(const std::string& url, std::string_view accept,
                                                     const HttpOptions& options,
                                                     const std::function<void(const HttpResponseHead&)>& on_head,
                                                     const std::function<bool(std::string_view)>& on_body);

// The standard reason phrase of a status code ("Not Found" for 404), or
// empty when the code has none.
std::string_view reason_phrase(long status);

// Content-Length rule: only decimal digits, one leading "+" allowed.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace wendle::updates
