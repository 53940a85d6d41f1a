// The Moderation tab in headless frames against the recording server: who sees it, the rows'
// texts, the request each button sends (always followed by the queue's reload), the hold
// form, the busy rule, the trusted namespaces and the recommended list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_window.h"
#include "cloud/ui/curation_rows.h"
#include "cloud/ui/moderation_tab.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "protocol/json.h"
#include "protocol/moderation.h"
#include "scripting/trusted_namespaces.h"

namespace {

using protocol::HoldReason;
using protocol::HoldScope;

// The reload as `request_line` writes it. It is expected after every POST that succeeds, except
// the recommend one, which reloads the mods list.
constexpr const char* kReload = "GET /api/v1/moderation";

// `id` is the release's id, the one that ends up in request paths. `project` matters for "Try it":
// a release without one gets no such button.
protocol::ModRelease release(std::string id, std::string mod, std::string version,
                             std::optional<std::string> project = std::nullopt) {
    protocol::ModRelease r;
    r.project_id = std::move(project);
    r.attribution = {std::move(id), std::move(mod), std::move(version), "hash"};
    r.publisher = {"u1", "ann"};
    return r;
}

// What `target` holds depends on `scope`: a full package name, a namespace without its "@", a
// release id or an account name.
protocol::HoldView hold(std::string id, HoldScope scope, std::string target, HoldReason reason,
                        std::optional<std::string> note = std::nullopt,
                        std::optional<protocol::Account> by = std::nullopt) {
    return {std::move(id), scope, std::move(target), reason, std::move(note), std::move(by), 1};
}

// Reporter and reason are fixed, so the rows differ only by kind, label and count.
protocol::ReportView report(std::string id, protocol::ReportKind kind, std::string label, std::uint32_t count) {
    return {std::move(id), {"u2", "ann"}, kind, "t", std::move(label), protocol::ReportReason::Copied, count, 1};
}

// The fixed values feed the bracketed part of the claim's row; `verified` is what reads "checked"
// there. Only the id and the adults listed at the row's end vary.
protocol::NetworkClaimView claim(std::string id, std::vector<protocol::Account> adults) {
    protocol::NetworkClaimView c;
    c.id = std::move(id);
    c.network = "riverside";
    c.owner = {"u1", "ann"};
    c.adults = std::move(adults);
    c.had_months = 12;
    c.expect_months = 24;
    c.proof = protocol::ClaimProof::Token;
    c.verified = true;
    c.contact = "office desk";
    return c;
}

protocol::NetworkDisputeView dispute(std::string id, std::vector<std::string> claims) {
    return {std::move(id), {"u3", "cy"}, "riverside", "it is ours", "desk", std::move(claims), 1};
}

// One item of every kind, and a hold row per scope.
protocol::ModerationQueue full_queue() {
    // The order matters: tests press the n-th button of a label, counted down the page, so adding
    // or moving an item shifts the indexes in the button table and the counts.
    protocol::ModerationQueue q;
    q.pending = {release("r1", "@ann/cave", "1.0.0", "p1"), release("r2", "@ann/lake", "0.2.0")};
    // Only the second submission is tagged, so the row text is covered both with and without the
    // violence and scary part.
    q.pending[1].tags = protocol::ContentTags{protocol::Violence::Cartoon, protocol::Fear::MildSpooky};
    q.holds = {hold("h1", HoldScope::Package, "@ns/pkg", HoldReason::Other),
               hold("h2", HoldScope::Namespace, "ns", HoldReason::Other),
               hold("h3", HoldScope::Release, "r1", HoldReason::ServerIssue, "see the log", protocol::Account{"m", "mod"}),
               hold("h4", HoldScope::Account, "bob", HoldReason::NeedsContact)};
    q.reports = {report("rp1", protocol::ReportKind::Experience, "Cave Run", 3),
                 report("rp2", protocol::ReportKind::Player, "bob", 1),
                 report("rp3", protocol::ReportKind::Room, "hall", 0)};
    // One flag without an account and one without its text, to cover both gaps in the row.
    q.flags = {{42, std::nullopt, std::nullopt, "name", "Cheating words", "…", 1},
               {7, protocol::Account{"u4", "dee"}, std::nullopt, "chat", "Links", std::nullopt, 1}};
    q.claims = {claim("c1", {{"u5", "bob"}, {"u6", "cy"}}), claim("c2", {})};
    q.disputes = {dispute("d1", {"c1", "c2"}), dispute("d2", {})};
    return q;
}

// Draws the tab as a signed-in moderator. A test puts a queue into `cloud.moderation`, scripts the
// replies in the order the requests will come, presses a button, lets the jobs settle and compares
// the whole request log. Replies must be scripted before the job runs.
class ModerationTab : public CloudScreenTest {
protected:
    void SetUp() override {
        height = 2400;  // rows out of view are not drawn: every row of the queues in view
        cloud = signed_in();
        // The tab draws nothing while the account status is unknown, so it has to exist before the
        // moderator flag can be set.
        cloud.account_status.emplace();
        cloud.account_status->moderator = true;
        screen = [&] { cloud::ui::moderation_tab(cloud, mods); };
    }

    // Sets the queue directly, without a request, so the log is still empty when the test's first
    // action comes.
    void show(const protocol::ModerationQueue& queue) {
        cloud.moderation = queue;
        frames(2);
    }
    // The whole log since the test began, not only the latest action: a second action is compared
    // with the first one's lines still in front.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const SeenRequest& seen : api.requests()) out.push_back(request_line(seen));
        return out;
    }
    int count(std::string_view label) const { return int(access_lookup::nodes_labelled(tree, label).size()); }
    // Clicks the n-th node so labelled (0 first).
    // The POST answered with `answer`, then the reload answered with the queue as it stands.
    void answer_action(std::string answer = "null") {
        // Replies are used up in order, so the POST's answer must go in before the reload's. The
        // queue is encoded as it stands at this call, which lets the reload bring back the same
        // rows and keeps button indexes valid for the next press.
        api.reply_next({200, {}, std::move(answer)});
        api.reply_next({200, {}, protocol::to_json(cloud.moderation.value_or(protocol::ModerationQueue{}))});
    }

    // Read by the draw function at each frame. While it is empty no "Try it" is drawn.
    std::optional<std::filesystem::path> mods;
};

TEST_F(ModerationTab, ShowsNothingToOthersTheOverviewBeforeRefreshAndNothingWaitingForNamespacesOnly) {
    cloud.account_status->moderator = false;
    cloud.account_tab = 6;
    // A loaded queue must not be enough: without the moderator flag, or with no status at all,
    // nothing may be drawn from it.
    cloud.moderation = full_queue();
    frames(2);
    EXPECT_TRUE(labels().empty());
    cloud.account_status.reset();
    frames(2);
    EXPECT_TRUE(labels().empty());

    cloud.account_status.emplace();
    cloud.account_status->moderator = true;
    cloud.moderation.reset();
    frames(2);
    // The full list of labels is compared, so any part of the queue drawn before the first load
    // would fail here.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Reports, refused text, submissions and holds.", "Refresh"}));

    // The answer is an array of lists told apart by position. The last holds the trusted
    // namespaces; they do not count as waiting items, so "Nothing waiting." still appears.
    api.reply_next({200, {}, R"([[],[],[],[],[],[],["alpha","beta"]])"});
    click("Refresh");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(lines(), std::vector<std::string>{kReload});
    for (const char* shown : {"Nothing waiting.", "Put on hold", "Trusted namespaces (Workspace / Education)",
                              "Recommended by Morvic", "Hold", "Save namespaces"})
        EXPECT_TRUE(shows(shown)) << shown;
    // The field is filled from the loaded list, joined with a comma and a space.
    EXPECT_EQ(cloud.trusted_namespaces_text, "alpha, beta");

    show(full_queue());
    EXPECT_FALSE(shows("Nothing waiting."));
}

TEST_F(ModerationTab, RowTextsAreTheServersItemsWordForWord) {
    show(full_queue());
    // The blanks are part of the texts. A submission without tags ends in two spaces, a claim
    // without adults in one, and a flag without an account keeps the space before its colon. The
    // count is shown for 3 reports but not for 1 or 0.
    for (const char* line : {
             "Submitted: @ann/cave 1.0.0 by @ann  ",
             "Submitted: @ann/lake 0.2.0 by @ann  violence Cartoon · scary MildSpooky",
             "On hold: @ns/pkg (Other)",
             "On hold: @ns (everything) (Other)",
             "On hold: version r1 (Server issue, by @mod): see the log",
             "On hold: account @bob (everything, no uploads or new namespaces) (Needs to hear from the developer)",
             "Experience Cave Run (3×): Copied, from @ann",
             "Player bob: Copied, from @ann",
             "Room hall: Copied, from @ann",
             "Refused name : Cheating words “…”",
             "Refused chat @dee: Links “”",
             "Claim riverside by @ann (Token, checked, had 12 mo, expects 24 mo, contact office desk) @bob @cy",
             "Claim riverside by @ann (Token, checked, had 12 mo, expects 24 mo, contact office desk) ",
             "Dispute over riverside from @cy (desk): it is ours",
         })
        EXPECT_TRUE(shows(line)) << line;
    EXPECT_EQ(count("Withdraw"), 1) << "experiences only";
    // Three reports and two flags share this label, so indexes 0 to 2 are reports and 3 and 4 are
    // flags.
    EXPECT_EQ(count("Dismiss"), 3 + 2);
    EXPECT_EQ(count("Suspend claim"), 2);
    EXPECT_EQ(count("Remove claim"), 2);
    EXPECT_EQ(count("Close"), 2);

    EXPECT_EQ(count("Try it"), 0) << "no mods folder";
    mods = home.folder() / "mods";
    frames(2);
    EXPECT_EQ(count("Try it"), 1) << "only the release with a project";
    // A refusal is enough, since only the requested address matters here: the release id serves as
    // the revision in the project's path.
    api.reply_next({404, {}, R"({"error":"gone"})"});
    click("Try it");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(lines(), std::vector<std::string>{"GET /api/v1/projects/p1/revisions/r1/package"});
}

TEST_F(ModerationTab, EveryButtonPostsItsBodyToItsPathAndThenReloadsTheQueue) {
    struct Case {
        const char* button;
        std::size_t nth;
        const char* post;
    };
    // `nth` counts equal labels down the page. "Approve" is drawn for r1, r2, c1 and c2, so number
    // 2 is the first claim; "Dismiss" number 3 is the first flag, after three reports. "Remove
    // claim" sends the same "reject" action as "Reject".
    const Case cases[] = {
        {"Approve", 0, R"(POST /api/v1/moderation/releases/r1 {"approve":true})"},
        {"Send back", 1, R"(POST /api/v1/moderation/releases/r2 {"approve":false})"},
        {"Lift", 2, "POST /api/v1/moderation/holds/h3/lift null"},
        {"Withdraw", 0, R"(POST /api/v1/moderation/reports/rp1 {"action":"withdraw"})"},
        {"Dismiss", 1, R"(POST /api/v1/moderation/reports/rp2 {"action":"dismiss"})"},
        {"Dismiss", 3, "POST /api/v1/moderation/flags/42 null"},
        {"Approve", 2, R"(POST /api/v1/moderation/claims/c1 {"action":"approve"})"},
        {"Reject", 1, R"(POST /api/v1/moderation/claims/c2 {"action":"reject"})"},
        {"Suspend claim", 1, R"(POST /api/v1/moderation/claims/c2 {"action":"suspend"})"},
        {"Restore claim", 0, R"(POST /api/v1/moderation/claims/c1 {"action":"restore"})"},
        {"Remove claim", 1, R"(POST /api/v1/moderation/claims/c2 {"action":"reject"})"},
        {"Close", 0, "POST /api/v1/moderation/disputes/d1 null"},
    };
    show(full_queue());
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Hands back the unchanged queue after each press, so one table can run through a single
        // screen with fixed indexes.
        answer_action();
        click_nth(c.button, c.nth);
        ASSERT_TRUE(settle_screen()) << c.button;
        // The log is cumulative, so the expectation grows by two lines a case; a stray or missing
        // request shows up at the button that caused it.
        expected.insert(expected.end(), {c.post, kReload});
        EXPECT_EQ(lines(), expected) << c.button << " #" << c.nth;
    }
}

TEST_F(ModerationTab, AFailedActionSendsNoReloadAndKeepsTheQueueShown) {
    show(full_queue());
    api.reply_next({500, {}, R"({"error":"nope"})"});
    click_nth("Approve", 0);
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(lines(), std::vector<std::string>{R"(POST /api/v1/moderation/releases/r1 {"approve":true})"});
    // The failed POST must leave the queue exactly as it was, with the error told only through the
    // status.
    EXPECT_EQ(cloud.moderation, full_queue());
    EXPECT_FALSE(cloud.status.empty());
    EXPECT_TRUE(shows("On hold: @ns/pkg (Other)"));

    // A reload that is not a queue: the reader's error, and still the old queue.
    api.reply_next({200, {}, R"([[],[],[],[],[],[{"id":"h","scope":"galaxy","target":"t","reason":"other","held_at":1}],[]])"});
    // One hold with an unknown scope makes the whole answer unreadable. It is refused as a unit:
    // neither the readable lists nor an empty queue may replace what is shown.
    click("Refresh");
    ASSERT_TRUE(settle_screen());
    EXPECT_NE(cloud.status.find("unexpected response"), std::string::npos) << cloud.status;
    EXPECT_EQ(cloud.moderation, full_queue());
}

TEST_F(ModerationTab, IdsOfAnyTextAreOneEncodedSegmentAndHugeNotesAreShown) {
    protocol::ModerationQueue queue;
    const std::string note(100000, 'n');
    // The id holds characters that would otherwise split the path, start a query or start a
    // fragment.
    queue.holds = {hold("a/b?c#d é", HoldScope::Release, "r", HoldReason::Other),
                   hold("h2", HoldScope::Release, "r", HoldReason::Other, note)};
    show(queue);
    EXPECT_TRUE(shows("On hold: version r (Other): " + note));
    answer_action();
    click_nth("Lift", 0);
    ASSERT_TRUE(settle_screen());
    ASSERT_FALSE(lines().empty());
    // "é" becomes %C3%A9, its two UTF-8 bytes. Left bare, the "/" would make two segments and the
    // "?" would cut off "/lift". The reload follows, hence only the first line.
    EXPECT_EQ(lines().front(), "POST /api/v1/moderation/holds/a%2Fb%3Fc%23d%20%C3%A9/lift null");
}

TEST_F(ModerationTab, HoldFormFillsFromASubmissionAndSendsTrimmedFields) {
    protocol::ModerationQueue queue;
    queue.pending = {release("r9", "@ann/cave", "1.0.0")};
    show(queue);
    // All four fields start with values other than a blank form's, so the press shows which it
    // replaces (scope and target) and which it leaves (reason and note).
    cloud.hold_form_scope = HoldScope::Package;
    cloud.hold_form_target = "typed before";
    cloud.hold_reason = HoldReason::Other;
    cloud.hold_form_note = "kept";
    // The row's button carries an ellipsis and only fills the form; the plain "Hold" further down
    // sends it.
    click("Hold…");
    EXPECT_EQ(cloud.hold_form_scope, HoldScope::Release);
    EXPECT_EQ(cloud.hold_form_target, "r9");
    EXPECT_EQ(cloud.hold_reason, HoldReason::Other);
    EXPECT_EQ(cloud.hold_form_note, "kept");
    // The target field's placeholder follows the scope, and changes again when "Package" is
    // picked.
    EXPECT_TRUE(field("Release ID"));

    cloud.hold_form_target = " \t ";
    frames(2);
    EXPECT_FALSE(node("Hold").enabled) << "a target of white space";

    click("Package");
    EXPECT_EQ(cloud.hold_form_scope, HoldScope::Package);
    EXPECT_TRUE(field("@namespace/name"));
    // Blanks around the target are cut before sending, and a note of nothing but blanks goes out
    // as null.
    cloud.hold_form_target = " @a/b ";
    cloud.hold_form_note = "   ";
    frames(2);
    answer_action(R"({"id":"h9","scope":"package","target":"@a/b","reason":"other","held_at":1})");
    click("Hold");
    // Checked before the job settles: the fields empty at the press, not when the answer arrives.
    EXPECT_EQ(cloud.hold_form_target, "");
    EXPECT_EQ(cloud.hold_form_note, "");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"(POST /api/v1/moderation/holds {"scope":"package","target":"@a/b","reason":"other","note":null})",
                           kReload}));
    // Scope and reason stay for the next hold; only the typed fields are emptied.
    EXPECT_EQ(cloud.hold_form_scope, HoldScope::Package);
    EXPECT_EQ(cloud.hold_reason, HoldReason::Other);
}

TEST_F(ModerationTab, HoldNoteRefusesThe501stCharacterAndHoldEmptiesTheFieldsEvenWhenDropped) {
    show({});
    // One short of the limit. Of the two "é" typed next the first makes 500 characters and is
    // taken, the second is refused. That text is 501 bytes long, so the limit counts characters
    // and not bytes.
    cloud.hold_form_note = std::string(499, 'x');
    type_into("Note the developer sees (optional)", "");
    press(ImGuiKey_End);
    type("éé");
    EXPECT_EQ(cloud.hold_form_note, std::string(499, 'x') + "é");
    type("y");
    EXPECT_EQ(cloud.hold_form_note, std::string(499, 'x') + "é");

    // Behind a background job with the slot taken, the hold is dropped; the fields empty anyway.
    set_job_in_flight(cloud, true);
    // Fills the single waiting slot, so the press finds a running job and no room behind it.
    cloud.queued_job = cloud::CloudJob([](cloud::api::CloudClient) { return cloud::CloudEvent(cloud::CloudEvent::Failed{"x"}); });
    cloud.hold_form_target = "r1";
    cloud.status = "shown before";
    frames(2);
    click("Hold");
    EXPECT_EQ(cloud.hold_form_target, "");
    EXPECT_EQ(cloud.hold_form_note, "");
    EXPECT_EQ(cloud.status, "shown before") << "dropped without a word";
    cloud.queued_job.reset();
}

TEST_F(ModerationTab, BusyDisablesButtonsAndCheckboxesButNotFieldsRadiosOrTheReasonBox) {
    cloud.mods = {release("r1", "@a/one", "1.0.0")};
    show(full_queue());
    // A filled target means that "Hold" has only the busy state left as a reason to be disabled.
    cloud.hold_form_target = "r1";
    set_job_in_flight(cloud, false);
    frames(2);
    // The four scope choices and the reason box only change the form and start no request, so they
    // stay usable during a job.
    const std::vector<std::string> always_open = {"Version", "Package", "Namespace", "Account",
                                                  "Needs to hear from the developer"};
    int buttons = 0, fields = 0, radios = 0;
    for (const auto& [id, n] : tree->nodes) {
        // The scope choices and the reason box share their roles with the real buttons, so they
        // are told apart by label.
        const bool open = n.label && std::ranges::find(always_open, *n.label) != always_open.end();
        if (n.role == ui::gui::Role::TextInput) {
            ++fields;
            EXPECT_TRUE(n.enabled) << n.placeholder.value_or("");
        } else if (n.role == ui::gui::Role::Button || n.role == ui::gui::Role::CheckBox) {
            (open ? radios : buttons) += 1;
            EXPECT_EQ(n.enabled, open) << n.label.value_or("");
        }
    }
    // The hold's target, the hold's note and the trusted namespaces.
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(radios, 5);
    // A loose lower bound that proves the loop really met the rows' buttons and did not pass on an
    // almost empty page.
    EXPECT_GT(buttons, 20);

    type_into("Note the developer sees (optional)", "typed while busy");
    EXPECT_EQ(cloud.hold_form_note, "typed while busy");
    click("Account");
    EXPECT_EQ(cloud.hold_form_scope, HoldScope::Account);
    set_job_in_flight(cloud, std::nullopt);
}

TEST_F(ModerationTab, BehindABackgroundJobTheFirstClickWaitsAndASecondIsDropped) {
    show(full_queue());
    set_job_in_flight(cloud, true);
    frames(2);
    // A background job, unlike the foreground one in the test above, leaves the buttons enabled;
    // the press is stored in `queued_job` instead of running at once.
    EXPECT_TRUE(node("Approve").enabled);
    cloud.status = "shown before";
    click_nth("Approve", 0);
    EXPECT_TRUE(cloud.queued_job);
    click("Send back");
    EXPECT_EQ(cloud.status, "shown before") << "dropped without a word";
    // The replies can be set this late because the stored press has sent nothing yet; it runs
    // while the screen settles.
    answer_action();
    ASSERT_TRUE(settle_screen()) << "the background job ends, the waiting one runs";
    // One POST with its reload: the second press left no trace in the log.
    EXPECT_EQ(lines(), (std::vector<std::string>{R"(POST /api/v1/moderation/releases/r1 {"approve":true})", kReload}));
}

TEST_F(ModerationTab, TheAccountWindowsModerationTabIsThisPageWithTheModsFolderBesideTheData) {
    // The account window is given only the saves path and works out the mods folder next to it.
    // "Try it" appearing below shows that the path reached the tab.
    std::filesystem::create_directories(saves.parent_path() / "mods");
    protocol::ModerationQueue queue;
    queue.pending = {release("r1", "@ann/cave", "1.0.0", "p1")};
    cloud.moderation = queue;
    cloud.account_tab = 6;
    cloud.account_open = true;
    screen = [&] { cloud::ui::account_entry(cloud, saves); };
    frames(4);
    EXPECT_TRUE(shows("Reports, refused text, submissions and holds."));
    EXPECT_TRUE(shows("Try it"));
}

TEST(TrustedNamespaces, ParsedAsTyped) {
    struct Case {
        const char* text;
        std::vector<std::string> list;
    };
    // Pieces are split at commas, trimmed, then stripped of every leading "@"; empty ones are
    // dropped. Trimming comes first, so "@ x" keeps the blank behind the "@". Case and duplicates
    // are left alone.
    const Case cases[] = {
        {"@ns1, ns2 ,, @@ns3 ,", {"ns1", "ns2", "ns3"}},
        {"@ x", {" x"}},
        {"@, \t ,", {}},
        {"A, a, A", {"A", "a", "A"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(cloud::ui::parse_trusted_namespaces(c.text), c.list) << c.text;
}

TEST_F(ModerationTab, SavingNamespacesSendsTheListAndTheAnswerHoldsEvenWhenTheReloadFails) {
    show({});
    cloud.trusted_namespaces_text = "@ns1, ns2 ,, @@ns3 ,";
    api.reply_next({200, {}, R"(["ns1","ns2","ns3"])"});
    // This reload names no trusted namespaces, so the field keeps its text, and the list in the
    // POST's answer does not rewrite it either.
    api.reply_next({200, {}, "[[],[],[]]"});
    click("Save namespaces");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"(POST /api/v1/moderation/trusted_namespaces {"namespaces":["ns1","ns2","ns3"]})", kReload}));
    EXPECT_EQ(cloud.trusted_namespaces_text, "@ns1, ns2 ,, @@ns3 ,") << "an empty list keeps the typed text";

    cloud.trusted_namespaces_text = "";
    api.reply_next({200, {}, R"(["fresh1"])"});
    // The reload fails, so "fresh1" can only have come from the POST's answer. It must already be
    // in the list that scripting uses.
    api.reply_next({500, {}, R"({"error":"down"})"});
    click("Save namespaces");
    ASSERT_TRUE(settle_screen());
    // Index 2 because the first save left two lines in the log. Clearing the field sends an empty
    // list, not nothing.
    EXPECT_EQ(lines().at(2), R"(POST /api/v1/moderation/trusted_namespaces {"namespaces":[]})");
    const std::vector<std::string> trusted = scripting::trusted_namespaces();
    EXPECT_NE(std::ranges::find(trusted, "fresh1"), trusted.end());

    cloud.trusted_namespaces_text = "typed";
    api.reply_next({200, {}, R"(["a"])"});
    // The two answers differ on purpose: the field ends as "a, b", which is the reload's list and
    // not the POST's.
    api.reply_next({200, {}, R"([[],[],[],[],[],[],["a","b"]])"});
    click("Save namespaces");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(cloud.trusted_namespaces_text, "a, b");
}

TEST_F(ModerationTab, RecommendedRowsOnePerModAndTheTickFollowsTheList) {
    // r1 and r3 are versions of the same mod; only r1, which stands first in the list, gets a row.
    cloud.mods = {release("r1", "@a/one", "1.0.0"), release("r2", "@b/two", "2.0.0"), release("r3", "@a/one", "0.9.0")};
    cloud.mods[0].staff_recommended = true;
    show({});
    EXPECT_TRUE(shows("@a/one  (1.0.0)"));
    EXPECT_TRUE(shows("@b/two  (2.0.0)"));
    EXPECT_FALSE(shows("@a/one  (0.9.0)"));
    EXPECT_EQ(node("@a/one  (1.0.0)").checked, true);

    std::vector<protocol::ModRelease> after = cloud.mods;
    after[0].staff_recommended = false;
    // First the answer to the recommend POST, which has no body, then the mods list with the flag
    // switched off.
    api.reply_next({204});
    api.reply_next({200, {}, protocol::to_json(after)});
    click("@a/one  (1.0.0)");
    // The tick is drawn from `staff_recommended` in the list, not from the press, so it changes
    // only once the reloaded list is in.
    EXPECT_EQ(node("@a/one  (1.0.0)").checked, true) << "the tick comes back until the list says otherwise";
    ASSERT_TRUE(settle_screen());
    const auto seen = lines();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], R"(POST /api/v1/moderation/recommend {"experience":"@a/one","on":false})");
    EXPECT_TRUE(seen[1].starts_with("GET /api/v1/mods")) << seen[1];
    // The new list is in `cloud` by now, but the drawn nodes are those of an earlier frame until
    // the page is drawn again.
    frames(1);
    EXPECT_EQ(node("@a/one  (1.0.0)").checked, false);
}

}  // namespace
