/*
 * Turns settings text into key and value pairs in one pass over its lines; the pairs are views
 * into the caller's text, which must outlive them.
 */
#include "base/settings_text.h"

#include "base/text.h"

namespace base {

std::vector<std::pair<std::string_view, std::string_view>> parse_settings(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    for (std::string_view line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        entries.emplace_back(trim_unicode(line.substr(0, eq)), trim_unicode(line.substr(eq + 1)));
    }
    return entries;
}

}  // namespace base
