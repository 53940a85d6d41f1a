#pragma once
// The error panel: the application log's current problems in the game view's top-left corner.
// A maker sees the full text with links to the script lines; a player of somebody else's
// published mod sees a friendly line while the mod's maker is sent a report.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cloud/cloud_state.h"
#include "rune/value.h"
#include "sys/rect.h"

namespace editor {
class Editor;
}
namespace scripting {
class ModRunner;
}

namespace ui::gui {
class GuiContext;
}

namespace app {

struct ReportState {
    struct Sending {
        cloud::ReportReceiver answer;
    };
    struct Sent {};
    struct Failed {
        std::string error;
    };
    struct NotSent {};
    std::variant<Sending, Sent, Failed, NotSent> state;
};

// (source tag, message), compared by exact text.
using ProblemKey = std::pair<std::string, std::string>;
struct ProblemKeyHash {
    std::size_t operator()(const ProblemKey& key) const {
        return std::hash<std::string>()(key.first) * 31 ^ std::hash<std::string>()(key.second);
    }
};

// What a row found out about its mod: kept while the problem stays, as reading link files and
// morvic.md every frame costs more than a frame can spare.
struct RowFacts {
    std::optional<std::string> account;  // the signed-in account it was found for
    bool running = false;                // whether its mod was running then
    bool local = true;
    std::string display_name;
};

struct ErrorPanelState {
    std::unordered_map<ProblemKey, ReportState, ProblemKeyHash> reports;
    std::unordered_map<ProblemKey, RowFacts, ProblemKeyHash> rows;
    std::unordered_set<std::string> expanded;  // messages whose details were opened
    bool hidden = false;
};

// A running mod as the panel reads it.
struct PanelMod {
    std::string name;
    std::filesystem::path folder;
    std::filesystem::path entry_file;
    rune::Value state;
};

struct SourceLink {
    std::string label;  // "{path relative to the folder}:{line}"
    std::filesystem::path path;
    std::uint64_t line = 0;
    bool operator==(const SourceLink&) const = default;
};

// Every "….rn:{line}" mention that names a file of the folder, in order of first mention,
// one per label.
std::vector<SourceLink> find_source_links(std::string_view message, const std::filesystem::path& folder,
                                          const std::filesystem::path& entry_file);

// Each white-space separated word that is an absolute path (a leading "/" or a drive letter
// and ":\") becomes its last component; the white space stays.
std::string shorten_paths(std::string_view message);

// A script value as JSON: at most 13 levels, 100 list items, 200 characters of a string and
// `budget` values in all; infinities and NaN become null.
nlohmann::json state_to_json(const rune::Value& value, int depth, int& budget);

// The report of a problem: the message without the mod folder's own paths, and the state as
// compact JSON unless that runs over 32,768 bytes.
protocol::ErrorReport build_report(std::string_view message, const std::filesystem::path& folder,
                                const std::optional<rune::Value>& state);

// For a build failure, its first error, as "error: {text} at {file}:{line}:{column}" with the
// file's last path component: the report under the build-failure sentence starts with it.
std::optional<std::string> first_build_error(std::string_view message);

// The first 12 lines of a message and how many lines were left out.
std::pair<std::string, std::size_t> details_text(std::string_view message);

// Once per GUI frame: the panel over `view` (min x, min y, max x, max y in GUI points).
void error_panel(ErrorPanelState& state, ui::gui::GuiContext& gui, const sys::Rect& view, editor::Editor& editor,
                 const scripting::ModRunner& mods, const std::filesystem::path& mods_folder);
void error_panel(ErrorPanelState& state, ui::gui::GuiContext& gui, const sys::Rect& view, editor::Editor& editor,
                 const std::vector<PanelMod>& running, const std::filesystem::path& mods_folder);

}  // namespace app
