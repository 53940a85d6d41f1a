// The built app asks the server for a newer build of itself on its first frames.
#include <gtest/gtest.h>

#include <map>

#include "api_server.h"
#include "app_runs.h"
#include "child_process.h"
#include "temp_folder.h"

// Runs the built executable to its exit against a local server, then reads the requests that
// server recorded. Exactly one must ask for the newest client build, and it must carry no
// Authorization header.
TEST(UpdateCheckRun, TheFirstFramesAskForTheNewestBuildWithoutTheSession) {
    TempFolder data;
    write_home(data);
    ApiServer api;
    // The check gets a 404, and the exit status asserted below must still be 0.
    api.reply({404, {}, R"({"error":"no builds"})"});
    const std::map<std::string, std::string> env = {{"MORVIC_DATA_DIR", data.path().string()},
                                                    {"MORVIC_SCREENSHOT", (data / "out.png").string()},
                                                    {"MORVIC_SCREENSHOT_AT", "30"},
                                                    {"MORVIC_SERVER_URL", api.url()}};
    ChildProcess app({MORVIC_EXECUTABLE}, env, data.path().string());
    const ChildResult r = app.wait(std::chrono::seconds(120));
    ASSERT_EQ(r.status, 0) << r.err;
    int checks = 0;
    // Requests to other paths don't count towards the total.
    for (const SeenRequest& request : api.requests())
        if (request.method == "GET" && request.path == "/api/v1/clients/windows") {
            ++checks;
            EXPECT_FALSE(request.header("Authorization"));
        }
    EXPECT_EQ(checks, 1);
}
