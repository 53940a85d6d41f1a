#pragma once
// The namespaces whose mods may run in every experience, shared by the whole process: cloud
// jobs store the server's list from worker threads while the main thread reads it for every
// trust test. Until the server has sent a list, MORVIC_TRUSTED_NAMESPACES stands in for it.
#include <span>
#include <string>
#include <vector>

namespace scripting {

// "morvic" first, then each item trimmed, without its leading '@'s and with ASCII letters
// lower-cased; empty items and repeats are left out.
std::vector<std::string> parse_namespace_list(std::span<const std::string> list);

// The server's list once it has sent one, else the environment's list, read afresh each call.
std::vector<std::string> trusted_namespaces();

// Replaces the list for the rest of the run: an empty list from the server leaves only
// "morvic" and so also turns the environment's list off.
void set_trusted_namespaces(std::span<const std::string> list);

// Whether MORVIC_WORKSPACE_MODE is present, whatever its value: then only the mods that an
// experience allows, or that come from a trusted namespace, may run.
bool workspace_mode();

}  // namespace scripting
