/*
 * Draws the current problems over the game view, with details, links into the editor and, for mods
 * that aren't local, the state of a report to their maker. Each frame error_panel takes the
 * problems, forgets what it kept for those now gone, completes the rows, starts and polls reports,
 * and then draws. ErrorPanelState keeps reports and row facts by tag and message, so a report is
 * tried at most once while its problem lasts. A clicked link is held back until the window is
 * finished. The helpers for messages and script values keep no state between calls.
 */
#include "app/error_panel.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "cloud/mod_link.h"
#include "editor/editor.h"
#include "rune/compiler/compile.h"
#include "rune/value_view.h"
#include "scripting/experiences.h"
#include "scripting/mods.h"
#include "sys/log.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/widgets.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr size_t kDetailLines = 12;
// The state in a report is limited while it is built, by values visited, depth, list length and
// string length. If its JSON text is still longer than kStateBytes, build_report leaves it out.
constexpr size_t kStateBytes = 32768;
constexpr int kStateBudget = 3000;
constexpr int kStateDepth = 13;
constexpr size_t kListItems = 100;
constexpr size_t kStringChars = 200;
// The longest part of a message drawn as details; Copy still has all of it. A message of
// megabytes would otherwise be laid out glyph by glyph every frame.
constexpr size_t kDetailBytes = 16384;

const ImU32 kProblemColour = IM_COL32(255, 120, 105, 255);
const ImVec4 kProblemText(255 / 255.0f, 120 / 255.0f, 105 / 255.0f, 1);
const ImVec4 kGrey(170 / 255.0f, 170 / 255.0f, 170 / 255.0f, 1);

// These characters end whatever stands before a path. Closing brackets are not among them, so in
// "a)b.rn:3" the whole "a)b.rn" is taken as the path.
bool is_delimiter(char32_t c) {
    return base::is_unicode_space(c) || c == '(' || c == '[' || c == '{' || c == '"' || c == '\'' || c == '`';
}

// Whether `path` lies inside `folder`, compared by components.
bool inside(const fs::path& path, const fs::path& folder) {
    // The comparison is of text only and follows no links. Normalising first resolves "..", and
    // going by components keeps "/mods2/x" out of "/mods". A folder counts as inside itself.
    const fs::path p = path.lexically_normal(), f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty() && std::next(fi) == f.end()) break;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

bool regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Depth first with a stack of folders: each folder's files before any of its subfolders,
// the folder found last searched next; names starting with "." are passed over.
std::optional<fs::path> search_folder(const fs::path& folder, const fs::path& name) {
    std::vector<fs::path> stack{folder};
    size_t visited = 0;
    constexpr size_t kMostFolders = 10000;  // a bound against linked folder loops
    while (!stack.empty() && visited++ < kMostFolders) {
        const fs::path current = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        std::optional<fs::path> found;
        // An error while opening or stepping ends this folder's loop without an exception, and the
        // search goes on with the folders still on the stack.
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& entry = it->path();
            const std::string file = entry.filename().string();
            if (file.starts_with(".")) continue;
            std::error_code kind;
            // is_directory follows links, so linked folders are searched too; that is why the
            // number of folders needs a bound.
            if (it->is_directory(kind)) stack.push_back(entry);
            else if (!found && it->is_regular_file(kind) && entry.filename() == name) found = entry;
        }
        if (found) return found;
    }
    return std::nullopt;
}

// The caller passes at least one character and only digits, so overflow is the one error that can
// occur.
std::uint64_t read_line_number(std::string_view digits) {
    std::uint64_t line = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
    return error == std::errc{} ? line : 0;  // too large for 64 bits reads as 0
}

// "mod a/b" gives "a/b"; a tag without the prefix is returned whole.
std::string mod_name_of(const std::string& tag) { return tag.starts_with("mod ") ? tag.substr(4) : tag; }

std::string short_name(std::string_view name) {
    const size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// One row of the panel, rebuilt every frame. `mod` points into the caller's list of running mods
// and is null for a problem with no running mod, so an entry must not outlive that list.
struct ProblemEntry {
    std::string source;
    std::string message;
    std::string display_name;
    fs::path folder;
    fs::path entry_file;
    bool local = true;
    const PanelMod* mod = nullptr;
};

// No report and the NotSent state both fall through to the last text, which makes no claim that
// anything was sent.
const char* status_text(const ReportState* report) {
    if (report) {
        if (std::holds_alternative<ReportState::Sending>(report->state)) return "Sending its maker a report…";
        if (std::holds_alternative<ReportState::Sent>(report->state)) return "Its maker has been sent a report.";
        if (std::holds_alternative<ReportState::Failed>(report->state)) return "A report to its maker couldn't be sent.";
    }
    return "Try opening it again, or check for an update.";
}

void monospace_text(std::string_view text, const ImVec4& colour) {
    ImGui::PushFont(ui::gui::gui_font(ui::gui::FontFace::Monospace));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The message is passed as an argument, so percent signs in it are not read as a format. The
    // explicit length is needed because a string_view need not end in a null character.
    ImGui::TextWrapped("%.*s", int(text.size()), text.data());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The header; false when the list is hidden.
bool problems_header(ErrorPanelState& state, size_t rows, bool any_local) {
    const std::string title = rows == 1 ? "⚠ A problem" : fmt::format("⚠ {} problems", rows);
    ImGui::PushStyleColor(ImGuiCol_Text, kProblemColour);
    ui::gui::label(title);
    ImGui::PopStyleColor();
    ImGui::SameLine();
    // The flip takes effect in this frame: the hint and the return value below already use the new
    // value, while the button's own label follows in the next frame.
    if (ui::gui::button(state.hidden ? "Show" : "Hide")) state.hidden = !state.hidden;
    if (!state.hidden && any_local) {
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, kGrey);
        ui::gui::label("Fix and save to reload");
        ImGui::PopStyleColor();
    }
    return !state.hidden;
}

void report_status_row(ErrorPanelState& state, const ProblemEntry& entry, const ReportState* report) {
    ImGui::PushStyleColor(ImGuiCol_Text, kGrey);
    ui::gui::label(status_text(report));
    ImGui::PopStyleColor();
    // IsItemHovered asks about the item drawn last, so this test has to stay between the status
    // label and the button.
    if (report)
        if (const auto* failed = std::get_if<ReportState::Failed>(&report->state); failed && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", failed->error.c_str());
    ImGui::SameLine();
    // Expansion is kept by message alone, so two problems with the same text open and close
    // together.
    const bool open = state.expanded.contains(entry.message);
    // By ImGui's convention the text after "##" is not displayed but counts towards the id, which
    // tells the equally labelled buttons of different sources apart.
    if (ui::gui::button(fmt::format("{}##{}", open ? "Hide details" : "Details", entry.source))) {
        if (open) state.expanded.erase(entry.message);
        else state.expanded.insert(entry.message);
    }
}

// A local row's name, led by the first error of a failed build so that the row reads what to
// mend before the sentence that the build failed.
void problem_title(const ProblemEntry& entry) {
    ui::gui::label(entry.display_name);
    if (const std::optional<std::string> lead = first_build_error(entry.message)) {
        ImGui::PushStyleColor(ImGuiCol_Text, kProblemText);
        ui::gui::label(*lead);
        ImGui::PopStyleColor();
    }
}

void problem_details(const ProblemEntry& entry, std::optional<SourceLink>& clicked) {
    auto [text, more] = details_text(entry.message);
    if (text.size() > kDetailBytes) text.resize(kDetailBytes);
    monospace_text(text, entry.local ? kProblemText : kGrey);
    if (more > 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, kGrey);
        ImGui::SetWindowFontScale(ui::gui::kSmallTextSize / ui::gui::kBodyTextSize);
        ui::gui::label(fmt::format("… {} more lines (Copy has them all)", more));
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopStyleColor();
    }
    // The Copy buttons and links of several rows can have the same label, so the source is pushed
    // as part of their ids.
    ImGui::PushID(entry.source.c_str());
    if (ui::gui::button("Copy")) ImGui::SetClipboardText(fmt::format("{}\n{}", entry.source, entry.message).c_str());
    if (entry.local) {
        ImGui::PushFont(ui::gui::gui_font(ui::gui::FontFace::Monospace));
        // The search covers the whole message, not the shortened text drawn above, so a place
        // mentioned after the cut still gets its button. It runs again in every frame that shows
        // these details.
        for (const SourceLink& link : find_source_links(entry.message, entry.folder, entry.entry_file)) {
            // Wrap onto the next line when the link no longer fits.
            const float width = ImGui::CalcTextSize(link.label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
            if (ImGui::GetContentRegionAvail().x > width + ImGui::GetStyle().ItemSpacing.x) ImGui::SameLine();
            if (ui::gui::button(link.label)) clicked = link;
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open in the editor");
        }
        ImGui::PopFont();
    }
    ImGui::PopID();
}

}  // namespace

// Finds the first line that begins with "error" and, if the next line points to a place, adds that
// place without its folders. "error: bad name" followed by "  ┌─ /m/a/main.rn:3:5" gives "error:
// bad name at main.rn:3:5". A message that isn't a failed build, or has no such line, gives
// nothing.
std::optional<std::string> first_build_error(std::string_view message) {
    if (!message.starts_with(rune::compiler::kBuildFailed)) return std::nullopt;
    const size_t error = message.find("\nerror");
    if (error == std::string_view::npos) return std::nullopt;
    std::string_view rest = message.substr(error + 1);
    const std::string_view headline = rest.substr(0, rest.find('\n'));
    // When the headline is the last line there is no newline to remove, and remove_prefix past the
    // end would be undefined. The minimum leaves `rest` empty, so the headline is returned alone.
    rest.remove_prefix(std::min(rest.size(), headline.size() + 1));
    const std::string_view next = rest.substr(0, rest.find('\n'));
    constexpr std::string_view kPointer = "\u250C\u2500 ";  // "┌─ " before the error's place
    const size_t at = next.find(kPointer);
    if (at == std::string_view::npos) return std::string(headline);
    std::string_view place = next.substr(at + kPointer.size());
    if (const size_t slash = place.find_last_of("/\\"); slash != std::string_view::npos) place.remove_prefix(slash + 1);
    return fmt::format("{} at {}", headline, place);
}

std::vector<SourceLink> find_source_links(std::string_view raw, const fs::path& folder, const fs::path& entry_file) {
    // Valid text is viewed in place without a copy. Otherwise `message` views the repaired string,
    // which therefore has to live as long as the function.
    const std::string valid = base::is_valid_utf8(raw) ? std::string() : base::to_valid_utf8(raw);
    const std::string_view message = valid.empty() ? raw : std::string_view(valid);
    std::vector<SourceLink> links;
    std::unordered_map<std::string, std::optional<fs::path>> searched;  // file name -> found
    size_t scanned = 0, path_start = 0;  // where the forward scan is, and where a path may start
    for (size_t match = message.find(".rn:"); match != std::string_view::npos;
         match = message.find(".rn:", match + 4)) {
        // The path starts after the last delimiter before the match.
        while (scanned < match) {
            const char32_t c = base::decode_utf8(message, scanned);
            // decode_utf8 has already moved `scanned` past the character, so the path starts just
            // after the delimiter.
            if (is_delimiter(c)) path_start = scanned;
        }
        if (scanned > match) continue;  // the match began inside a multi-byte character
        const std::string_view mentioned = message.substr(path_start, match + 3 - path_start);
        size_t digits_end = match + 4;
        while (digits_end < message.size() && message[digits_end] >= '0' && message[digits_end] <= '9') ++digits_end;
        // No file system takes a path longer than this, and building one per mention would
        // make a long message without delimiters quadratic.
        constexpr size_t kLongestPath = 4096;
        // A bare ".rn" with no name before it, or ".rn:" with no digit after it, makes no link.
        if (mentioned.size() <= 3 || mentioned.size() > kLongestPath || digits_end == match + 4) continue;
        const std::uint64_t line = read_line_number(message.substr(match + 4, digits_end - match - 4));

        const fs::path path(mentioned);
        std::optional<fs::path> resolved;
        // The first case that fits decides. An absolute path must exist inside the folder and is
        // not searched for by name if it doesn't. A bare name equal to the entry file's means the
        // entry file. Then comes the path below the folder, and last a search by file name, which
        // is also where a mention containing ".." ends up, so its own route is never followed.
        if (path.is_absolute()) {
            if (inside(path, folder) && regular_file(path)) resolved = path;
        } else if (!entry_file.empty() && entry_file.filename() == path) {
            resolved = entry_file;
        } else if (mentioned.find("..") == std::string_view::npos && regular_file(folder / path)) {
            resolved = folder / path;
        } else if (path.has_filename()) {
            const std::string name = path.filename().string();
            auto it = searched.find(name);
            // Failed searches are remembered too, so a name mentioned a thousand times walks the
            // folder once per call.
            if (it == searched.end()) it = searched.emplace(name, search_folder(folder, path.filename())).first;
            resolved = it->second;
        }
        if (!resolved) continue;
        // A file inside the folder is shown relative to it; an entry file that lies elsewhere
        // keeps its full path.
        const std::string shown = inside(*resolved, folder) ? resolved->lexically_relative(folder).generic_string()
                                                            : resolved->string();
        std::string label = fmt::format("{}:{}", shown, line);
        // An equal label means the same shown file and line, so repeated mentions, as in a stack
        // trace, give one button.
        if (std::ranges::any_of(links, [&](const SourceLink& l) { return l.label == label; })) continue;
        links.push_back({std::move(label), *resolved, line});
    }
    return links;
}

// Cuts each word that is an absolute path down to its last component and keeps the white space as
// it was: "at /home/m/a.rn:3 now" becomes "at a.rn:3 now".
std::string shorten_paths(std::string_view raw) {
    const std::string valid = base::is_valid_utf8(raw) ? std::string() : base::to_valid_utf8(raw);
    const std::string_view message = valid.empty() ? raw : std::string_view(valid);
    std::string out;
    out.reserve(message.size());
    size_t start = 0, pos = 0;
    while (start < message.size()) {
        // One piece: up to and including the next white-space character.
        size_t word_end = message.size(), piece_end = message.size();
        pos = start;
        while (pos < message.size()) {
            // decode_utf8 moves `pos` past the character, so its start is saved first: the word
            // ends before the white space and the piece after it.
            const size_t at = pos;
            if (base::is_unicode_space(base::decode_utf8(message, pos))) {
                word_end = at;
                piece_end = pos;
                break;
            }
        }
        const std::string_view word = message.substr(start, word_end - start);
        // The size is tested before substr, which throws when its start lies past the end, as it
        // would for an empty word. The second form is a Windows path such as "C:\m".
        const bool absolute = word.starts_with('/') || (word.size() >= 3 && word.substr(1, 2) == ":\\");
        if (absolute) {
            // An absolute word contains a separator, so the search can't fail. A word that ends in
            // one, such as "/tmp/", leaves nothing but its white space.
            const size_t separator = word.find_last_of("/\\");
            out += word.substr(separator + 1);
            out += message.substr(word_end, piece_end - word_end);
        } else {
            out += message.substr(start, piece_end - start);
        }
        start = piece_end;
    }
    return out;
}

// `budget` is shared by reference across the whole tree and falls by one for each value expanded,
// while `depth` grows along one branch. Starting at depth 0, levels 0 to 12 are expanded; anything
// deeper, or met after the budget is spent, becomes "…".
nlohmann::json state_to_json(const rune::Value& value, int depth, int& budget) {
    if (budget <= 0 || depth >= kStateDepth) return "…";
    --budget;
    const rune::ValueView view = rune::value_view(value);
    switch (view.kind) {
        case rune::ValueView::Kind::Object: {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, item] : view.fields) object[key] = state_to_json(item, depth + 1, budget);
            return object;
        }
        case rune::ValueView::Kind::List:
        case rune::ValueView::Kind::Tuple: {
            nlohmann::json array = nlohmann::json::array();
            const size_t shown = std::min(view.items.size(), kListItems);
            for (size_t i = 0; i < shown; ++i) array.push_back(state_to_json(view.items[i], depth + 1, budget));
            // A list of 250 items gives its first 100 and then "… 150 more", so the array has 101
            // elements.
            if (view.items.size() > kListItems) array.push_back(fmt::format("… {} more", view.items.size() - kListItems));
            return array;
        }
        case rune::ValueView::Kind::Int: return view.integer;
        // JSON has no form for NaN or the infinities, so they become null.
        case rune::ValueView::Kind::Float: return std::isfinite(view.number) ? nlohmann::json(view.number) : nullptr;
        case rune::ValueView::Kind::Bool: return view.boolean;
        case rune::ValueView::Kind::Text: {
            const std::string text = base::to_valid_utf8(view.text);
            size_t pos = 0, chars = 0;
            // The limit counts characters, not bytes, so the cut falls between two characters: 200
            // characters of three bytes each keep 600 bytes.
            while (pos < text.size() && chars < kStringChars) {
                base::decode_utf8(text, pos);
                ++chars;
            }
            return text.substr(0, pos);
        }
        case rune::ValueView::Kind::Unit: return nullptr;
        case rune::ValueView::Kind::Other: return fmt::format("<{}>", view.text);
    }
    return nullptr;
}

protocol::ErrorReport build_report(std::string_view message, const fs::path& folder,
                                const std::optional<rune::Value>& state) {
    std::string cleaned(message);
    const std::string prefix = folder.string() + "/";
    // An empty folder would make the prefix a lone "/", and erasing that would strip every slash
    // from the message. Otherwise the folder has to go before shorten_paths runs: with folder
    // "/m", "/m/a/b.rn:3" is reported as "a/b.rn:3" and not as just "b.rn:3".
    if (prefix.size() > 1)
        for (size_t at = 0; (at = cleaned.find(prefix, at)) != std::string::npos;) cleaned.erase(at, prefix.size());
    protocol::ErrorReport report{shorten_paths(cleaned), std::nullopt, std::string(cloud::kClientPlatform),
                                 std::string(protocol::app_version)};
    if (state) {
        int budget = kStateBudget;
        // Text values were repaired on the way, but object keys were not. With the replace
        // handler, invalid UTF-8 in a key is substituted instead of making dump throw.
        std::string text = state_to_json(*state, 0, budget).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // A state that is too long is left out whole, because JSON cut in the middle would no
        // longer parse.
        if (text.size() <= kStateBytes) report.state = std::move(text);
    }
    return report;
}

// Returns the first twelve lines and the number of lines left over. With 15 lines, `end` is set at
// the twelfth newline and the second value is 3.
std::pair<std::string, std::size_t> details_text(std::string_view message) {
    size_t end = 0, lines = 1;
    for (size_t at = 0; (at = message.find('\n', at)) != std::string_view::npos; ++at) {
        if (lines == kDetailLines) end = at;
        ++lines;
    }
    if (lines <= kDetailLines) return {std::string(message), 0};
    return {std::string(message.substr(0, end)), lines - kDetailLines};
}

void error_panel(ErrorPanelState& state, ui::gui::GuiContext& gui, const sys::Rect& view, editor::Editor& editor,
                 const scripting::ModRunner& mods, const fs::path& mods_folder) {
    std::vector<PanelMod> running;
    running.reserve(mods.mods.size());
    // The list built here lives until the other overload returns, as the pointers in its entries
    // require.
    for (const scripting::RunningMod& mod : mods.mods) running.push_back({mod.name, mod.path, mod.entry_file, mod.state});
    error_panel(state, gui, view, editor, running, mods_folder);
}

void error_panel(ErrorPanelState& state, ui::gui::GuiContext& gui, const sys::Rect& view, editor::Editor& editor,
                 const std::vector<PanelMod>& running, const fs::path& mods_folder) {
    // One snapshot serves the whole frame, so the cleanup, the rows and the drawing agree on which
    // problems exist.
    const std::vector<sys::Problem> problems = sys::problems();
    auto gone = [&](const auto& item) {
        return std::ranges::none_of(problems, [&](const sys::Problem& p) {
            return p.tag == item.first.first && p.message == item.first.second;
        });
    };
    // This comes before the early return, so state is forgotten even when the last problem goes. A
    // problem that goes and later comes back is treated as new and may be reported again.
    std::erase_if(state.reports, gone);
    std::erase_if(state.rows, gone);
    const float width = view.width();
    // Written as !(width > 0), the test also catches a NaN width. Resetting `hidden` lets the next
    // problem open the list even if the player hid the last one.
    if (problems.empty() || !(width > 0)) {
        state.hidden = false;
        return;
    }
    const std::optional<std::string> account = editor.cloud.account_name();

    std::vector<ProblemEntry> entries;
    entries.reserve(problems.size());
    for (const sys::Problem& problem : problems) {
        // These are the values for a problem with no running mod: links are looked for in the
        // whole mods folder, and the row counts as local, so no report is sent.
        ProblemEntry entry{problem.tag, problem.message, {}, mods_folder, {}, true, nullptr};
        const std::string name = mod_name_of(problem.tag);
        auto mod = std::ranges::find(running, name, &PanelMod::name);
        ProblemKey key{problem.tag, problem.message};
        auto facts = state.rows.find(key);
        const bool is_running = mod != running.end();
        // The cached facts hold only for the account and running state they were found under. A
        // sign-in, or a mod starting or stopping, discards them.
        if (facts != state.rows.end() && (facts->second.account != account || facts->second.running != is_running)) {
            state.rows.erase(facts);
            facts = state.rows.end();
        }
        // The link and title lookups happen once per problem here instead of in every frame.
        if (facts == state.rows.end()) {
            RowFacts found{account, is_running, true, problem.tag};
            if (mod != running.end()) {
                // A mod counts as local unless a link is found for it under the current account.
                found.local = !cloud::find_mod_link(mod->entry_file, account);
                const auto info = scripting::read_experience_info(mods_folder, name);
                found.display_name = info ? info->title : short_name(name);
            }
            facts = state.rows.emplace(key, std::move(found)).first;
        }
        if (mod != running.end()) {
            entry.folder = mod->folder;
            entry.entry_file = mod->entry_file;
            entry.local = facts->second.local;
            entry.mod = &*mod;
        }
        entry.display_name = facts->second.display_name;
        if (!state.reports.contains(key)) {
            ReportState report{ReportState::NotSent{}};
            // `local` is false only when a running mod was found, so entry.mod is not null here.
            // If the link doesn't match the server or no answer is handed back, NotSent is stored
            // all the same, and the stored key prevents another try.
            if (!entry.local)
                if (auto target = cloud::mod_link_matches_server(editor.cloud, entry.folder))
                    if (auto answer = editor.cloud.report_mod_error(
                            *target, build_report(entry.message, entry.folder, entry.mod->state)))
                        report.state = ReportState::Sending{std::move(*answer)};
            state.reports.emplace(std::move(key), std::move(report));
        }
        entries.push_back(std::move(entry));
    }
    for (auto& [key, report] : state.reports)
        if (auto* sending = std::get_if<ReportState::Sending>(&report.state)) {
            // The answer is moved into `received` before any state is assigned, since that
            // assignment destroys the Sending object that `sending` points to.
            auto received = sending->answer.try_receive();
            if (received.state == cloud::ReportReceiver::State::Waiting) {
                // Without a new frame nothing would poll again, and the row could stay at
                // "Sending" until some other event caused a redraw.
                gui.request_repaint();
            } else if (received.state == cloud::ReportReceiver::State::Closed) {
                // The channel closed without an answer, so the row goes back to the neutral text;
                // the report is not sent again.
                report.state = ReportState::NotSent{};
            } else if (*received.message) {
                report.state = ReportState::Sent{};
            } else {
                report.state = ReportState::Failed{received.message->error()};
            }
        }

    // Leaves 88 points of the view free, within limits: a view 600 wide gives 512, one of 1000
    // gives 720, and one of 200 gives 160.
    const float panel_width = std::clamp(width - 88.0f, 160.0f, 720.0f);
    constexpr float kMargin = 10;
    ImGui::SetNextWindowPos({view.min_x + 12, view.min_y + 12});
    // Equal minimum and maximum widths fix the width while the height follows the content. Both
    // margins are added so that the text itself gets panel_width.
    ImGui::SetNextWindowSizeConstraints({panel_width + 2 * kMargin, 0}, {panel_width + 2 * kMargin, FLT_MAX});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kMargin, kMargin});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(18, 20, 24, 235));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    // Filled inside the row loop and acted on only after the window has ended, so the editor isn't
    // changed while the rows are being drawn.
    std::optional<SourceLink> clicked;
    if (ImGui::Begin("error_panel", nullptr, kFlags)) {
        // The panel stays above the game's own windows.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + panel_width);
        const bool any_local = std::ranges::any_of(entries, &ProblemEntry::local);
        if (problems_header(state, entries.size(), any_local)) {
            for (const ProblemEntry& entry : entries) {
                ImGui::Separator();
                // A local problem shows its details at once, since the player can mend it; the
                // others show them only when expanded.
                bool shown = true;
                if (entry.local) {
                    problem_title(entry);
                } else {
                    ui::gui::label(fmt::format("Something went wrong in {}.", entry.display_name));
                    const auto report = state.reports.find({entry.source, entry.message});
                    report_status_row(state, entry, report == state.reports.end() ? nullptr : &report->second);
                    shown = state.expanded.contains(entry.message);
                }
                if (shown) problem_details(entry, clicked);
            }
        }
        ImGui::PopTextWrapPos();
    }
    // ImGui requires End even when Begin returned false, so it stands outside the block. The pops
    // below match the one colour and three style variables pushed above.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);

    // The editor is made visible, the file opened, and the jump left as a request. The line is 0
    // if the number in the message was too large.
    if (clicked) {
        editor.shown = true;
        editor.open_file(clicked->path);
        editor.tests.goto_request = editor::GotoTarget{clicked->path, clicked->line};
    }
}

}  // namespace app
