#include "ui/gui/undo_history.h"

#include <utility>

namespace ui::gui {

void UndoHistory::push(UndoPoint point) {
    if (!undos_.empty() && undos_.back() == point) return;
    undos_.push_back(std::move(point));
    while (undos_.size() > settings_.max_points) undos_.pop_front();
}

// A change starts a flux; the flux becomes a point once it has been stable for `stable_time`,
// or when it has run for `flux_time`, or once the caret moves away from it. Only text changes
// start a flux: moving the caret alone does not.
void UndoHistory::feed_state(double time, const CharRange& range, const std::string& text) {
    if (undos_.empty()) {
        push({range, text});
        return;
    }
    if (!flux_) {
        if (undos_.back().text == text) {
            caret_at_newest_ = range;
            return;
        }
        if (caret_at_newest_) undos_.back().range = *std::exchange(caret_at_newest_, std::nullopt);
        flux_ = Flux{time, time, {range, text}};
        redos_.clear();
        return;
    }
    if (flux_->latest.text != text) {
        flux_->last_change = time;
        redos_.clear();
    } else if (flux_->latest.range != range) {
        // The caret left the change for somewhere else: the change is done, and what is typed
        // there next is undone on its own, back to that place.
        push(std::move(flux_->latest));
        flux_.reset();
        caret_at_newest_ = range;
        return;
    }
    flux_->latest = {range, text};
    if (time - flux_->last_change >= settings_.stable_time || time - flux_->start >= settings_.flux_time) {
        push(std::move(flux_->latest));
        flux_.reset();
    }
}

void UndoHistory::add_undo(UndoPoint point) {
    push(std::move(point));
    flux_.reset();
    caret_at_newest_.reset();  // the point carries its own caret
}

bool UndoHistory::has_undo(const std::string& text) const {
    return !undos_.empty() && (undos_.size() > 1 || undos_.back().text != text);
}

bool UndoHistory::has_redo(const std::string& text) const {
    return !redos_.empty() && !undos_.empty() && undos_.back().text == text;
}

std::optional<UndoPoint> UndoHistory::undo(const CharRange& range, const std::string& text) {
    if (!has_undo(text)) return std::nullopt;
    flux_.reset();
    if (undos_.back().text == text) {
        redos_.push_back(std::move(undos_.back()));
        undos_.pop_back();
    } else {
        redos_.push_back({range, text});
    }
    return undos_.back();
}

std::optional<UndoPoint> UndoHistory::redo(const CharRange& range, const std::string& text) {
    (void)range;
    if (!has_redo(text)) return std::nullopt;
    flux_.reset();
    undos_.push_back(std::move(redos_.back()));
    redos_.pop_back();
    return undos_.back();
}

}  // namespace ui::gui
