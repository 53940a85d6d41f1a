#pragma once
// The entries of the package drop-down: the user's own name first, then each namespace.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cloud::ui {

// Inside the open drop-down. `choice` none stands for the user's own name; some holds a
// namespace without its "@".
void package_entries(std::optional<std::string>& choice, std::string_view own_name,
                     std::span<const std::string> namespaces);

}  // namespace cloud::ui
