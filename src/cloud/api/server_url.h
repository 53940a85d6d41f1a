#pragma once
// The one gate every server address passes before anything talks to it: reduced to its
// origin, HTTPS anywhere, plain HTTP only for this device.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cloud/api/client.h"

namespace cloud::api {

// `server` as typed or stored; `token` is handed on untouched, and dropped on a refusal.
base::Result<CloudClient> normalize_server_url(std::string_view server, std::optional<std::string> token);

// The origin `server` normalises to, or empty text when it is refused: the base of links to the
// server's own pages ("{}/terms").
std::string server_page_base(std::string_view server);

}  // namespace cloud::api
