/*
 * Prints how a mod folder differs from a revision on the server. Both sides become maps from path
 * to text, and the lists in the given changes decide which paths are looked up in them. A path
 * without an entry in the local map has no text to show, which is how binary files are told apart.
 * Paths and file contents pass through shown() on their way to the terminal.
 */
#include "cloud/cli/print_diff.h"

#include <fmt/format.h>

#include <map>

#include "cloud/endpoints/packages.h"
#include "cloud/publish/inline_diff.h"
#include "cloud/publish/package_texts.h"
#include "scripting/text_lines.h"
#include "sys/log.h"

namespace cloud::cli {
namespace {

using Texts = std::map<std::string, std::string>;

// The first two bound a changed file's diff: unchanged lines kept around a change, and entries in
// all. The third bounds how much of a new file is printed.
constexpr std::size_t kContextLines = 3;
constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kNewFileLines = 40;

Texts server_texts(const api::CloudClient& client, const std::optional<std::string>& project_id,
                   const std::optional<std::string>& revision_id) {
    if (!project_id || !revision_id) return {};
    const auto download = endpoints::get_revision_package(client, *project_id, *revision_id);
    // The failure is dropped on purpose: an empty map still lets the report go on, with changed
    // files diffed against nothing.
    if (!download) return {};
    return publish::package_file_texts(download->package);
}

// A server's (or a file's) text as the terminal gets it: tabs as they are, every other control
// and invisible character escaped, so the text cannot drive the terminal.
std::string shown(std::string_view text) {
    std::string out;
    // Copies the text tab by tab, escaping only the pieces between. For "a\tb" the first pass adds
    // "a" and a tab and moves start to 2; the second finds no tab, adds "b" and returns. Empty
    // text returns on the first pass.
    for (size_t start = 0;;) {
        const size_t tab = text.find('\t', start);
        out += sys::log_name(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        out += '\t';
        start = tab + 1;
    }
}

// The pointer refers into the map, so it holds only while the map lives. Null means no text under
// that path, which differs from an empty text.
const std::string* text_of(const Texts& texts, const std::string& path) {
    const auto found = texts.find(path);
    return found == texts.end() ? nullptr : &found->second;
}

void print_changed(const std::string& path, const std::string& local, const Texts& server) {
    fmt::print("--- server/{}\n+++ local/{}\n", shown(path), shown(path));
    const std::string* old_text = text_of(server, path);
    const publish::InlineDiff diff = publish::inline_line_diff(old_text ? *old_text : std::string(), local, kContextLines, kMaxEntries);
    for (const publish::InlineDiffEntry& entry : diff.entries) {
        // A gap entry stands for skipped lines and prints as a separator; the others print their
        // mark directly before the line, as a unified diff does.
        if (entry.gap) fmt::print("@@ ... @@\n");
        else fmt::print("{}{}\n", entry.mark, shown(entry.text));
    }
    if (diff.truncated) fmt::print("... (diff truncated)\n");
}

void print_new(const std::string& path, const std::string& text) {
    // The heading gives the whole count although at most kNewFileLines are shown: 45 lines print
    // 40 and then "5 more lines".
    const std::size_t count = publish::text_line_count(text);
    fmt::print("+++ local/{} (new file, {} lines)\n", shown(path), count);
    const std::vector<std::string_view> lines = scripting::text_lines(text);
    for (std::size_t i = 0; i < lines.size() && i < kNewFileLines; ++i) fmt::print("+{}\n", shown(lines[i]));
    if (count > kNewFileLines) fmt::print("... ({} more lines)\n", count - kNewFileLines);
}

}  // namespace

void print_diff(const api::CloudClient& client, const std::optional<std::string>& project_id,
                const std::optional<std::string>& revision_id, std::span<const protocol::PackageFile> files,
                const publish::FileChanges& changes) {
    // Both maps are built once, ahead of the loops, so the package is downloaded at most once
    // however many files changed.
    const Texts server = server_texts(client, project_id, revision_id);
    const Texts local = publish::local_file_texts(files);
    for (const std::string& path : changes.changed) {
        if (const std::string* text = text_of(local, path)) print_changed(path, *text, server);
        else fmt::print("--- {} (binary changed)\n", shown(path));
    }
    // A new file without text gets no line at all, unlike a changed one, which is at least named.
    for (const std::string& path : changes.new_)
        if (const std::string* text = text_of(local, path)) print_new(path, *text);
    for (const std::string& path : changes.removed) fmt::print("--- server/{} (removed)\n", shown(path));
}

}  // namespace cloud::cli
