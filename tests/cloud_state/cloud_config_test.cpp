// The configuration of the cloud state: what the environment, cloud.json and the secret
// store give at start, what is written back, and the server address field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "cloud/cloud_state.h"
#include "cloud/session_jobs.h"
#include "cloud_state_fixture.h"
#include "job_in_flight.h"
#include "sys/secrets.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Checks how a cloud state takes its settings from the environment, cloud.json and the secret
// store, and what it writes back. Tests put a file or a variable in place first, then create a
// state and load it, since a repeated load on the same state changes nothing. Both helpers work on
// the same cloud.json in the saves folder that load_config, save_config and use_server are given,
// so a test can read exactly what the state wrote. The later tests go through the server field,
// where normalising, the session, the file and the health check meet.
class CloudConfig : public CloudStateTest {
protected:
    // An absent file gives "<missing>", which keeps it apart from a file that exists but is empty.
    std::string settings_file() const { return base::read_file(saves / "cloud.json").value_or("<missing>"); }
    // A failed ASSERT returns from this helper alone; the test is marked as failed but runs on.
    void write_settings(std::string_view text) const { ASSERT_TRUE(base::write_file_creating_folders(saves / "cloud.json", text)); }
};

}  // namespace

TEST_F(CloudConfig, NothingStoredAndNoVariablesIsTheDefaultServerSignedOut) {
    cloud::CloudState state = fresh();
    // These are the values of a state that has loaded nothing yet; load_config comes further down.
    EXPECT_EQ(state.server, cloud::default_server_url());
    EXPECT_FALSE(state.sharing_open);
    EXPECT_EQ(state.invite_expiry, 604800u);
    EXPECT_EQ(state.report_reason, 255);
    EXPECT_EQ(state.hold_reason, protocol::HoldReason::NeedsContact);
    EXPECT_EQ(state.collaborator_role, 2);
    EXPECT_EQ(state.recommend_filters, (protocol::RecommendFilters{true, true, true}));
    EXPECT_EQ(state.submit.requirement, ">=0.4.0");
    state.load_config(saves);
    EXPECT_TRUE(state.config_loaded);
    EXPECT_TRUE(state.sync_scan_needed);
    EXPECT_THAT(state.servers, IsEmpty());
    EXPECT_FALSE(state.token);
    // With no token there is no session to check, so loading starts no job.
    EXPECT_FALSE(state.job);
    state.save_config(saves);
    EXPECT_EQ(settings_file(), "<missing>") << "nothing to remember";
}

TEST_F(CloudConfig, TheEnvironmentWinsOverTheFileAndRefusedRecentServersAreDropped) {
    // Of the three recent servers, one has a refused scheme and one is no URL at all. The key
    // "extra" is unknown and must not make the file unreadable.
    write_settings(R"({"username":"ada","servers":["ftp://old.test","https://Ok.test/","nonsense"],"server":"https://Y.test/","extra":1})");
    {
        cloud::CloudState state = fresh();
        state.load_config(saves);
        EXPECT_EQ(state.server, "https://Y.test/") << "kept as written";
        // A refused entry is dropped by itself; the good one stays, in its written form with the
        // capital letter and the slash.
        EXPECT_THAT(state.servers, ElementsAre("https://Ok.test/"));
        EXPECT_EQ(state.username, "ada");
    }
    server_variable.set("https://z.test");
    cloud::CloudState state = fresh();
    state.load_config(saves);
    EXPECT_EQ(state.server, "https://z.test");
    // The variable replaces the server alone. The recent servers still come from the file.
    EXPECT_THAT(state.servers, ElementsAre("https://Ok.test/"));

    const std::string before = settings_file();
    state.load_config(saves);
    EXPECT_EQ(settings_file(), before) << "a second load does nothing";
}

TEST_F(CloudConfig, UnreadableFilesCountAsEmpty) {
    // In order: a key given twice, text after the closing brace, no JSON, null for a list, an
    // empty file, and a number for a text. One wrong part discards the whole file, so no server is
    // taken from the first text although it names two.
    for (const char* text : {R"({"server":"https://a.test","server":"https://b.test"})", R"({"servers":["https://a.test"]} x)",
                             "not json", R"({"servers":null})", "", R"({"username":7})"}) {
        EXPECT_EQ(cloud::read_settings(text), cloud::Settings{}) << text;
        write_settings(text);
        cloud::CloudState state = fresh();
        state.load_config(saves);
        EXPECT_EQ(state.server, cloud::default_server_url()) << text;
        EXPECT_THAT(state.servers, IsEmpty()) << text;
    }
    // White space around the document is allowed, unlike the stray "x" above.
    EXPECT_EQ(cloud::read_settings(R"( {"servers":["https://a.test"]} )").servers, std::vector<std::string>{"https://a.test"});
}

TEST_F(CloudConfig, SavingWritesOnlyWhatIsLeftToRemember) {
    cloud::CloudState state = fresh();
    write_settings(R"({"servers":["https://a.test"]})");
    // The state never loaded the file, so its list is empty. Saving with nothing to remember
    // removes the existing file instead of writing an empty object.
    state.save_config(saves);
    EXPECT_EQ(settings_file(), "<missing>") << "default server, no list, nobody signed in";

    state.account = protocol::Account{"a1", "ada"};
    // The signed-in account's name wins over whatever stands in the user name field.
    state.username = "typed";
    state.save_config(saves);
    EXPECT_EQ(settings_file(), R"({"username":"ada"})");

    // Scheme and host are lowered, and the port 443 and the slash go because they add nothing to
    // an https origin. Empty members are left out of the file.
    state.server = "HTTPS://Cloud.Test:443/";
    state.servers = {"https://cloud.test", "http://127.0.0.1:9"};
    state.save_config(saves);
    EXPECT_EQ(settings_file(), R"({"server":"https://cloud.test","servers":["https://cloud.test","http://127.0.0.1:9"],"username":"ada"})");

    // The server cannot be normalised, so saving stops before it touches the file, even though the
    // account has changed too.
    state.server = "ftp://refused";
    state.account.reset();
    state.save_config(saves);
    EXPECT_THAT(settings_file(), testing::StartsWith(R"({"server":"https://cloud.test")")) << "a refused server keeps the old file";
}

TEST_F(CloudConfig, TheScreenshotVariableLeavesTheSavedSessionUnread) {
    // A token is stored for this very server, so a start that read the secret store would find it
    // and have a session to check.
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(api.url()), "tok-kept"));
    screenshot_variable.set("");
    cloud::CloudState state = on_server(api.url());
    EXPECT_FALSE(state.token);
    EXPECT_FALSE(state.job);
    EXPECT_THAT(api.requests(), IsEmpty());
}

TEST_F(CloudConfig, AnEmptyServerVariableCountsAsSetAndRefusesEveryJob) {
    // The file offers a usable server, so falling back to it would show in the check of
    // state.server below.
    write_settings(R"({"server":"https://y.test"})");
    server_variable.set("");
    cloud::CloudState state = fresh();
    state.load_config(saves);
    EXPECT_EQ(state.server, "");
    // The server is checked before a job is created. A refusal therefore shows in the status,
    // while job and error stay unset.
    state.start_job(cloud::job_health());
    EXPECT_FALSE(state.job);
    EXPECT_EQ(state.status, "Enter a full server URL");
    EXPECT_FALSE(state.error) << "a refused start is no failure of a job";
}

TEST_F(CloudConfig, TheServerFieldIsNormalisedSwitchedSavedAndChecked) {
    const std::string url = api.url();
    // A standing answer, because the server is checked twice in this test.
    api.reply({200, {}, kHealthJson});
    cloud::CloudState state = fresh();
    state.server = "  \t";
    set_job_in_flight(state, false);  // so the default server's check is dropped, not sent
    state.use_server(saves);
    EXPECT_EQ(state.server, cloud::default_server_url()) << "blanks mean the default server";
    // Takes the pretended job away again; with it in place, the checks further down could not
    // start.
    set_job_in_flight(state, std::nullopt);

    state.server = "ftp://typed";
    state.token = "tok";
    // A refused address changes neither the field nor the session, so a typing mistake does not
    // sign the user out.
    state.use_server(saves);
    EXPECT_EQ(state.server, "ftp://typed") << "the typed text stays";
    EXPECT_THAT(state.status, testing::StartsWith("Use an HTTPS server origin"));
    EXPECT_EQ(state.token, "tok");

    // Re-formed: white space and a trailing "/" make another text, so the session goes.
    state.server = " " + url + "/ ";
    state.use_server(saves);
    // The field now shows the normalised address, without the blanks and the slash.
    EXPECT_EQ(state.server, url);
    EXPECT_FALSE(state.token);
    EXPECT_EQ(state.status, cloud::kWorkingText);
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.status, "Connected to " + url);
    EXPECT_EQ(settings_file(), R"({"server":")" + url + R"("})");

    // Unchanged: the session stays, but the file is written and the server checked again.
    state.token = "tok";
    // With the file gone and the status replaced by "old", what is found afterwards must come from
    // this call and not from the one before.
    std::filesystem::remove(saves / "cloud.json");
    state.status = "old";
    state.use_server(saves);
    EXPECT_EQ(state.token, "tok");
    EXPECT_EQ(settings_file(), R"({"server":")" + url + R"("})");
    EXPECT_EQ(state.status, cloud::kWorkingText);
    ASSERT_TRUE(settle(state));
    // Two checks for two accepted addresses. The blank field met a job in flight and the refused
    // one never got that far.
    EXPECT_EQ(paths_of(api.requests()), std::vector<std::string>(2, "/api/v1/health"));
}

TEST_F(CloudConfig, TheSessionAccessorNeedsATokenAndAnAcceptedServer) {
    cloud::CloudState state = fresh();
    state.server = "https://cloud.test/";
    EXPECT_FALSE(state.server_url());
    state.token = "tok";
    // The pair holds the normalised address, without its slash, and the token. Either one missing
    // or refused gives nothing at all, as the checks before and after show.
    EXPECT_EQ(state.server_url(), (std::pair<std::string, std::string>{"https://cloud.test", "tok"}));
    state.server = "nonsense";
    EXPECT_FALSE(state.server_url());
}
