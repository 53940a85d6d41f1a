/*
 * Keeps each conversation as one JSON file named by its id, and titles, lists, loads and deletes
 * them. Saving and listing depend on each other: chat_file_text writes compact JSON with the title
 * and time last, and entry_from_end relies on that layout to read only a file's start and end.
 * Files of another shape are still listed through a full parse. Ids given to load and delete must
 * pass is_valid_chat_id before they become part of a path, while save replaces one that doesn't
 * pass with a number made from the time.
 */
#include "ai/chats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/files.h"
#include "base/text.h"
#include "sys/data_files.h"
#include "sys/log.h"

namespace ai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Counted in decoded characters, not bytes. Raising it makes the file's tail longer, so kEnd in
// entry_from_end has to keep room for it.
constexpr std::size_t kTitleChars = 50;

fs::path chats_dir(const fs::path& saves) { return saves / "chats"; }
// Joins the id into the path unchecked; callers that take an id from outside test it with
// is_valid_chat_id first.
fs::path chat_path(const fs::path& saves, std::string_view id) { return chats_dir(saves) / (std::string(id) + ".json"); }
// The editor keeps a conversation's changed files and tabs under the same id.
fs::path context_path(const fs::path& saves, std::string_view id) {
    return saves / "contexts" / (std::string(id) + ".txt");
}

// decode_utf8 moves `at` past one character per call, so the number of calls is the number of
// characters: \"né\" is three bytes but counts 2.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) base::decode_utf8(text, at);
    return count;
}

// None covers an unreadable file, invalid UTF-8 and malformed JSON alike. The `false` turns off
// the parser's exceptions, and a failed parse then shows up as a discarded value.
std::optional<json> read_json_file(const fs::path& path) {
    const auto text = base::read_file(path);
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    json value = json::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Also gives the fallback when `object` is no JSON object or the member isn't a string, so callers
// can pass a value of unknown shape.
std::string string_or(const json& object, const char* key, std::string_view fallback) {
    if (!object.is_object()) return std::string(fallback);
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

// The time in seconds, or 0 when it is missing, negative or not an integer; such a chat sorts
// behind the dated ones.
std::uint64_t updated_of(const json& file) {
    if (!file.is_object()) return 0;
    const auto found = file.find("updated");
    if (found == file.end() || !found->is_number_integer()) return 0;
    // nlohmann counts unsigned numbers as integers too. They are read as unsigned here, so large
    // values don't pass through a signed type.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    const std::int64_t value = found->get<std::int64_t>();
    return value < 0 ? 0 : std::uint64_t(value);
}

// A chat file as the writer leaves it: its messages first, then its title and time, which the
// list reads from the file's last bytes so that it never parses a long conversation whole.
// None when the file doesn't begin and end so (the list then reads it whole).
std::optional<ChatListEntry> entry_from_end(const fs::path& path, const std::string& id) {
    constexpr std::string_view kStart = R"({"messages":)";
    constexpr long kEnd = 1024;  // a title of 50 characters, escaped, and the time fit well
    const base::Result<std::FILE*> opened = base::open_regular_file(path);
    if (!opened) return std::nullopt;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(*opened, std::fclose);
    std::string start(kStart.size(), '\0');
    // Matches only the writer's compact form with `messages` as the first key; a file that was
    // reformatted by hand goes to the full parse.
    if (std::fread(start.data(), 1, start.size(), file.get()) != start.size() || start != kStart) return std::nullopt;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const long size = std::ftell(file.get());
    // Reads at most the last 1024 bytes but never goes back into the opening already checked. A
    // file of 5000 bytes is read from 3976, one of 300 bytes from just behind the opening.
    const long from = std::max(long(kStart.size()), size - kEnd);
    if (size < from || std::fseek(file.get(), from, SEEK_SET) != 0) return std::nullopt;
    std::string end(std::size_t(size - from), '\0');
    if (std::fread(end.data(), 1, end.size(), file.get()) != end.size()) return std::nullopt;
    // Inside a JSON string every quote is escaped, so this is the member after the messages.
    const std::size_t title = end.rfind(R"(,"title":)");
    if (title == std::string::npos) return std::nullopt;
    // Drops the comma and adds a brace, so `,\"title\":\"Hi\",\"updated\":5}` becomes a complete
    // small object.
    const std::string members = "{" + end.substr(title + 1);
    // Tested only after the cut, because the block may begin in the middle of a multi-byte
    // character belonging to a message.
    if (!base::is_valid_utf8(members)) return std::nullopt;
    const json value = json::parse(members, nullptr, false);
    if (value.is_discarded() || !value.is_object() || !value["title"].is_string()) return std::nullopt;
    return ChatListEntry{id, updated_of(value), value["title"].get<std::string>()};
}

}  // namespace

// Allows only ASCII letters, digits, '-' and '_'. With no dots or slashes, an id can't name a path
// outside its folder. The decimal numbers save_chat makes pass as well.
bool is_valid_chat_id(std::string_view id) {
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Takes the first line of the first user message, cut to kTitleChars characters, or \"Chat\" when
// no user message exists.
std::string chat_title(const std::vector<SavedMessage>& messages) {
    const auto first = std::ranges::find(messages, "user", &SavedMessage::role);
    const std::string_view whole = first == messages.end() ? std::string_view("Chat") : std::string_view(first->content);
    std::string_view line = whole.substr(0, whole.find('\n'));
    // Only a '\\r' directly before the line break is dropped; text without a line break keeps its
    // ending.
    if (line.size() < whole.size() && line.ends_with('\r')) line.remove_suffix(1);
    std::size_t end = 0;
    for (std::size_t chars = 0; end < line.size() && chars < kTitleChars; ++chars) base::decode_utf8(line, end);
    std::string title(line.substr(0, end));
    // Compared with the whole message, not just its first line, so \"Hi\\nthere\" becomes
    // \"Hi...\" although the line itself wasn't cut.
    if (char_count(title) < char_count(whole)) title += "...";
    return title;
}

// Whole units, rounded down: 7199 seconds give \"1 h ago\". \"yesterday\" stands for an age of 24
// to 48 hours, not for the calendar day, and 172800 seconds give \"2 days ago\".
std::string when_text(std::uint64_t s) {
    if (s < 60) return "just now";
    if (s < 3600) return fmt::format("{} min ago", s / 60);
    if (s < 86400) return fmt::format("{} h ago", s / 3600);
    if (s < 172800) return "yesterday";
    return fmt::format("{} days ago", s / 86400);
}

std::string chat_file_text(const std::vector<SavedMessage>& messages, std::uint64_t updated_seconds) {
    json saved = json::array();
    for (const SavedMessage& message : messages) {
        json entry = {{"role", message.role}, {"content", message.content}};
        if (message.reasoning && !message.reasoning->empty()) entry["reasoning"] = *message.reasoning;
        saved.push_back(std::move(entry));
    }
    // nlohmann's objects keep their keys sorted, which is the file's order.
    const json file = {{"messages", std::move(saved)}, {"title", chat_title(messages)}, {"updated", updated_seconds}};
    // The -1 keeps the output on one line without spaces, as entry_from_end expects. With
    // `replace`, invalid UTF-8 in a message becomes the replacement character; the default handler
    // would throw.
    return file.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A valid id is kept and its file replaced; any other id, \"\" included, starts a new chat. The
// time comes in as milliseconds, which serve for the new id, and is stored in seconds.
std::string save_chat(const fs::path& saves, std::string_view id, const std::vector<SavedMessage>& messages,
                      std::uint64_t now_ms) {
    std::error_code ignored;
    std::string chosen(id);
    if (!is_valid_chat_id(id)) {
        // Two chats started within one millisecond must not share a file.
        std::uint64_t number = now_ms;
        while (fs::exists(chat_path(saves, std::to_string(number)), ignored)) ++number;
        chosen = std::to_string(number);
    }
    // A crash in mid-write must not take the earlier conversation with it.
    const fs::path path = chat_path(saves, chosen);
    const std::string text = chat_file_text(messages, now_ms / 1000);
    // A failed write is only logged; the caller gets the id in either case.
    if (auto written = sys::write_data_file(saves.parent_path(), path, text); !written)
        sys::log_info(fmt::format("couldn't save the chat: {}", base::write_error_reason(written.error(), path)));
    return chosen;
}

std::vector<ChatListEntry> list_chats(const fs::path& saves) {
    std::vector<ChatListEntry> rows;
    std::error_code error;
    fs::directory_iterator entries(chats_dir(saves), error);
    // A folder that doesn't exist or can't be opened gives an empty list, as before the first
    // save.
    if (error) return rows;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        // The id is the file name without its extension: \"1700.json\" gives \"1700\".
        const std::string id = it->path().stem().native();
        if (!base::is_valid_utf8(id)) continue;
        if (std::optional<ChatListEntry> row = entry_from_end(it->path(), id)) {
            rows.push_back(std::move(*row));
            continue;
        }
        // Slower route for files the quick read refused. One that isn't valid JSON is left out;
        // one without a text title is listed as \"Chat\".
        const auto file = read_json_file(it->path());
        if (!file) continue;
        rows.push_back({id, updated_of(*file), string_or(*file, "title", "Chat")});
    }
    // Newest first; chats with the same second keep the order in which the folder gave them.
    std::ranges::stable_sort(rows, std::greater{}, &ChatListEntry::updated);
    return rows;
}

std::optional<std::vector<SavedMessage>> load_chat(const fs::path& saves, std::string_view id) {
    if (!is_valid_chat_id(id)) return std::nullopt;
    const auto file = read_json_file(chat_path(saves, id));
    if (!file) return std::nullopt;
    std::vector<SavedMessage> messages;
    // From here on the file is valid JSON, so a missing or misshapen message list means an empty
    // conversation, not an absent one.
    if (!file->is_object()) return messages;
    const auto saved = file->find("messages");
    if (saved == file->end() || !saved->is_array()) return messages;
    // Lenient towards edited files: an entry with missing fields becomes a user message with empty
    // text. Absent reasoning loads as \"\", which chat_file_text leaves out again on saving.
    for (const json& message : *saved)
        messages.push_back({string_or(message, "role", "user"), string_or(message, "content", ""),
                            string_or(message, "reasoning", "")});
    return messages;
}

// An invalid id does nothing. Errors are ignored, so deleting a chat that is already gone, or one
// that has no context file, passes quietly.
void delete_chat(const fs::path& saves, std::string_view id) {
    if (!is_valid_chat_id(id)) return;
    std::error_code ignored;
    fs::remove(chat_path(saves, id), ignored);
    fs::remove(context_path(saves, id), ignored);
}

}  // namespace ai
