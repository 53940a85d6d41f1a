#pragma once
// The curation rows at the foot of the moderation page: the editor of the trusted namespaces
// and one row per experience that staff may feature on the home screen.
#include <string>
#include <string_view>
#include <vector>

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// The editor's text as the list it saves: split at every ",", each piece without the white
// space around it and then without its leading "@"s, empty pieces dropped; case and
// duplicates are kept.
std::vector<std::string> parse_trusted_namespaces(std::string_view text);
// The field bound to the cloud state's trusted-namespaces text and "Save namespaces".
void trusted_namespaces_editor(bool busy, CloudState& cloud);
// The mark of one mod, ticked as the cached list says: a change asks the server and shows
// only once the list fetched after it arrives.
void recommended_row(const std::string& mod_id, std::string_view version, bool recommended, bool busy,
                     CloudState& cloud);

}  // namespace cloud::ui
