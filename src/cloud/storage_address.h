#pragma once
// The object-storage addresses that the server hands out for uploading, checking and
// downloading assets. They reach the HTTP client only when they pass here, so a server cannot
// point the client at a file, another protocol or a local socket.
#include <string_view>

namespace cloud {

// An absolute http or https address with a host.
bool is_storage_address(std::string_view url);

}  // namespace cloud
