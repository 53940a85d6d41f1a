#pragma once
// The text edit's undo history: points of (cursor range, whole text). Changes are grouped: a
// point is taken once the text has been stable for a while or the caret has left the change,
// and at least every so often while it keeps changing. Times are the GUI's frame times in seconds.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ui::gui {

// Character indices: `primary` is where the caret is, `secondary` where the selection began.
struct CharRange {
    std::size_t primary = 0, secondary = 0;
    bool operator==(const CharRange&) const = default;
};

struct UndoPoint {
    CharRange range;
    std::string text;
    bool operator==(const UndoPoint&) const = default;
};

struct UndoSettings {
    std::size_t max_points = 100;
    double stable_time = 1.0;  // seconds without change before a point is taken
    double flux_time = 30.0;   // at most this long between points while the text keeps changing
};

class UndoHistory {
public:
    explicit UndoHistory(UndoSettings settings = {}) : settings_(settings) {}

    // Called once a frame with the edit's current state.
    void feed_state(double time, const CharRange& range, const std::string& text);
    // Pushes the point unless it equals the newest, and restarts the grouping.
    void add_undo(UndoPoint point);
    bool has_undo(const std::string& text) const;
    bool has_redo(const std::string& text) const;
    // The state to restore, or none.
    std::optional<UndoPoint> undo(const CharRange& range, const std::string& text);
    std::optional<UndoPoint> redo(const CharRange& range, const std::string& text);
    std::size_t size() const { return undos_.size(); }

private:
    void push(UndoPoint point);

    struct Flux {
        double start = 0;
        double last_change = 0;
        UndoPoint latest;
    };
    UndoSettings settings_;
    std::deque<UndoPoint> undos_;
    std::vector<UndoPoint> redos_;
    std::optional<Flux> flux_;
    // The caret of the last frame whose text was the newest point's: where the next change
    // starts from, which that point takes, so that undoing the change puts the caret back
    // there rather than where it stood when the point was first taken.
    std::optional<CharRange> caret_at_newest_;
};

}  // namespace ui::gui
