#pragma once
// The two wire styles of chat requests: the Anthropic messages style and the chat-completions
// style that the other services share. Building one request, and following its streamed
// answer line by line into ReplyEvents, with the finish judged in words for the user.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/config.h"
#include "base/result.h"
#include "engine/world/objects.h"
#include "sys/channel.h"

namespace ai {

struct ChatMessage {
    std::string role;
    std::string content;
};

using ReplySender = sys::Sender<engine::world::ReplyEvent>;

struct WireRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // compact JSON
};

// Messages blank after trimming are left out; the rest keep their order and roles.
WireRequest build_chat_request(const AiConfig& config, const std::vector<ChatMessage>& messages);

// A line of the body as read, without its line end; text that is not UTF-8 is a read error.
base::Result<std::string_view> read_trimmed_line(std::string_view line);

// The text with the API key shown as "[key]" wherever a server quoted it back.
std::string without_key(std::string_view text, const std::optional<std::string>& key);

// Follows one streamed answer. Every method sends what the lines taught; `line` answers false
// once the answer has ended (finished, failed, or no one listens any more). The server's
// words in its failure texts (error members, finish reasons) come without the key.
class StreamReader {
public:
    StreamReader(bool anthropic_style, bool max_tokens_configured, std::optional<std::string> key)
        : anthropic_style_(anthropic_style), max_tokens_configured_(max_tokens_configured), key_(std::move(key)) {}

    bool line(std::string_view line, const ReplySender& events);
    // The body ended without "[DONE]" or a stop marker.
    void end_of_stream(const ReplySender& events) const;

private:
    // After "[DONE]" or a stop marker.
    void finish(const ReplySender& events) const;
    void judge(const std::string& reason, const ReplySender& events) const;

    bool anthropic_style_;
    bool max_tokens_configured_;
    std::optional<std::string> key_;
    std::optional<std::string> finish_reason_;
    bool saw_text_ = false;
    bool saw_reasoning_ = false;
};

// The failure texts that do not come from reading the stream. An error body must come
// without the key already: a key cut in two by the length limit would still show in part.
std::string unreachable_text(std::string_view url, std::string_view reason);
std::string unanswered_text(std::string_view url, std::chrono::seconds waited);
// An HTML error page is reduced to its words; a Retry-After of `retry_after` seconds is said.
std::string error_status_text(long status, std::string_view body, std::int64_t retry_after = 0);
// A redirect (3xx) is never followed: the key must not go to the host it names.
std::string redirect_text(long status);
std::string dropped_text(std::string_view reason);

}  // namespace ai
