/*
 * Turns the error of a failed script call into text for the mod's author. report_script_error
 * branches on the error's type: a time limit gets a sentence with the limit in seconds, an engine
 * error gets its location in front, and engine and host texts alike pass through
 * describe_script_error. There the rules are tried in order and the first that applies wins.
 * Looking up hashes and method names comes last, since it reads the mod's scripts from disk and
 * compares their words with what the message holds.
 */
#include "scripting/script_error.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"
#include "mod_runtime/error_hints.h"
#include "rune/chars.h"
#include "rune/hash.h"
#include "rune/types.h"
#include "scripting/context.h"
#include "sys/dir_entries.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

// describe_script_error isn't told the limit, so this text names no number of seconds. It starts
// with a verb and so reads on from a "file:line: " prefix.
constexpr std::string_view kBudgetText =
    "ran too long without finishing, so it was stopped. Is there a loop that never ends? Long work (a game AI's "
    "search, generating a level) should be spread over several frames.";

// The types whose methods mods call most; an unresolved method hash is tried on each, in this
// order. The script types are hashed from their names because not all of them are installed
// yet, and a missing one must still be recognised.
const std::array<rune::Hash, 10>& method_types() {
    static const std::array<rune::Hash, 10> types = {
        rune::hash_type("Actor"),   rune::hash_type("Instances"), rune::hash_type("Mesh"),
        rune::hash_type("Texture"), rune::hash_type("Button"),    rune::hash_type("Direction"),
        rune::hash_type("Sound"),   rune::types::String.hash,     rune::types::Vec.hash,
        rune::types::Object.hash,
    };
    return types;
}

std::string prefix_of(const std::optional<mod_runtime::SourceLocation>& location) {
    return location ? error_location_prefix(*location) : std::string();
}

// Works from left to right and resumes after the inserted text, so a `to` that contains `from`
// isn't matched again. `from` must not be empty, or the search would never run out of matches.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool is_word_char(char32_t c) { return c == U'_' || rune::is_alphabetic(c) || rune::is_numeric(c); }

// Every script below `folder` except `main`, at any depth, sorted by path. Dot-named entries are
// hidden from the search, and a folder reached twice (through a link) is walked once.
void collect_scripts(const fs::path& folder, const fs::path& main, std::set<fs::path>& visited,
                     std::vector<fs::path>& out) {
    std::error_code ec;
    fs::path identity = fs::canonical(folder, ec);
    // The canonical path is the same whichever link led here, so a link back to a parent folder
    // ends the recursion. A folder that can't be resolved is skipped without an error.
    if (ec || !visited.insert(identity).second) return;
    auto entries = sys::read_dir_entries(folder);
    if (!entries) return;
    for (const sys::DirEntry& entry : *entries) {
        if (entry.name.starts_with(".")) continue;
        if (entry.is_folder) {
            collect_scripts(entry.path, main, visited, out);
        } else if (entry.path.extension() == ".rn" && entry.path.lexically_normal() != main) {
            out.push_back(entry.path);
        }
    }
}

std::vector<fs::path> searched_files(const fs::path& entry_file, const fs::path& folder, bool is_folder) {
    std::vector<fs::path> files;
    if (is_folder) {
        std::set<fs::path> visited;
        // collect_scripts compares normalised paths, so `main` must be normalised too: "./main.rn"
        // would otherwise differ from "main.rn" and the entry file would be listed twice.
        collect_scripts(folder, entry_file.lexically_normal(), visited, files);
        std::sort(files.begin(), files.end());
    }
    // Inserted after the sort to stay in front: a word is reported where it is first met, so the
    // entry file wins over the other scripts.
    files.insert(files.begin(), entry_file);
    return files;
}

constexpr std::string_view kMissingMethod = "Missing instance function `";

// The method that a "Missing instance function" message names by its name, not by a hash.
std::optional<std::string> named_method(std::string_view message) {
    const size_t at = message.find(kMissingMethod);
    if (at == std::string_view::npos) return std::nullopt;
    // In "Missing instance function `jump`" the searched text is 27 characters long, so `start` is
    // 27, `end` is 31 and the result is "jump". A name that begins with "0x" is a hash and is left
    // to try_candidate.
    const size_t start = at + kMissingMethod.size(), end = message.find('`', start);
    if (end == std::string_view::npos || message.substr(start).starts_with("0x")) return std::nullopt;
    return std::string(message.substr(start, end - start));
}

// Puts names back in place of the hashes the engine printed, trying every distinct word of the
// mod's scripts once, and records where each name that matched was first written; a missing
// method the message already names is recorded where its name was first written.
class HashResolver {
public:
    // method_ is read from message_, not from the moved-from parameter; this relies on message_
    // being declared, and so initialised, before method_.
    explicit HashResolver(std::string message) : message_(std::move(message)), method_(named_method(message_)) {}

    // True once no hash is left in the message and no named method is still sought; resolve_hashes
    // then reads no further files.
    bool done() const { return message_.find("`0x") == std::string::npos && !method_; }

    void search_file(std::string_view text, std::string_view place) {
        uint32_t line = 1;
        for (std::string_view row : base::split(text, '\n')) {
            if (row.ends_with('\r')) row.remove_suffix(1);
            search_line(row, place, line++);
        }
    }

    const std::string& message() const { return message_; }
    const std::vector<std::string>& locations() const { return locations_; }

private:
    // Tries each maximal run of word characters in the row. The row must be valid UTF-8, which
    // resolve_hashes checks for the whole file.
    void search_line(std::string_view row, std::string_view place, uint32_t line) {
        size_t pos = 0;
        while (pos < row.size()) {
            size_t start = pos;
            char32_t c = base::decode_utf8(row, pos);
            if (!is_word_char(c)) continue;
            size_t end = pos;
            while (end < row.size()) {
                size_t next = end;
                if (!is_word_char(base::decode_utf8(row, next))) break;
                end = next;
            }
            // `end` stops before the character that broke the run, which the outer loop decodes
            // again and skips. In "a.foo()" the word "a" covers bytes 0 to 1, the dot is passed
            // over, and "foo" covers bytes 2 to 5.
            pos = end;
            std::string word(row.substr(start, end - start));
            // seen_ lasts across files, so a word is hashed once however often the scripts repeat
            // it.
            if (seen_.insert(word).second) try_word(word, place, line);
        }
    }

    void try_word(const std::string& word, std::string_view place, uint32_t line) {
        // An empty method_ equals no word, so the name is recorded once and done() no longer waits
        // for it.
        if (word == method_) {
            locations_.push_back(fmt::format("{}:{}", place, line));
            method_.reset();
        }
        const rune::Hash name = rune::hash_ident(word);
        try_candidate(name, word, place, line);
        // The hash of an instance function is built from the type and the name together, so the
        // name's own hash isn't enough. A method of a type outside method_types() stays a hash in
        // the message.
        for (rune::Hash type : method_types()) try_candidate(rune::hash_instance_fn(type, name), word, place, line);
    }

    void try_candidate(rune::Hash hash, const std::string& word, std::string_view place, uint32_t line) {
        // The backticks belong to the pattern, so a hash can't match inside a longer one.
        const std::string pattern = fmt::format("`{}`", rune::hash_text(hash));
        if (message_.find(pattern) == std::string::npos) return;
        replace_all(message_, pattern, fmt::format("`{}`", word));
        locations_.push_back(fmt::format("{}:{}", place, line));
    }

    std::string message_;
    std::optional<std::string> method_;  // named, and not yet found
    std::unordered_set<std::string> seen_;
    std::vector<std::string> locations_;
};

std::string resolve_hashes(std::string_view message, const fs::path& entry_file, bool is_folder) {
    fs::path folder = entry_file.parent_path();
    // A bare file name has an empty parent path, which can't be listed as a folder.
    if (folder.empty()) folder = ".";
    HashResolver resolver{std::string(message)};
    for (const fs::path& file : searched_files(entry_file, folder, is_folder)) {
        if (resolver.done()) break;
        base::Result<std::string> text = base::read_file(file);
        // A script that can't be read or decoded costs at most a name or a location; the message
        // itself is still returned.
        if (!text || !base::is_valid_utf8(*text)) continue;
        std::string place = base::path_to_utf8(file.lexically_relative(folder));
        std::replace(place.begin(), place.end(), '\\', '/');
        resolver.search_file(*text, place);
    }
    std::string result = resolver.message();
    // The advice fits missing methods alone; other messages just get their hashes replaced.
    if (result.find("Missing instance function") != std::string::npos && !resolver.locations().empty()) {
        result += fmt::format(
            " - method name found at {}. This method is unavailable for that type; check the script API in "
            "mods/README.md.",
            fmt::join(resolver.locations(), ", "));
    }
    return result;
}

}  // namespace

std::string error_location_prefix(const mod_runtime::SourceLocation& location) {
    std::string name = "?";
    if (location.path && location.path->has_filename()) {
        const fs::path file = location.path->filename();
        // A file name that isn't valid UTF-8 would spoil the whole message, so "?" stays in its
        // place.
        if (base::is_valid_utf8(file.native())) name = file.native();
    }
    return fmt::format("{}:{}: ", name, location.line);
}

namespace {

// The field of the app's type `type` nearest to `field`, for a slip in a field's name.
std::optional<std::string> nearest_app_field(std::string_view field, std::string_view type) {
    for (const auto& [hash, native] : host_types_context().types()) {
        const std::string& name = native->info.name;
        // Accepts the full name or its last part: "Button" matches "ui::Button" but not
        // "MyButton". The first type that matches settles the answer, and later ones aren't tried.
        if (name != type && !name.ends_with(fmt::format("::{}", type))) continue;
        std::vector<std::string> fields = native->field_names;
        if (fields.empty())
            for (const auto& [known, _] : native->fields) fields.push_back(known);
        std::ranges::sort(fields);  // an even tie goes the same way on every run
        return mod_runtime::nearest_name(field, fields);
    }
    return std::nullopt;
}

}  // namespace

std::string describe_script_error(std::string_view message, const std::filesystem::path& entry_file,
                                  bool is_folder) {
    if (mod_runtime::is_time_limit_error(message)) return std::string(kBudgetText);
    if (auto hint = mod_runtime::tuple_operation_hint(message)) return fmt::format("{}. {}", message, *hint);
    if (auto hint = mod_runtime::display_hint(message)) return fmt::format("{}\n{}", message, *hint);
    // An unknown field without a near match falls through to the rules below.
    if (const auto unknown = mod_runtime::unknown_field(message))
        if (const auto nearest = nearest_app_field(unknown->field, unknown->type))
            return fmt::format("{}\nDid you mean `{}`?", message, *nearest);
    if (message.find("`0x") != std::string_view::npos || named_method(message))
        return resolve_hashes(message, entry_file, is_folder);
    return std::string(message);
}

std::string report_script_error(const CallError& error, uint64_t limit_seconds, const rune::Sources* sources,
                                const std::filesystem::path& entry_file, bool is_folder) {
    if (const auto* stopped = std::get_if<TimeLimitError>(&error)) {
        std::string prefix;
        // Without sources or a location the prefix stays empty and the sentence starts at "ran for
        // over".
        if (sources && stopped->has_location) {
            // Engine offsets are 32-bit; a larger one lies past the end and counts as the last line.
            const auto offset = static_cast<uint32_t>(
                std::min<uint64_t>(stopped->position, std::numeric_limits<uint32_t>::max()));
            prefix = prefix_of(mod_runtime::instruction_location(stopped->source, offset, *sources));
        }
        return fmt::format(
            "{}ran for over {} s without finishing, so it was stopped. Is there a loop that never ends? Long work (a "
            "game AI's search, generating a level) should be spread over several frames.",
            prefix, limit_seconds);
    }
    if (const auto* failed = std::get_if<rune::VmError>(&error)) {
        std::string prefix = sources ? prefix_of(mod_runtime::error_location(*failed, *sources)) : std::string();
        return prefix + describe_script_error(failed->full_text(), entry_file, is_folder);
    }
    // The host's own text is the alternative left after the two checks; it carries no location, so
    // it gets no prefix.
    return describe_script_error(std::get<std::string>(error), entry_file, is_folder);
}

}  // namespace scripting
