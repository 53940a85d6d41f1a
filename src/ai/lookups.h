#pragma once
// The assistant's two small lookups beside chat requests, each on a detached thread of its
// own: the credit left on an OpenRouter account (kept in the process-wide CreditsCache) and
// OpenRouter's public list of models (sent once over a channel to the settings panel).
// Neither ever reports a failure: the credit keeps its last value, the list comes back empty.
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/channel.h"
#include "ui/gui/context.h"


namespace ai {

struct CreditsState {
    std::optional<std::chrono::steady_clock::time_point> checked_at;
    std::optional<double> dollars;
};

// Process-wide; the credits lookup and the stamp of a started lookup are its only writers.
struct CreditsCache {
    std::mutex lock;
    CreditsState state;
};
CreditsCache& credits_cache();

struct CreditsLookup {
    std::string url;  // the service's base URL
    std::string key;
    std::optional<double> started_with;  // `dollars` when the lookup was started
};

using ModelCatalog = std::vector<std::string>;

// GET "{url}/{path}" with the bearer key, no redirects, 15 s in all: the parsed JSON answer,
// or nothing when there is no answer, its status is 400 or more, or it is not JSON text.
std::optional<nlohmann::json> authorized_get(std::string_view url, std::string_view key, std::string_view path);

// The body of the "ai-credits" thread: the "credits" endpoint, else the "key" endpoint.
void fetch_credits(const CreditsLookup& lookup);
// The body of the "ai-catalog" thread: sends exactly one list (empty on failure).
void fetch_model_catalog(const sys::Sender<ModelCatalog>& sender);

// Start the lookups on their named, detached threads. The catalogue thread asks `repaint` for
// a frame once its list is sent, so a waiting panel sees it without input.
void start_credits_lookup(CreditsLookup lookup);
sys::Receiver<ModelCatalog> start_model_catalog(std::shared_ptr<ui::gui::RemoteRepaint> repaint = nullptr);

struct AiConfig;
// What `ai::credits` answers at `now`: for OpenRouter with a key, the cached dollars, starting
// one lookup when the cache is older than 30 s (or was never filled); otherwise none, and the
// cache is left alone.
std::optional<double> cached_credits(const AiConfig& config, std::chrono::steady_clock::time_point now);

// Test seams, never reachable from files or variables: the catalogue's base URL (normally
// OpenRouter's) and the two time limits.
void set_catalog_base_for_tests(std::string url);
void set_lookup_limits_for_tests(std::chrono::milliseconds credits, std::chrono::milliseconds catalog);

}  // namespace ai
