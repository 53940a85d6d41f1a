#pragma once
// Saved conversations: one compact JSON file per chat in saves/chats, named by the chat id,
// which also names the conversation's editor context in saves/contexts. There is no index:
// the folder is the list, read afresh on every call.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ai {

struct SavedMessage {
    std::string role;
    std::string content;
    std::optional<std::string> reasoning = std::nullopt;  // kept only when not empty
};

struct ChatListEntry {
    std::string id;
    std::uint64_t updated = 0;  // Unix seconds
    std::string title;
};

// A non-empty text of ASCII letters, digits, "-" and "_".
bool is_valid_chat_id(std::string_view id);

// The start of the first "user" message: its first line, at most 50 characters, with "..."
// when that is not the whole message; "Chat" when there is none.
std::string chat_title(const std::vector<SavedMessage>& messages);

// "just now", "{} min ago", "{} h ago", "yesterday" or "{} days ago".
std::string when_text(std::uint64_t elapsed_seconds);

// The file's bytes: sorted keys, no blanks, non-ASCII text as UTF-8.
std::string chat_file_text(const std::vector<SavedMessage>& messages, std::uint64_t updated_seconds);

// Writes the chat and returns its id: `id` when valid, else a new one from the millisecond
// time (the next free number when a file already has it). A failed write is only logged.
std::string save_chat(const std::filesystem::path& saves, std::string_view id, const std::vector<SavedMessage>& messages,
                      std::uint64_t now_ms);

// Newest first; files that are not JSON text are left out. A file as save_chat writes it is read
// from its end only, where its title and time stand.
std::vector<ChatListEntry> list_chats(const std::filesystem::path& saves);

// The messages of a chat, or none for an invalid id or a missing, unreadable or non-JSON file.
// Every message comes back with a reasoning text, empty where none was kept.
std::optional<std::vector<SavedMessage>> load_chat(const std::filesystem::path& saves, std::string_view id);

// Removes the chat and its editor context; nothing for an invalid id, and failures are ignored.
void delete_chat(const std::filesystem::path& saves, std::string_view id);

}  // namespace ai
