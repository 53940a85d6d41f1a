#pragma once
// Which mod a folder given to `morvic submit` holds, and which of the account's server
// projects it goes to: the first steps of a submit, before anything is read from the server.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/publish/local_mod.h"
#include "protocol/link_file.h"
#include "protocol/project.h"

namespace cloud::cli {

struct SubmitTarget {
    publish::LocalMod mod;  // named by its mod id: "racer", or "@studio/racer" inside a namespace folder
    std::optional<std::string> namespace_;  // of the folder it sits in, without "@"
    std::optional<protocol::Installed> link;
    std::string project_name;
    const protocol::Project* project = nullptr;  // one of the account's; none: a new one is made
};

// Fails with a sentence for the user for a folder that is not a mod or a project name the server
// would refuse. None: a mod that `--all` passes over without a word (an invalid name, a
// tester's project, a linked mod without its project, or a namespace not the account's).
base::Result<std::optional<SubmitTarget>> find_submit_target(const std::filesystem::path& folder,
                                                             const std::optional<std::string>& name_option,
                                                             std::string_view server_url,
                                                             std::span<const protocol::Project> projects,
                                                             const std::optional<std::vector<std::string>>& namespaces,
                                                             bool in_batch);

// Project names the server takes: 1 to 64 bytes of a-z, 0-9, "-" and "_".
bool is_valid_project_name(std::string_view name);

}  // namespace cloud::cli
