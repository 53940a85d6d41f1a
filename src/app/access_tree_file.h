#pragma once
// The GUI's accessibility tree written to a file whenever it changes (MORVIC_ACCESS_TREE), so
// that a window test finds a widget by its label, as a screen reader would, and clicks where it
// is drawn.
#include <filesystem>
#include <string>

#include "ui/accessibility.h"

namespace app {

// One line per node that has a label and bounds: the bounds in window pixels ("x0 y0 x1 y1",
// each rounded to a whole pixel), a tab, the label with its line ends as spaces.
std::string describe_tree(const ui::TreeUpdate& tree, float pixels_per_point);

class AccessTreeFile {
public:
    explicit AccessTreeFile(std::filesystem::path path) : path_(std::move(path)) {}
    // Rewrites the file when the tree's description changed since the last write.
    void write_if_changed(const ui::AccessibilityBridge& bridge, float pixels_per_point);

private:
    std::filesystem::path path_;
    std::string written_;
};

}  // namespace app
