/*
 * Builds a problem report, filling in the platform and app version itself.
 */
#include "protocol/error_report.h"

#include "protocol/invite.h"

namespace protocol {

ErrorReport make_error_report(std::string_view problem, std::string_view mod_folder,
                              std::optional<std::string> state) {
    std::string message;
    const std::string prefix = std::string(mod_folder) + "/";
    size_t from = 0;
    // With folder "C:/m", "C:/m/a.rn, C:/m/b.rn" becomes "a.rn, b.rn". An empty folder skips the
    // loop, as its prefix "/" would strip every slash.
    for (size_t at; !mod_folder.empty() && (at = problem.find(prefix, from)) != std::string_view::npos;
         from = at + prefix.size())
        message.append(problem.substr(from, at - from));
    message.append(problem.substr(from));
    // Dropped whole, since JSON cut short would not parse.
    if (state && state->size() > error_report_state_limit) state.reset();
    return {std::move(message), std::move(state), "windows", std::string(app_version)};
}

}  // namespace protocol
