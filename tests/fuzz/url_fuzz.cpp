// Fuzz target over the URL parser: any bytes give a URL or none, never a crash; the host of
// a special URL is never empty and reads back as itself, so a server origin made from it is
// settled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto url = base::parse_url(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url || !url->host || url->host_kind == base::Url::HostKind::opaque || url->scheme == "file") return 0;
    if (url->host->empty()) std::abort();
    const auto again = base::parse_url(url->scheme + "://" + *url->host + "/");
    if (!again || again->host != url->host || again->host_kind != url->host_kind) std::abort();
    return 0;
}
