// The Account window in headless frames: its size and opening, its body (title row, status
// line, version row) and the tabbed pages, read back through the accessibility tree.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_forms.h"
#include "cloud/ui/account_tabs.h"
#include "cloud/ui/account_window.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"

namespace {

namespace tab = cloud::ui::account_tab;

// Checks the Account window on two levels. The plain tests call the functions that choose tabs,
// labels and sizes, with no screen at all. The AccountWindow tests draw the window through
// account_entry and look at labels, positions and opened links. They share the fixture's cloud:
// sign_in() only fills in the account and the status made by status_of(), and open() raises the
// flag and draws, so a test that changes cloud afterwards needs another frame before it looks.
protocol::AccountStatus status_of(bool limited, bool moderator, std::optional<std::string> guardian = {}) {
    protocol::AccountStatus status;
    status.limited = limited;
    status.moderator = moderator;
    status.guardian = std::move(guardian);
    return status;
}

// The Account window as the editor draws it each frame, on the harness's screen.
class AccountWindow : public CloudScreenTest {
protected:
    // account_entry is drawn in every frame, open or not; cloud.account_open decides whether the
    // window appears. Tests therefore only change cloud and draw.
    void SetUp() override { screen = [&] { cloud::ui::account_entry(cloud, saves); }; }

    // On the loopback server, which the pages' own loads reach.
    void sign_in(std::optional<protocol::AccountStatus> status = status_of(false, false)) {
        // Writes the state directly and sends no sign-in request. Passing nullopt as the status
        // leaves it unknown.
        cloud.server = api.url();
        cloud.account = protocol::Account{"a1", "ada"};
        cloud.account_status = std::move(status);
    }
    // On a window that is already open this just draws two more frames, which the loops over
    // heights and tabs rely on.
    void open() {
        cloud.account_open = true;
        frames(2);
    }
    // A text of that label, not a button.
    bool shows_text(std::string_view label) const {
        return std::ranges::any_of(access_lookup::nodes_labelled(tree, label),
                                   [](const ui::gui::AccessNode* n) { return n->role == ui::gui::Role::Label; });
    }
    std::array<float, 4> bounds(std::string_view label) const {
        // The four values are left, top, right and bottom. A node without bounds fails the test
        // and yields zeros, so the caller never reads an empty optional.
        const ui::gui::AccessNode& n = node(label);
        EXPECT_TRUE(n.bounds) << label;
        return n.bounds.value_or(std::array<float, 4>{});
    }
    // The size of the named area drawn last frame.
    ImVec2 area_size(std::string_view name) const {
        // ImGui builds a child window's name from its parent's name and an id, so only a part of
        // it can be matched. It also keeps windows that are no longer drawn, hence the check of
        // Active.
        for (ImGuiWindow* w : gui.toolkit()->Windows)
            if (w->Active && std::string_view(w->Name).find(name) != std::string_view::npos) return w->Size;
        ADD_FAILURE() << name;
        return {};
    }
};

TEST(AccountTabs, EachAccountIsOfferedItsTabsInOrder) {
    struct Case {
        const char* what;
        std::optional<protocol::AccountStatus> status;
        bool requests;
        std::vector<std::uint8_t> tabs;
    };
    // Against the ordinary set, a limited account loses Groups, a moderator gains Moderation at
    // the end, and waiting requests put Requests in front of Blocked. An unknown status is treated
    // as an ordinary account.
    const std::vector<Case> cases = {
        {"limited", status_of(true, false), false, {tab::kAccount, tab::kFamily, tab::kFriends, tab::kBlocked}},
        {"limited, requests", status_of(true, false), true,
         {tab::kAccount, tab::kFamily, tab::kFriends, tab::kRequests, tab::kBlocked}},
        {"moderator", status_of(false, true), false,
         {tab::kAccount, tab::kFamily, tab::kFriends, tab::kGroups, tab::kBlocked, tab::kModeration}},
        {"status unknown", std::nullopt, false,
         {tab::kAccount, tab::kFamily, tab::kFriends, tab::kGroups, tab::kBlocked}},
    };
    for (const Case& c : cases) {
        cloud::CloudState state;
        state.account_status = c.status;
        // The tab depends only on the list not being empty, so a default-made entry will do.
        if (c.requests) state.publish_requests.emplace_back();
        EXPECT_EQ(cloud::ui::offered_tabs(state), c.tabs) << c.what;
    }
    EXPECT_EQ(cloud::ui::tab_label(tab::kRequests, 3), "Requests (3)");
    EXPECT_EQ(cloud::ui::tab_title(tab::kRequests), "Requests");
    EXPECT_EQ(cloud::ui::format_handles({}), std::vector<std::string>{});
    EXPECT_EQ(cloud::ui::format_handles({"a", "b"}), (std::vector<std::string>{"@a", "@b"}));
}

TEST(AccountWindowSize, FromTheScreen) {
    struct Case {
        float width, height;
        bool signed_in;
        float body, page;
    };
    // Signed in, a width of 600 gives 600 - 36 = 564, and signed out it stops at 420. For 200 the
    // result is raised to 240, wider than the screen, and 2000 is held at 1000. The page gets the
    // height less 203: 800 gives 597 and 1200 gives 997, while 300 would give 97 and is raised to
    // 140.
    for (const Case& c : {Case{600, 800, true, 564, 597}, Case{600, 800, false, 420, 597}, Case{200, 300, true, 240, 140},
                          Case{200, 300, false, 240, 140}, Case{2000, 1200, true, 1000, 997}}) {
        const cloud::ui::AccountWindowSize size = cloud::ui::account_window_size(c.width, c.height, c.signed_in);
        EXPECT_EQ(size.width, c.body) << c.width << " " << c.signed_in;
        EXPECT_EQ(size.max_height, c.page) << c.height;
    }
}

TEST_F(AccountWindow, OpeningChoosesTheSignInFormAndAsksForTheUsernameField) {
    // Set beforehand, so that the opening frame has something to reset.
    cloud.create_mode = true;
    cloud.account_open = true;
    frame();
    EXPECT_FALSE(cloud.create_mode);
    // This remembers the last frame's state, which is how the opening frame is told from the later
    // ones.
    EXPECT_TRUE(cloud.account_was_open);
    frames(2);
    type("ada");  // no click first: the username field has the keyboard
    EXPECT_EQ(cloud.username, "ada");
    cloud.create_mode = true;
    frame();
    EXPECT_TRUE(cloud.create_mode);  // only the opening frame chooses

    // Closing has to clear the memory too, or the next opening would not count as one.
    cloud.account_open = false;
    frame();
    EXPECT_FALSE(cloud.account_was_open);
    sign_in();
    // With an account signed in, the request for the field must be dropped and not left pending.
    cloud.focus_username = true;
    open();
    EXPECT_FALSE(cloud.focus_username);
}

TEST_F(AccountWindow, DoneTheBackdropAndEscapeCloseIt) {
    sign_in();
    open();
    ASSERT_TRUE(shows("Done"));
    click("Done");
    EXPECT_FALSE(cloud.account_open);

    open();
    // A point in the corner of the screen, outside the window and so on the backdrop.
    click_at(2, 2);
    EXPECT_FALSE(cloud.account_open);

    open();
    frame({ui::gui::input::Key{ImGuiKey_Escape, true, false, {}}});
    EXPECT_FALSE(cloud.account_open);
    // The flag falls while a frame is being drawn, so the window is gone from the tree only after
    // one more.
    frame();
    EXPECT_FALSE(shows("Done"));
}

TEST_F(AccountWindow, AJobInFlightAsksForAFrameWithinATenthOfASecond) {
    set_job_in_flight(cloud, true);
    frame();
    // A closed window asks for nothing, even with a job in flight.
    EXPECT_FALSE(repaint_after);
    cloud.account_open = true;
    frame();
    ASSERT_TRUE(repaint_after);
    // The value is in seconds. Asking again in each frame keeps the window drawn while the job
    // runs, without any input.
    EXPECT_DOUBLE_EQ(*repaint_after, 0.1);
    set_job_in_flight(cloud, std::nullopt);
    frame();
    EXPECT_FALSE(repaint_after);
}

TEST_F(AccountWindow, TheTitleSaysWhatTheWindowShowsWithASpinnerWhileBusy) {
    open();
    EXPECT_TRUE(shows_text("Sign in"));
    cloud.create_mode = true;
    frame();
    EXPECT_TRUE(shows_text("Create an account"));
    EXPECT_FALSE(shows_text("Sign in"));
    // create_mode is still true here, so this also shows that a signed-in account takes precedence
    // over it in the title.
    sign_in();
    frame();
    EXPECT_TRUE(shows_text("Account"));
    EXPECT_FALSE(shows_text("Create an account"));
    EXPECT_FALSE(shows("Busy"));
    set_job_in_flight(cloud, false);
    frame();
    EXPECT_TRUE(shows("Busy"));
    set_job_in_flight(cloud, true);  // a refresh or reconnect
    frame();
    EXPECT_FALSE(shows("Busy"));
}

TEST_F(AccountWindow, TheStatusLineKeepsThreeRowsAndHidesTheRoutineTexts) {
    sign_in();
    cloud.status = "one\ntwo\nthree\nfour";
    open();
    ASSERT_TRUE(shows("one\ntwo\nthree\u2026"));
    EXPECT_FALSE(shows("one\ntwo\nthree\nfour"));
    const auto at = bounds("one\ntwo\nthree\u2026");
    // Moves the pointer to the middle of the shortened text; the full text appears while the
    // pointer rests on it.
    frame({ui::gui::input::PointerMoved{(at[0] + at[2]) / 2, (at[1] + at[3]) / 2}});
    frame();
    EXPECT_TRUE(shows("one\ntwo\nthree\nfour"));
    // These stay in cloud.status and are only left undrawn.
    for (const char* routine : {"Connected", "Revisions refreshed", "Working\u2026"}) {
        cloud.status = routine;
        frame();
        EXPECT_FALSE(shows(routine)) << routine;
    }
    // The counterpart: any other text is drawn, so the line has not simply vanished.
    cloud.status = "Couldn't reach the server";
    frame();
    EXPECT_TRUE(shows("Couldn't reach the server"));
}

TEST_F(AccountWindow, ThePagesAreAsTallAsTheWindowAllowsUpTo680Points) {
    sign_in();
    // A height of 600 leaves 600 - 203 = 397 for the page; 1000 would leave 797 and is held at
    // 680.
    for (const auto& [height, page] : {std::pair{600.0f, 397.0f}, std::pair{1000.0f, 680.0f}}) {
        // The loop's own height hides the fixture's member, so this-> is needed to reach the
        // screen height.
        this->height = height;
        open();
        EXPECT_FLOAT_EQ(area_size("account_page").y, page) << height;
    }
}

TEST_F(AccountWindow, TheVersionRowOffersANewerClient) {
    open();
    EXPECT_TRUE(shows("Morvic 0.4.0"));
    EXPECT_FALSE(shows("Get it"));
    // The offer is drawn as soon as this holds a value; the test fills in just the version and the
    // link.
    cloud.newer_client = protocol::ClientRelease{};
    cloud.newer_client->version = "0.5.0";
    cloud.newer_client->url = "https://example.test/get";
    frame();
    EXPECT_TRUE(shows("\u00b7 0.5.0 is available"));
    click("Get it");
    EXPECT_EQ(links.urls, std::vector<std::string>{"https://example.test/get"});
    // A link holding a NUL, or one that is no web page, is not handed to the system.
    for (const std::string& url : {std::string("https://example.test/\0evil", 26), std::string("file:///etc/passwd"),
                                   std::string("steam://run/1"), std::string("")}) {
        // The first address is built with its length, 21 characters, the NUL and 4 more, because a
        // plain literal would end at the NUL.
        cloud.newer_client->url = url;
        frame();
        click("Get it");
    }
    // The button can still be clicked, but none of the four links was added to the one recorded
    // before.
    EXPECT_EQ(links.urls.size(), 1u);
    // The scheme is matched without regard to case, and the address is passed on as it was
    // written.
    cloud.newer_client->url = "HTTP://example.test/upper";
    frame();
    click("Get it");
    EXPECT_EQ(links.urls.back(), "HTTP://example.test/upper");
}

TEST_F(AccountWindow, ATabNoLongerOfferedFallsBackToAccountInTheSameFrame) {
    sign_in();
    cloud.publish_requests.resize(3);
    cloud.account_tab = tab::kRequests;
    open();
    EXPECT_TRUE(shows("Requests (3)"));
    EXPECT_TRUE(shows("Experiences the accounts you look after want to submit: try them, then submit or decline."));
    cloud.publish_requests.clear();
    // A single frame, so the tab has to be corrected before its page is drawn; a later correction
    // would show the old page once more.
    frame();
    EXPECT_EQ(cloud.account_tab, tab::kAccount);
    EXPECT_FALSE(shows("Experiences the accounts you look after want to submit: try them, then submit or decline."));
    EXPECT_TRUE(shows("Publisher contact"));
}

TEST_F(AccountWindow, From560PointsTheTabsStandInAColumn) {
    sign_in();
    for (const auto& [available, column] : {std::pair{559.9f, false}, std::pair{560.0f, true}}) {
        // The body requires this variable for its answer; the test does not look at it.
        bool close = false;
        // The padding on both sides is added, so that the content is as wide as the value under
        // test.
        width = available + 2 * ImGui::GetStyle().WindowPadding.x;
        // The lambda refers to variables of this round, so its frames must be drawn before the
        // round ends.
        screen = [&] { cloud::ui::account_window_body(cloud, saves, available, 500, true, close); };
        frames(2);
        const auto family = bounds("Family"), friends = bounds("Friends");
        // In a column both tabs share the left edge and Friends is lower; in a row they share the
        // top edge. Each width must pass one test and fail the other.
        EXPECT_EQ(family[0] == friends[0] && friends[1] > family[1], column) << available;
        EXPECT_EQ(family[1] == friends[1], !column) << available;
    }
}

TEST_F(AccountWindow, TheAccountTabListsTheNamespacesAsHandles) {
    sign_in();
    open();
    EXPECT_TRUE(shows("@ada"));
    cloud.namespaces = {"a", "b"};
    frame();
    EXPECT_TRUE(shows("@a   @b"));
    // A namespace other than the account's own name gets a contact row; below, "ada" has none
    // because it is the account's name.
    EXPECT_TRUE(shows("@a contact"));
    cloud.namespaces = {"ada", "studio"};
    frame();
    EXPECT_FALSE(shows("@ada contact"));
    EXPECT_TRUE(shows("@studio contact"));
}

TEST_F(AccountWindow, ALimitedAccountIsToldWhoLooksAfterIt) {
    struct Case {
        std::optional<std::string> guardian;
        const char* line;
    };
    // Without a guardian's name the line falls back to "your guardian".
    for (const Case& c : {Case{"mum", "Looked after by @mum. Submitting, sharing and namespaces go through them."},
                          Case{std::nullopt, "Looked after by your guardian. Submitting, sharing and namespaces go "
                                             "through them."}}) {
        sign_in(status_of(true, false, c.guardian));
        cloud.account_tab = tab::kFamily;
        open();
        EXPECT_TRUE(shows("A limited account"));
        EXPECT_TRUE(shows(c.line)) << c.line;
        EXPECT_TRUE(shows("Online play: off (your guardian can turn it on)."));
    }
    cloud.friends.friends = {{"f1", "bo"}, {"f2", "cy"}};
    cloud.account_tab = tab::kFriends;
    frame();
    EXPECT_TRUE(shows("@bo  @cy"));
    EXPECT_TRUE(shows("Your guardian adds friends for you. You play online only with family and friends."));
}

TEST_F(AccountWindow, HugeTextsAreDrawnWithoutFailing) {
    sign_in(status_of(false, true));
    // One line of 200000 characters without a break, then 1001 line breaks, to strain both the
    // width and the row limit.
    cloud.status = std::string(200000, 'x') + "\n" + std::string(1000, '\n');
    cloud.namespaces.assign(2000, std::string(300, 'n'));
    cloud.friends.waiting_on_others.assign(500, {{"r", std::string(5000, 'r')}, {"t", "t"}});
    cloud.moderation.emplace();
    cloud.newer_client = protocol::ClientRelease{};
    cloud.newer_client->version = std::string(100000, '9');
    cloud.newer_client->url = std::string(100000, '\0');
    // The numbers 0 to 6 cover the seven tabs. No publish request is waiting, so Requests is not
    // offered and falls back to Account.
    for (std::uint8_t t = 0; t < 7; ++t) {
        cloud.account_tab = t;
        open();
    }
    EXPECT_TRUE(shows("Done"));
}

}  // namespace
