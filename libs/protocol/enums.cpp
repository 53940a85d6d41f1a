/*
 * Looks up display names by using a value's position as an index into a list, and sorts scopes by
 * that same position.
 */
#include "protocol/enums.h"

#include <algorithm>

namespace protocol {
namespace {

// The index is not checked, so the value must be below N. The array may be a temporary: the
// returned view points at a string literal, which outlives it.
template <typename E, size_t N>
std::string_view pick(E value, const std::array<std::string_view, N>& names) {
    return names[static_cast<size_t>(value)];
}

}  // namespace

// Each list here must follow the declaration order of its enumeration: FreeToUse is 2 and picks
// the third name.
std::string_view display_name(License value) {
    return pick(value, std::array<std::string_view, 3>{"PlayOnly", "RemixWithCredit", "FreeToUse"});
}
std::string_view display_name(ProjectRole value) {
    return pick(value, std::array<std::string_view, 3>{"Owner", "Collaborator", "Tester"});
}
std::string_view display_name(Violence value) {
    return pick(value, std::array<std::string_view, 4>{"None", "Cartoon", "Fantasy", "Realistic"});
}
std::string_view display_name(Fear value) {
    return pick(value, std::array<std::string_view, 3>{"None", "MildSpooky", "Horror"});
}
std::string_view display_name(ReportKind value) {
    return pick(value, std::array<std::string_view, 3>{"Experience", "Player", "Room"});
}
std::string_view display_name(ReportReason value) {
    return pick(value, std::array<std::string_view, 7>{"NotAllowed", "ContactOrLinks", "Bullying", "WrongTags",
                                                       "Copied", "Cheating", "Other"});
}
std::string_view display_name(ClaimProof value) {
    return pick(value, std::array<std::string_view, 3>{"Inside", "Token", "Records"});
}

// content_hash relies on this order, so reordering the Scope enumerators would change the hash of
// packages with several permissions.
void sort_scopes(std::vector<Scope>& scopes) { std::stable_sort(scopes.begin(), scopes.end()); }

}  // namespace protocol
