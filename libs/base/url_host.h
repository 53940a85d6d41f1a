#pragma once
// The host of a URL with a special scheme (http, https, ws, wss, ftp), read as browsers read
// it; url.cpp's parser calls it once it has cut the host out of the authority.
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace base {

struct ParsedHost {
    std::string text;  // the serialised host
    Url::HostKind kind = Url::HostKind::domain;
};

// `raw`: the host as written, still percent-encoded. None when it is no valid host.
std::optional<ParsedHost> parse_special_host(std::string_view raw);

}  // namespace base
