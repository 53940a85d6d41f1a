#pragma once
// Which editor tabs and tool panels each experience had open, kept per experience in the
// saves folder so that switching experiences brings each one's layout back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::gui {

struct PanelState {
    std::string title;
    bool open = false;
    bool docked = false;
    bool operator==(const PanelState&) const = default;
};

using LayoutEntry = std::pair<std::string, std::string>;

// What the layout needs of the editor.
class LayoutEditor {
public:
    virtual ~LayoutEditor() = default;
    virtual std::vector<LayoutEntry> ui_state_entries() const = 0;
    virtual void restore_ui_state(const std::vector<LayoutEntry>& entries) = 0;
    virtual void close_unchanged_tabs() = 0;
    // True when the editor was just shown on the files of this experience by the dialog that
    // made it: those tabs are what the new experience starts with.
    virtual bool made_for(std::string_view experience) const = 0;
};

// What the layout needs of the World: the running experience and its tool panels.
class LayoutWorld {
public:
    virtual ~LayoutWorld() = default;
    virtual std::string current_experience() const = 0;
    virtual std::vector<PanelState> tool_panels() const = 0;
    // Whether a panel with that title was found.
    virtual bool set_panel_open(const std::string& title, bool open, bool docked) = 0;
};

// Settings lines: "key = value", split at the first "=", both sides trimmed; lines without
// "=" are skipped.
std::vector<LayoutEntry> parse_layout_entries(std::string_view text);

// A "panel" value "title|open|docked"; the title may itself hold "|".
std::optional<PanelState> parse_panel_value(std::string_view value);

class PanelLayout {
public:
    // A panel state restored this many frames after a switch is still applied to late panels.
    static constexpr std::uint64_t kRestoreFrames = 300;
    static constexpr std::uint64_t kSaveEveryFrames = 60;

    // Deletes the older single-file layout "ui.txt" of the saves folder.
    explicit PanelLayout(std::filesystem::path saves);

    void update(std::uint64_t frame, LayoutEditor& editor, LayoutWorld& world);
    void save(const LayoutEditor& editor, const LayoutWorld& world);

    static std::filesystem::path file_path(const std::filesystem::path& saves, std::string_view experience);

    bool restoring() const { return restoring_; }
    const std::string& experience() const { return experience_; }

private:
    bool restoring_ = false;
    std::uint64_t restore_start_ = 0;
    std::filesystem::path saves_;
    std::string experience_;
    std::vector<PanelState> pending_;
    std::string last_text_;
};

}  // namespace ui::gui
