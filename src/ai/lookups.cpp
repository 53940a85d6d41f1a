#include "ai/lookups.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "ai/lookup_answers.h"
#include "http/perform.h"
#include "sys/named_thread.h"
#include "sys/named_thread.h"

namespace ai {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kCreditsBodyBytes = 1u << 20;
constexpr std::size_t kCatalogBodyBytes = 32u << 20;

// Never destroyed: a detached lookup may still run while the program exits.
struct Seams {
    std::mutex lock;
    std::string catalog_base;  // empty: OpenRouter's
    milliseconds credits_limit{15'000};
    milliseconds catalog_limit{20'000};
};
Seams& seams = *new Seams;

milliseconds credits_limit() {
    std::lock_guard lock(seams.lock);
    return seams.credits_limit;
}

}  // namespace

CreditsCache& credits_cache() {
    static CreditsCache& cache = *new CreditsCache;
    return cache;
}

std::optional<nlohmann::json> authorized_get(std::string_view url, std::string_view key, std::string_view path) {
    http::Request request;
    request.url = fmt::format("{}/{}", url, path);
    request.headers.push_back(fmt::format("Authorization: Bearer {}", key));
    request.total_limit = credits_limit();
    request.max_body_bytes = kCreditsBodyBytes;
    // A key must never follow a redirect to whichever host the answer names.
    request.follow_redirects = false;
    auto response = http::perform(request);
    if (!response || response->status >= 400) return std::nullopt;
    return parse_json(response->body);
}

// credits -> total_credits - total_usage | key.limit_remaining | the value it started with
void fetch_credits(const CreditsLookup& lookup) {
    std::optional<double> dollars;
    if (auto answer = authorized_get(lookup.url, lookup.key, "credits")) {
        const auto total = data_number(*answer, "total_credits"), used = data_number(*answer, "total_usage");
        if (total && used) dollars = *total - *used;
    }
    if (!dollars)
        if (auto answer = authorized_get(lookup.url, lookup.key, "key")) dollars = data_number(*answer, "limit_remaining");
    CreditsCache& cache = credits_cache();
    std::lock_guard lock(cache.lock);
    cache.state.checked_at = std::chrono::steady_clock::now();
    cache.state.dollars = dollars ? dollars : lookup.started_with;
}

void fetch_model_catalog(const sys::Sender<ModelCatalog>& sender) {
    http::Request request;
    {
        std::lock_guard lock(seams.lock);
        const std::string base = seams.catalog_base.empty() ? std::string(openrouter_base_url()) : seams.catalog_base;
        request.url = base + "/models";
        request.total_limit = seams.catalog_limit;
    }
    request.max_body_bytes = kCatalogBodyBytes;
    // No key travels with this request, so a moved list may be followed.
    request.follow_redirects = true;
    ModelCatalog ids;
    if (auto response = http::perform(request); response && response->status < 400) ids = model_ids(response->body);
    sender.send(std::move(ids));
}

void start_credits_lookup(CreditsLookup lookup) {
    // Without a thread the credit keeps its last value until the next lookup.
    (void)sys::start_named_thread("ai-credits", [lookup = std::move(lookup)] { fetch_credits(lookup); });
}

sys::Receiver<ModelCatalog> start_model_catalog(std::shared_ptr<ui::gui::RemoteRepaint> repaint) {
    auto [sender, receiver] = sys::make_channel<ModelCatalog>();
    const base::Status started = sys::start_named_thread("ai-catalog", [sender, repaint = std::move(repaint)] {
        fetch_model_catalog(sender);
        if (repaint) repaint->request();
    });
    if (!started) sender.send({});  // as a failed fetch: no suggestions
    return std::move(receiver);
}

std::optional<double> cached_credits(const AiConfig& config, std::chrono::steady_clock::time_point now) {
    if (config.provider != "openrouter" || !config.key) return std::nullopt;
    CreditsCache& cache = credits_cache();
    std::lock_guard lock(cache.lock);
    CreditsState& state = cache.state;
    if (state.checked_at && now - *state.checked_at <= std::chrono::seconds(30)) return state.dollars;
    // Stamped before the lookup runs, so at most one starts in any 30 s.
    state.checked_at = now;
    start_credits_lookup({config.url, *config.key, state.dollars});
    return state.dollars;
}

void set_catalog_base_for_tests(std::string url) {
    std::lock_guard lock(seams.lock);
    seams.catalog_base = std::move(url);
}

void set_lookup_limits_for_tests(milliseconds credits, milliseconds catalog) {
    std::lock_guard lock(seams.lock);
    seams.credits_limit = credits;
    seams.catalog_limit = catalog;
}

}  // namespace ai
