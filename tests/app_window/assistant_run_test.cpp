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

// F3 opens the panel with the typing in its box. (It is the code's "next match" while the
// code has the keyboard.)
void open_assistant_panel(LiveApp& app) {
    ASSERT_TRUE(app.wait_for("[@morvic/assistant] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    // The editor, open from the start, has found its place before the panel docks beside it.
    ASSERT_TRUE(app.wait_for_still("Code, mod.rn")) << app.tree_text();
    app.at(400, 300);
    ASSERT_TRUE(app.press("F3"));
    ASSERT_TRUE(app.wait_for_widget("New chat")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(4));
}

// Types a question into the panel's box (where the typing is) and sends it.
void ask_assistant(LiveApp& app, const std::string& question) {
    LiveApp::xdotool("type --delay 60 '" + question + "'");
    ASSERT_TRUE(app.press("Return"));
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
    ASSERT_NO_FATAL_FAILURE(open_assistant_panel(app));
    ASSERT_NO_FATAL_FAILURE(ask_assistant(app, kQuestion));

    ASSERT_TRUE(app.wait_until([&] { return server.holding(); })) << "no question reached the service: " << app.seen();
    // The first part came before the hold: the panel shows it beside "Answering" a frame after
    // the reply reads it.
    ASSERT_TRUE(app.wait_for_widget("Answering")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(5));
    expect_like_reference(photograph(app, "assistant-streaming"), "assistant-streaming");

    // The finished answer is saved as a chat; the code panel shows its proposal from the next
    // frames.
    server.release();
    const auto chat_saved = [&] {
        std::error_code ignored;
        return !std::filesystem::is_empty(data / "saves/chats", ignored) && !ignored;
    };
    ASSERT_TRUE(app.wait_until(chat_saved)) << app.seen();
    ASSERT_TRUE(app.wait_for_widget("Accept")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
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

namespace {

// One streamed piece of an answer in the chat-completions style.
std::string piece(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\n') escaped += "\\n";
        else if (c == '"' || c == '\\') escaped += {'\\', c};
        else escaped += c;
    }
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + escaped + "\"}}]}\n\n";
}
constexpr std::string_view kEnd = "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";

// An answer that sends `first`, holds until released, then sends `rest` and ends.
ScriptedAnswer held_answer(std::string_view first, std::string_view rest) {
    ScriptedAnswer answer;
    answer.body = piece(first);
    answer.hold_at = answer.body.size();
    answer.body += piece(rest) + std::string(kEnd);
    return answer;
}

// The app with the racer mod open, a model on `server` and the assistant's panel open.
struct AssistantWindow {
    AiEnvironment ai;
    LiveApp app;
    AssistantWindow(const TempFolder& data, const StreamServer& server)
        : ai({{"MORVIC_AI_PROVIDER", "openai"}, {"MORVIC_AI_URL", server.url()}, {"MORVIC_AI_MODEL", "m1"}}),
          app(data, "1280x720") {}

    // A click in the panel took the typing: F3 closes the panel and opens it with the typing back
    // in its box.
    void refocus() {
        ASSERT_TRUE(app.press("F3"));
        ASSERT_TRUE(app.wait_until([&] { return !app.shows("New chat"); })) << app.tree_text();
        ASSERT_TRUE(app.press("F3"));
        ASSERT_TRUE(app.wait_for_widget("New chat")) << app.tree_text();
        ASSERT_TRUE(app.wait_frames(4));
    }
    void open_panel() { open_assistant_panel(app); }
    void ask(const std::string& question) { ask_assistant(app, question); }
    bool shows_containing(std::string_view part) const {
        for (const LiveWidget& w : app.widgets())
            if (w.label.find(part) != std::string::npos) return true;
        return false;
    }
    bool wait_for_text(std::string_view part) {
        return app.wait_until([&] { return shows_containing(part); });
    }
};

// Types `line` and Return at the top of the open file `file` (a click on its code first), by
// real keys, leaving it unsaved.
void type_first_line(LiveApp& app, const std::string& file, const std::string& line) {
    ASSERT_TRUE(app.click("Code, " + file)) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
    LiveApp::xdotool("key ctrl+Home");
    ASSERT_TRUE(app.wait_for_widget("Ln 1, Col 1")) << app.tree_text();
    LiveApp::xdotool("type --delay 150 '" + line + "'");
    ASSERT_TRUE(app.wait_for_widget("Ln 1, Col " + std::to_string(line.size() + 1))) << app.tree_text();
    LiveApp::xdotool("key Return");
    ASSERT_TRUE(app.wait_for_widget("Ln 2, Col 1")) << app.tree_text();
}

// The saved chat files' texts.
std::vector<std::string> saved_chats(const TempFolder& data) {
    std::vector<std::string> chats;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(data / "saves/chats", ignored))
        chats.push_back(base::read_file(entry.path()).value_or(""));
    return chats;
}

}  // namespace

TEST(AssistantRun, AcceptKeepsTheUnsavedLinesAndNoChangeGoesThroughALink) {
    TempFolder data, outside;
    write_open_racer(data);
    outside.write("shared/kept.txt", "kept\n");
    outside.write("linked.rn", "let speed = 1;\n");
    std::filesystem::create_directory_symlink(outside / "shared", data / "mods/racer/shared");
    std::filesystem::create_symlink(outside / "linked.rn", data / "mods/racer/linked.rn");
    StreamServer server(held_answer(
        "Faster:\n", "<<<<<<< FIND racer/mod.rn\n    let speed = 1;\n=======\n    let speed = 2;\n>>>>>>>\n"
                     "<<<<<<< FILE racer/shared/new.txt\nout\n>>>>>>>\n"
                     "<<<<<<< FIND racer/linked.rn\nlet speed = 1;\n=======\nlet speed = 9;\n>>>>>>>\n"));
    AssistantWindow window(data, server);
    LiveApp& app = window.app;
    window.open_panel();
    window.ask("make the car faster");
    ASSERT_TRUE(app.wait_until([&] { return server.holding(); })) << app.seen();

    // While the answer comes, a line typed at the top of the open file, left unsaved.
    ASSERT_NO_FATAL_FAILURE(type_first_line(app, "mod.rn", "// my unsaved note"));
    server.release();

    ASSERT_TRUE(app.click("Accept")) << app.tree_text();
    ASSERT_TRUE(app.wait_until([&] { return data.read("mods/racer/mod.rn").find("speed = 2") != std::string::npos; }))
        << app.tree_text();
    EXPECT_EQ(data.read("mods/racer/mod.rn"),
              "// my unsaved note\npub fn init() {\n    let speed = 2;\n    println!(\"racing at {}\", speed);\n}\n");

    // The blocks through links are left out with a note, and nothing lands outside.
    EXPECT_TRUE(window.wait_for_text("Left out a change to racer/shared/new.txt")) << app.tree_text();
    EXPECT_TRUE(window.shows_containing("Left out a change to racer/linked.rn")) << app.tree_text();
    EXPECT_FALSE(std::filesystem::exists(outside / "shared/new.txt"));
    EXPECT_EQ(outside.read("linked.rn"), "let speed = 1;\n");
    EXPECT_TRUE(std::filesystem::is_symlink(data / "mods/racer/linked.rn"));
}

TEST(AssistantRun, NoQuestionOrStreamedTextIsLostAndStopAndNewChatEndTheAnswer) {
    TempFolder data;
    write_open_racer(data);
    StreamServer server(held_answer("Timers run", " every frame."));
    AssistantWindow window(data, server);
    LiveApp& app = window.app;
    window.open_panel();

    // A second question while the first answer streams waits for it, then goes out.
    window.ask("explain timers");
    ASSERT_TRUE(app.wait_until([&] { return server.holding(); })) << app.seen();
    window.ask("and tweens");
    ASSERT_TRUE(app.wait_for_widget("Sent when the answer above ends")) << app.tree_text();
    ScriptedAnswer cut;
    cut.body = piece("Tweens ease");
    cut.drop_after_body = true;
    server.answer_with(cut);
    server.release();
    ASSERT_TRUE(app.wait_until([&] { return server.requests().size() == 2; })) << app.tree_text();
    EXPECT_THAT(server.requests()[1].body, HasSubstr("and tweens"));
    EXPECT_THAT(server.requests()[1].body, HasSubstr("Timers run every frame."));

    // The second answer breaks off: what came stays in the chat, with the reason beside it.
    ASSERT_TRUE(window.wait_for_text("The assistant couldn't answer: the connection dropped")) << app.tree_text();
    EXPECT_TRUE(app.wait_until([&] {
        const std::vector<std::string> chats = saved_chats(data);
        return chats.size() == 1 && chats[0].find("Tweens ease") != std::string::npos;
    }));

    // Stop ends the answer, and the status says so.
    server.answer_with(held_answer("Wait for it", "never sent"));
    window.ask("one more");
    // (The stopped request may hold on until the service notices: only the new one counts.)
    ASSERT_TRUE(app.wait_until([&] { return server.requests().size() == 3 && server.holding(); })) << app.seen();
    ASSERT_TRUE(app.wait_for_widget("Busy")) << app.tree_text();
    ASSERT_TRUE(app.click("Stop")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("Stopped.")) << app.tree_text();
    EXPECT_TRUE(app.wait_until([&] { return app.shows("Ready") && !app.shows("Busy"); })) << app.tree_text();

    // New chat stops a streaming answer and keeps it, with its question, in the chat it belongs to.
    server.answer_with(held_answer("Half of", "the rest"));
    window.refocus();
    window.ask("last question");
    ASSERT_TRUE(app.wait_until([&] { return server.requests().size() == 4 && server.holding(); })) << app.seen();
    ASSERT_TRUE(app.wait_frames(3));  // the held part has been shown
    ASSERT_TRUE(app.click("New chat")) << app.tree_text();
    ASSERT_TRUE(app.wait_until([&] { return !app.shows("Answering"); })) << app.tree_text();
    const std::vector<std::string> chats = saved_chats(data);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_THAT(chats[0], HasSubstr("last question"));
    EXPECT_THAT(chats[0], HasSubstr("Half of"));
    EXPECT_THAT(chats[0], HasSubstr("Tweens ease"));
    EXPECT_THAT(app.seen(), Not(HasSubstr("ERROR"))) << app.seen();
}

TEST(AssistantRun, AcceptKeepsWhatWasTypedInAnotherOpenTab) {
    TempFolder data;
    write_open_racer(data);
    data.write("mods/racer/old.rn", "pub fn limit() -> i64 {\n    7\n}\n");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = racer/old.rn\ntab = racer/mod.rn\nactive = 1\n");
    StreamServer server(held_answer("Higher:\n", "<<<<<<< FIND racer/old.rn\n    7\n=======\n    8\n>>>>>>>\n"));
    AssistantWindow window(data, server);
    LiveApp& app = window.app;
    window.open_panel();
    window.ask("raise the limit");
    ASSERT_TRUE(app.wait_until([&] { return server.holding(); })) << app.seen();

    // While the answer comes, a line typed at the top of old.rn, left unsaved, and mod.rn made
    // the active tab again.
    ASSERT_TRUE(app.click("old.rn")) << app.tree_text();
    ASSERT_NO_FATAL_FAILURE(type_first_line(app, "old.rn", "// unsaved in old"));
    ASSERT_TRUE(app.click("mod.rn")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("Code, mod.rn")) << app.tree_text();
    EXPECT_EQ(data.read("mods/racer/old.rn"), "pub fn limit() -> i64 {\n    7\n}\n");
    server.release();

    ASSERT_TRUE(app.click("Accept")) << app.tree_text();
    ASSERT_TRUE(app.wait_until([&] { return data.read("mods/racer/old.rn").find("    8") != std::string::npos; }))
        << app.tree_text();
    EXPECT_EQ(data.read("mods/racer/old.rn"), "// unsaved in old\npub fn limit() -> i64 {\n    8\n}\n");
    // The tab holds the same text: a line added at its end and saved lands after both changes.
    ASSERT_TRUE(app.click("Code, old.rn")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
    LiveApp::xdotool("key ctrl+End");
    ASSERT_TRUE(app.wait_for_widget("Ln 5, Col 1")) << app.tree_text();
    LiveApp::xdotool("type --delay 150 '// end'");
    ASSERT_TRUE(app.wait_for_widget("Ln 5, Col 7")) << app.tree_text();
    ASSERT_TRUE(app.press("ctrl+s"));
    EXPECT_TRUE(app.wait_until([&] {
        return data.read("mods/racer/old.rn") == "// unsaved in old\npub fn limit() -> i64 {\n    8\n}\n// end";
    })) << data.read("mods/racer/old.rn");
    EXPECT_THAT(app.seen(), Not(HasSubstr("ERROR"))) << app.seen();
}
