/*
 * Parses the address before testing scheme and host, so text that fails parsing is refused.
 */
#include "cloud/storage_address.h"

#include "base/url.h"

namespace cloud {

bool is_storage_address(std::string_view url) {
    const auto parsed = base::parse_url(url);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && parsed->host && !parsed->host->empty();
}

}  // namespace cloud
