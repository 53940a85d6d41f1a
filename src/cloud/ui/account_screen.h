#pragma once
// The page of the selected Account tab: its title, then the tab's sections in their fixed
// order, with the texts between them. Rows that act on the server belong to their own
// screens; the page only places them and lends them what they read.
#include <filesystem>

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// `saves` is the data folder; the rows that install a release use the mods folder beside it.
void account_screen(CloudState& state, const std::filesystem::path& saves);

}  // namespace cloud::ui
