#pragma once
// The signed-in part of the Account window: the offered tabs with the selection kept valid,
// then either a tab row above the page (narrow) or a tab column beside it (wide), and the
// scroll area both layouts put the selected tab's page in.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// The available width from which the tabs stand in a column beside the page.
inline constexpr float kWideLayoutWidth = 560;

// `saves` is the data folder the pages find the mods folder beside; `page_height` the page
// area's height.
void account_forms(CloudState& state, const std::filesystem::path& saves, float page_height);

// The tab column, the item spacing, then the page area, with a line in the gap between them.
void account_wide_layout(const std::vector<std::uint8_t>& tabs, std::uint8_t& current, std::size_t requests,
                         float page_height, const std::function<void()>& page);
// A vertical scroll area "account_page" at least `min_height` high holding the page.
void account_page_area(float min_height, const std::function<void()>& page);

}  // namespace cloud::ui
