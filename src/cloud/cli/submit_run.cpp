/*
 * Turns a signed-in submit into calls of submit_mod(): one for a single folder, or one for each
 * folder mod_candidates() finds. The project list is fetched once, before the folders are looked
 * at, and shared by all the calls. For a batch, submit_all() adds the account's namespaces, counts
 * the outcomes and goes on to the next folder when a mod fails.
 */
#include "cloud/cli/submit_run.h"

#include <fmt/format.h>

#include <cstdio>
#include <set>

#include "base/file_status.h"
#include "base/text.h"
#include "cloud/cli/submit_mod.h"
#include "cloud/endpoints/namespaces.h"
#include "cloud/endpoints/projects.h"
#include "cloud/mod_link.h"

namespace cloud::cli {
namespace fs = std::filesystem;
namespace {

// The folder's entries sorted by path; `ec` tells whether it could be opened at all. A read
// that fails part way through starts again from the top, keeping what it had, so that a read
// error costs no entry the folder can still give; a pass that brings nothing new ends it.
std::vector<fs::path> sorted_entries(const fs::path& folder, std::error_code& ec) {
    // The set gives the order and drops what a repeated pass reads again. If pass one gives a and
    // b before an error and pass two gives a, b and c before another, a third pass follows; if
    // that one adds nothing, the loop ends with three entries.
    std::set<fs::path> entries;
    for (bool again = true; again;) {
        std::error_code step;
        auto it = fs::directory_iterator(folder, step);
        if (step) {
            // Opening the folder again may fail after a partly read pass; the entries already held
            // then count for more than the error.
            if (entries.empty()) ec = step;
            break;
        }
        bool fresh = false;
        for (; !step && it != fs::directory_iterator(); it.increment(step)) fresh |= entries.insert(it->path()).second;
        again = step && fresh;
    }
    return {entries.begin(), entries.end()};
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool holds_mod(const fs::path& folder) {
    const std::string name = folder.filename().native();
    // The UTF-8 test is needed for folders inside a namespace, whose names mod_candidates() has
    // not tested itself.
    return base::is_valid_utf8(name) &&
           (read_mod_link(folder) || base::is_regular_file(folder / "mod.rn") || base::is_regular_file(folder / (name + ".rn")));
}

base::Status submit_all(const SubmitOptions& options, const api::CloudClient& client,
                        const std::vector<protocol::Project>& projects) {
    // A failed fetch becomes an empty list, which makes batch_skips() pass over new, unlinked mods
    // in a namespace while the others are still tried.
    const std::vector<std::string> namespaces = endpoints::get_namespaces(client).value_or(std::vector<std::string>{});
    const std::vector<fs::path> candidates = TRY(mod_candidates(options.folder));
    if (candidates.empty()) {
        fmt::print("No mod folders found in {}.\n", options.folder.string());
        return {};
    }
    int submitted = 0, skipped = 0, failed = 0;
    for (const fs::path& folder : candidates) {
        const auto outcome = submit_mod(options, client, client.server, projects, namespaces, folder, true);
        if (!outcome) {
            std::fflush(stdout);  // the report lands after what the mod printed before it failed
            fmt::print(stderr, "  ! {}: {}\n", folder.string(), outcome.error());
            ++failed;
        } else {
            // A dry run that gets to its end is not marked skipped either, hence the other wording
            // in the summary.
            ++(outcome->skipped ? skipped : submitted);
        }
    }
    fmt::print("\nSummary ({}): {} {}, {} skipped, {} failed\n", client.server, submitted,
               options.dry_run ? "would submit" : "submitted", skipped, failed);
    if (failed) return base::fail(fmt::format("{} mod(s) failed to submit", failed));
    return {};
}

}  // namespace

base::Result<std::vector<fs::path>> mod_candidates(const fs::path& mods) {
    std::error_code ec;
    const fs::path root = fs::canonical(mods, ec);
    if (ec) return base::fail(fmt::format("{}: {}", mods.string(), ec.message()));
    if (!is_folder(root)) return base::fail(fmt::format("{}: expected a mods directory", root.string()));
    const std::vector<fs::path> entries = sorted_entries(root, ec);
    if (ec) return base::fail(fmt::format("{}: {}", root.string(), ec.message()));

    std::vector<fs::path> candidates;
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().native();
        if (!base::is_valid_utf8(name) || !is_folder(entry) || name.starts_with('.')) continue;
        if (!name.starts_with('@')) {
            candidates.push_back(entry);
            // An "@" folder is searched one level deep and is never a candidate itself.
            continue;
        }
        std::error_code unreadable;  // a namespace folder that cannot be listed holds none
        for (const fs::path& inner : sorted_entries(entry, unreadable))
            if (is_folder(inner) && !inner.filename().native().starts_with('.')) candidates.push_back(inner);
    }
    std::erase_if(candidates, [](const fs::path& folder) { return !holds_mod(folder); });
    return candidates;
}

base::Status run_submit(const SubmitOptions& options, const api::CloudClient& client) {
    const std::vector<protocol::Project> projects = TRY(endpoints::get_projects(client));
    if (options.all) return submit_all(options, client, projects);
    // No namespaces are fetched for a single folder, as only batch_skips() looks at them.
    TRY_VOID(submit_mod(options, client, client.server, projects, std::nullopt, options.folder, false));
    return {};
}

}  // namespace cloud::cli
