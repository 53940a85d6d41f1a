/*
 * Builds the request body for two wire styles and turns the streamed answer into ReplyEvents. Each
 * "data:" line is parsed as JSON and read by its style's function into a Chunk, which
 * StreamReader::line then handles the same way for both. The reader remembers the finish reason
 * and whether text or reasoning came, and at the end of the answer judges from these whether it is
 * Done or Failed. The remaining functions word the failures for the user, reducing HTML error
 * pages to plain text.
 */
#include "ai/wire.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/redact.h"
#include "base/text.h"

namespace ai {
namespace {

using engine::world::ReplyEvent;
using nlohmann::json;
namespace event = engine::world::reply_event;

// The Anthropic messages API requires max_tokens, so this is sent when the settings give none.
constexpr std::int64_t kAnthropicDefaultMaxTokens = 32000;
constexpr std::size_t kStatusBodyChars = 300;

// The member of an object, or null when `value` is no object or lacks it.
const json* member(const json* value, const char* key) {
    // Accepting null lets lookups be chained, as in member(member(&chunk, "message"), "usage"),
    // with a gap at any level giving null. The result points into the parsed JSON and lives only
    // as long as it does.
    if (!value || !value->is_object()) return nullptr;
    const auto found = value->find(key);
    return found == value->end() ? nullptr : &*found;
}

// "the text of X": a non-empty string.
std::optional<std::string> text_of(const json* value) {
    // An empty string counts as absent, so a delta with "content": "" causes no Text event.
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    return value->get<std::string>();
}

// "the count X": an integer that fits a signed 64-bit integer, else 0.
std::int64_t count_of(const json* value, const char* key) {
    const json* count = member(value, key);
    if (!count || !count->is_number_integer()) return 0;
    // The JSON library keeps non-negative integers as unsigned. One above 9223372036854775807
    // would turn negative in the conversion below.
    if (count->is_number_unsigned() && count->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return 0;
    return count->get<std::int64_t>();
}

std::int64_t counts_of(const json* usage, std::initializer_list<const char*> keys) {
    std::int64_t sum = 0;
    // Absent counts add 0. On overflow the builtin leaves a wrapped sum behind, which is replaced
    // by the largest value.
    for (const char* key : keys)
        if (__builtin_add_overflow(sum, count_of(usage, key), &sum)) sum = std::numeric_limits<std::int64_t>::max();
    return sum;
}

// An error member that is present and not null, as compact JSON (a string keeps its quotes).
std::optional<std::string> error_of(const json* holder) {
    const json* error = member(holder, "error");
    if (!error || error->is_null()) return std::nullopt;
    return error->dump();
}

bool is_blank(std::string_view text) { return base::trim_unicode(text).empty(); }

// reasoning_details -> each entry's "text", else its "summary"
std::string reasoning_detail_text(const json* details) {
    std::string joined;
    if (!details || !details->is_array()) return joined;
    for (const json& entry : *details) {
        const json* text = member(&entry, "text");
        // A "text" that is missing or not a string falls back to "summary". The pieces are joined
        // without a separator.
        if (!text || !text->is_string()) text = member(&entry, "summary");
        if (text && text->is_string()) joined += text->get_ref<const std::string&>();
    }
    return joined;
}

// What one chunk says, in either style.
struct Chunk {
    std::optional<std::string> error;
    std::optional<event::Usage> usage;
    std::optional<std::string> text;
    std::optional<std::string> reasoning;
    // Can be set while `reasoning` is empty: the model is thinking but sent no readable text.
    bool reasoning_flag = false;
    std::optional<std::string> finish_reason;
    // Set only by the Anthropic style; the other style ends with "[DONE]".
    bool stop_marker = false;
};

std::optional<event::Usage> usage_of(const json* usage) {
    if (!usage || !usage->is_object()) return std::nullopt;
    event::Usage read;
    // Adds the names of both styles, as one service uses only some of them. Anthropic counts
    // cached tokens apart from input_tokens, so 10 input and 90 cache-read tokens give 100.
    read.input_tokens = counts_of(usage, {"prompt_tokens", "input_tokens", "cache_read_input_tokens", "cache_creation_input_tokens"});
    read.output_tokens = counts_of(usage, {"completion_tokens", "output_tokens"});
    if (const json* cost = member(usage, "cost"); cost && cost->is_number()) read.cost = cost->get<double>();
    return read;
}

void read_anthropic(const json& chunk, Chunk& out) {
    const json* type = member(&chunk, "type");
    const bool message_start = type && *type == "message_start";
    // The first event carries its usage inside "message", later ones at the top level.
    out.usage = usage_of(message_start ? member(member(&chunk, "message"), "usage") : member(&chunk, "usage"));
    const json* delta = member(&chunk, "delta");
    out.text = text_of(member(delta, "text"));
    out.reasoning = text_of(member(delta, "thinking"));
    const json* delta_type = member(delta, "type");
    const json* block_type = member(member(&chunk, "content_block"), "type");
    // The start of a thinking block counts too, so reasoning is reported before its first words
    // arrive.
    out.reasoning_flag = (delta_type && *delta_type == "thinking_delta") || (block_type && *block_type == "thinking");
    // Comes in an event before "message_stop", so the reader has to keep it until then.
    out.finish_reason = text_of(member(delta, "stop_reason"));
    out.stop_marker = type && *type == "message_stop";
}

void read_chat_completions(const json& chunk, Chunk& out) {
    out.usage = usage_of(member(&chunk, "usage"));
    const json* choices = member(&chunk, "choices");
    // Only the first choice is read. The closing usage chunk may have an empty "choices" array, so
    // emptiness is checked before indexing.
    const json* choice = choices && choices->is_array() && !choices->empty() ? &(*choices)[0] : nullptr;
    const json* delta = member(choice, "delta");
    out.text = text_of(member(delta, "content"));
    out.reasoning = text_of(member(delta, "reasoning"));
    // The field names are tried in turn and the first with text wins, so a chunk that repeats its
    // reasoning under two names is not sent twice.
    if (!out.reasoning) out.reasoning = text_of(member(delta, "reasoning_content"));
    const json* details = member(delta, "reasoning_details");
    if (!out.reasoning)
        if (std::string joined = reasoning_detail_text(details); !joined.empty()) out.reasoning = std::move(joined);
    // A non-empty details array counts as reasoning even when none of its entries has readable
    // text.
    out.reasoning_flag = out.reasoning || (details && details->is_array() && !details->empty());
    out.finish_reason = text_of(member(choice, "finish_reason"));
    out.error = error_of(choice);
    // Without an error member, a finish reason "error" with the native reason "overloaded" becomes
    // "error, overloaded".
    if (!out.error && out.finish_reason == "error")
        if (auto native = text_of(member(choice, "native_finish_reason"))) out.finish_reason = fmt::format("error, {}", *native);
}

// The JSON library makes an object of a list whose items are all pairs starting with a string.
json message_object(const ChatMessage& message) { return {{"role", message.role}, {"content", message.content}}; }

// JSON has no NaN or infinity, so such a value goes out as null.
json temperature_value(double temperature) { return std::isfinite(temperature) ? json(temperature) : json(nullptr); }

}  // namespace

WireRequest build_chat_request(const AiConfig& config, const std::vector<ChatMessage>& messages) {
    WireRequest request;
    json body = {{"model", config.model}, {"stream", true}, {"temperature", temperature_value(config.temperature)}};
    json sent = json::array();
    if (config.anthropic_style) {
        request.url = fmt::format("{}/messages", config.url);
        request.headers.push_back("anthropic-version: 2023-06-01");
        if (config.key) request.headers.push_back(fmt::format("x-api-key: {}", *config.key));
        // This style takes the system prompt outside the message list. Several system messages are
        // joined by a blank line: "A" and "B" become "A\n\nB".
        std::optional<std::string> system;
        for (const ChatMessage& message : messages) {
            if (is_blank(message.content)) continue;
            if (message.role != "system") sent.push_back(message_object(message));
            else system = system ? *system + "\n\n" + message.content : message.content;
        }
        body["max_tokens"] = config.max_tokens.value_or(kAnthropicDefaultMaxTokens);
        if (system) body["system"] = *system;
    } else {
        request.url = fmt::format("{}/chat/completions", config.url);
        if (config.key) request.headers.push_back(fmt::format("Authorization: Bearer {}", *config.key));
        for (const ChatMessage& message : messages)
            if (!is_blank(message.content)) sent.push_back(message_object(message));
        // Left out when not configured, so the service's own limit applies.
        if (config.max_tokens) body["max_tokens"] = *config.max_tokens;
        // Asks for token counts at the end of the stream. A custom server is not sent this field.
        if (config.provider != "custom") body["stream_options"] = {{"include_usage", true}};
        if (config.provider == "openrouter") body["usage"] = {{"include", true}};
    }
    request.headers.push_back("Content-Type: application/json");
    body["messages"] = std::move(sent);
    request.body = body.dump();
    return request;
}

// Trims nothing: it only checks the encoding and returns the same view, which is valid as long as
// the caller's buffer.
base::Result<std::string_view> read_trimmed_line(std::string_view line) {
    if (!base::is_valid_utf8(line)) return base::fail("the answer was not valid UTF-8");
    return line;
}

bool StreamReader::line(std::string_view line, const ReplySender& events) {
    if (!line.starts_with("data:")) return true;  // event names, comments, blank lines
    // Drops the five characters of "data:", and the trimming takes the optional space, so
    // "data:[DONE]" and "data: [DONE]" read alike.
    const std::string_view payload = base::trim_unicode(line.substr(5));
    if (payload == "[DONE]") {
        finish(events);
        return false;
    }
    // The last argument turns exceptions off, so bad JSON gives a discarded value and its line is
    // skipped.
    const json chunk = json::parse(payload.begin(), payload.end(), nullptr, false);
    if (chunk.is_discarded()) return true;
    Chunk read;
    // An error at the top level is looked for first, in both styles; when there is one, the rest
    // of the chunk is not read.
    read.error = error_of(&chunk);
    if (!read.error) {
        if (anthropic_style_) read_anthropic(chunk, read);
        else read_chat_completions(chunk, read);
    }
    if (read.error) read.error = without_key(*read.error, key_);
    if (read.finish_reason) read.finish_reason = without_key(*read.finish_reason, key_);
    if (read.error) {
        events.send(event::Failed{fmt::format("the model server said: {}", *read.error)});
        return false;
    }
    if (read.usage) events.send(std::move(*read.usage));
    if (read.reasoning_flag) {
        events.send(event::Reasoning{read.reasoning.value_or("")});
        saw_reasoning_ = true;
    }
    // Only kept here, not acted on: usage or an end marker may still follow. A later reason
    // replaces an earlier one.
    if (read.finish_reason) finish_reason_ = std::move(read.finish_reason);
    if (read.text) {
        // Worked out before the text is moved into the event. Blank text is passed on too, but
        // does not count as an answer.
        const bool blank = is_blank(*read.text);
        if (!events.send(event::Text{std::move(*read.text)})) return false;  // the Reply is gone
        saw_text_ = saw_text_ || !blank;
    }
    // Checked after the text, so whatever came in the same chunk is sent before the verdict.
    if (read.stop_marker) {
        finish(events);
        return false;
    }
    return true;
}

// Stricter than finish: without a finish reason the answer counts as cut short even if text has
// arrived. A server that gives a reason and then closes without a marker is judged normally.
void StreamReader::end_of_stream(const ReplySender& events) const {
    if (finish_reason_) judge(*finish_reason_, events);
    else events.send(event::Failed{"the connection dropped before the answer was finished"});
}

void StreamReader::finish(const ReplySender& events) const {
    // The server marked the end itself, so text without a finish reason is still a complete
    // answer.
    if (finish_reason_) judge(*finish_reason_, events);
    else if (saw_text_) events.send(event::Done{});
    else events.send(event::Failed{"the model sent back an empty answer"});
}

void StreamReader::judge(const std::string& reason, const ReplySender& events) const {
    // The advice is given only when max_tokens is configured; otherwise there is no such setting
    // to change.
    const std::string_view hint = max_tokens_configured_ ? " Raise or remove `max_tokens` in saves/ai.txt." : "";
    // Reaching the limit fails even when text has arrived, because that answer is incomplete.
    if (reason == "length" || reason == "max_tokens") {
        if (!saw_text_ && saw_reasoning_)
            events.send(event::Failed{
                fmt::format("the model used up its whole output allowance thinking, before writing an answer.{}", hint)});
        else
            events.send(event::Failed{fmt::format("the answer was cut off at the model's output limit.{} Or ask for a smaller change.", hint)});
    } else if (reason == "safety" || reason == "refusal" || reason == "content_filter") {
        events.send(event::Failed{fmt::format("the service stopped the answer ({})", reason)});
    } else if (saw_text_) {
        // Any other reason, such as "stop" or "end_turn", is a success once non-blank text has
        // come; without it the reason is named in the failure.
        events.send(event::Done{});
    } else {
        events.send(event::Failed{fmt::format("the model sent back an empty answer (finish reason: {})", reason)});
    }
}

std::string without_key(std::string_view text, const std::optional<std::string>& key) {
    return base::without_credential(text, key.value_or(""));
}

std::string unreachable_text(std::string_view url, std::string_view reason) {
    return fmt::format(
        "can't reach the model at {} ({}). Check the network, or the provider / url in saves/ai.txt (or start Ollama or "
        "LM Studio).",
        url, reason);
}

std::string unanswered_text(std::string_view url, std::chrono::seconds waited) {
    return fmt::format(
        "the model at {} timed out: it took the request but sent nothing back for {} s. Try again, or pick another "
        "model.",
        url, waited.count());
}

// An HTML page (a proxy's or a server's own error page) as the words it shows: no tags, scripts
// or styles, the common entities read, and each run of white space one space.
std::string html_words(std::string_view html) {
    // Lowering ASCII letters keeps the length, so a position found in `lower` is also right in
    // `html`. "<p>Bad <b>Gateway</b></p>" comes out as "Bad Gateway".
    const std::string lower = base::to_lower_ascii(html);  // for finding tags whatever their case
    std::string words;
    const auto space = [&] {
        // Adds no space at the start or after another one, so neighbouring tags and line breaks
        // leave a single space.
        if (!words.empty() && words.back() != ' ') words += ' ';
    };
    for (std::size_t at = 0; at < html.size();) {
        if (html[at] == '<') {
            const std::string_view tag = std::string_view(lower).substr(at + 1);
            const std::size_t close = html.find('>', at);
            // A "<" that is never closed ends the reading, and the rest is dropped.
            if (close == std::string_view::npos) break;
            at = close + 1;
            for (const std::string_view skipped : {"script", "style"})
                if (tag.starts_with(skipped)) at = std::min(lower.find(fmt::format("</{}", skipped), at), html.size());
            space();
        } else if (html[at] == '&') {
            static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            const auto entity = std::ranges::find_if(kEntities, [&](const auto& e) { return html.substr(at).starts_with(e.first); });
            words += entity == std::end(kEntities) ? std::string_view("&") : entity->second;
            // An unknown entity yields a plain "&" and moves on one character, so "&copy;" stays
            // as written. "&amp;lt;" becomes "&lt;" and is not read a second time.
            at += entity == std::end(kEntities) ? 1 : entity->first.size();
        } else if (html[at] == ' ' || html[at] == '\n' || html[at] == '\r' || html[at] == '\t') {
            space();
            ++at;
        } else {
            // Copying byte by byte keeps UTF-8 characters whole, since the special characters
            // above are ASCII and never occur inside one.
            words += html[at++];
        }
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
}

bool looks_like_html(std::string_view body) {
    // Only the first 512 bytes are searched, so HTML quoted far into another body does not count.
    const std::string start = base::to_lower_ascii(body.substr(0, 512));
    return start.find("<html") != std::string::npos || start.find("<!doctype html") != std::string::npos;
}

std::string error_status_text(long status, std::string_view body, std::int64_t retry_after) {
    // Reduced before the cut below, so that tags do not use up the length limit.
    const std::string words = looks_like_html(body) ? html_words(body) : std::string(body);
    std::size_t end = 0;
    // Steps over whole characters, up to 300 of them, so the cut never splits one: 300 two-byte
    // characters take 600 bytes. The body must be valid UTF-8 already.
    for (std::size_t chars = 0; end < words.size() && chars < kStatusBodyChars; ++chars) base::decode_utf8(words, end);
    std::string text = fmt::format("the model server said {}: {}", status, std::string_view(words).substr(0, end));
    // Zero means that no waiting time is known, and nothing is added.
    if (retry_after > 0) text += fmt::format("; try again in {} s", retry_after);
    return text;
}

std::string redirect_text(long status) {
    return fmt::format(
        "the model server answered {} with a redirect, which is not followed: set the url in saves/ai.txt to the address "
        "it should use",
        status);
}

// Serves both a body that broke off and a line that could not be read; `reason` tells them apart.
std::string dropped_text(std::string_view reason) {
    return fmt::format("the connection dropped before the answer was finished ({})", reason);
}

}  // namespace ai
