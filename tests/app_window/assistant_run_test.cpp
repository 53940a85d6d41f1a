// The built-in assistant in the running app against a language-model service on 127.0.0.1,
// driven by real keys from xdotool: F3 opens its panel with the typing there, a typed question
// and Enter send it, the answer shows while it streams, and its one edit block becomes one
// proposal that the code panel reviews. The key, kept in the secret store, is sent to the
// service and lands in no output and no other file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ai/settings.h"
#include "ai_env.h"
#include "app_runs.h"
#include "base/files.h"
#include "live_app.h"
#include "stream_server.h"

using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* kAssistantKey = "sk-window-test-7d1f3a9c";
constexpr const char* kQuestion = "make the car faster";

// The answer's first sentence; the service holds the rest back until the test lets it go.
constexpr std::string_view kFirstPart = "data: {\"choices\":[{\"delta\":{\"content\":\"Raise the speed.\"}}]}\n\n";
constexpr std::string_view kRest =
    "data: {\"choices\":[{\"delta\":{\"content\":\"\\n\\n<<<<<<< FIND racer/mod.rn\\n    let speed = 1;\\n"
    "=======\\n    let speed = 2;\\n>>>>>>>\\n\"},\"finish_reason\":\"stop\"}]}\n\n"
    "data: [DONE]\n\n";

// The racer mod open in the editor, which shows from the start.
void write_open_racer(const TempFolder& data) {
    data.write("mods/racer/morvic.md", "---\ntitle: Racer\n---\nFast cars on a short track.\n");
    data.write("mods/racer/mod.rn", "pub fn init() {\n    let speed = 1;\n    println!(\"racing at {}\", speed);\n}\n");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = racer/mod.rn\n");
}

// The files under `root` that hold `text`.
std::vector<std::string> files_holding(const std::filesystem::path& root, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto bytes = base::read_file(entry.path());
        if (bytes && bytes->find(text) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

}  // namespace

TEST(AssistantRun, ATypedQuestionStreamsItsAnswerAndLeavesOneProposal) {
    ScriptedAnswer answer;
    answer.body = std::string(kFirstPart) + std::string(kRest);
    answer.hold_at = kFirstPart.size();
    StreamServer server(answer);
    AiEnvironment ai({{"MORVIC_AI_PROVIDER", "openai"}, {"MORVIC_AI_URL", server.url()}, {"MORVIC_AI_MODEL", "m1"}});
    TempFolder data;
    write_open_racer(data);
    ASSERT_TRUE(ai::settings::save_key(data / "saves", "openai", kAssistantKey));

    LiveApp app(data, "1280x720");
    ASSERT_TRUE(app.wait_for("[@morvic/assistant] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    app.settle(std::chrono::milliseconds(3000));
    // X sends the keys to the window under the pointer.
    app.at(400, 300);
    LiveApp::xdotool("key F3");
    // A software renderer draws a few frames a second on a busy machine: the panel opens and
    // asks for the typing over several of them.
    app.settle(std::chrono::milliseconds(4000));
    LiveApp::xdotool(std::string("type --delay 60 '") + kQuestion + "'");
    LiveApp::xdotool("key Return");

    for (int i = 0; i < 60 && !server.holding(); ++i) app.settle(std::chrono::milliseconds(500));
    ASSERT_TRUE(server.holding()) << "no question reached the service: " << app.seen();
    app.settle(std::chrono::milliseconds(3000));
    expect_like_reference(photograph(app, "assistant-streaming"), "assistant-streaming");

    // The finished answer is saved as a chat; the code panel shows its proposal from the next
    // frames.
    server.release();
    const auto chat_saved = [&] {
        std::error_code ignored;
        return !std::filesystem::is_empty(data / "saves/chats", ignored) && !ignored;
    };
    for (int i = 0; i < 60 && !chat_saved(); ++i) app.settle(std::chrono::milliseconds(500));
    ASSERT_TRUE(chat_saved()) << app.seen();
    app.settle(std::chrono::milliseconds(3000));
    expect_like_reference(photograph(app, "assistant-proposal"), "assistant-proposal");

    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].body, HasSubstr(kQuestion));
    EXPECT_THAT(requests[0].body, HasSubstr("let speed = 1;")) << "the open file goes with the question";
    EXPECT_EQ(requests[0].headers.find("Authorization")->second, std::string("Bearer ") + kAssistantKey);
    // The file on disk is as it was until the player accepts the change.
    EXPECT_THAT(data.read("mods/racer/mod.rn"), HasSubstr("let speed = 1;"));

    EXPECT_THAT(app.seen(), Not(HasSubstr(kAssistantKey)));
    EXPECT_THAT(app.errors(), Not(HasSubstr(kAssistantKey)));
    // The store itself is sealed, so not even it holds the key in the clear.
    ASSERT_TRUE(std::filesystem::exists(ai.home().store_folder()));
    EXPECT_THAT(files_holding(data.path(), kAssistantKey), testing::IsEmpty());
    EXPECT_THAT(files_holding(ai.home().folder().path(), kAssistantKey), testing::IsEmpty());
    EXPECT_THAT(app.seen(), Not(HasSubstr("ERROR"))) << app.seen();
}
