#pragma once
// The built executable run as a console user would: its own data folder, HOME and XDG
// folders, no display, and no variable but those a test sets. The test process shares the
// HOME and XDG folders, so a session it saves is the desktop app's saved session for the child.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "child_process.h"
#include "private_home.h"
#include "sys/secrets.h"

class VerbRun {
public:
    std::map<std::string, std::string> env;

    ChildResult run(std::vector<std::string> args, ChildLimits limits = {}) const {
        args.insert(args.begin(), MORVIC_EXECUTABLE);
        std::map<std::string, std::string> all = env;
        all["HOME"] = (home_.folder() / "home").string();
        all["XDG_DATA_HOME"] = (home_.folder() / "data").string();
        all["MORVIC_DATA_DIR"] = data().string();
        return ChildProcess(args, all, home_.folder().path().string(), limits, true).wait();
    }

    std::filesystem::path data() const { return home_.folder() / "morvic-data"; }
    const std::filesystem::path& folder() const { return home_.folder().path(); }
    void write_cloud_json(std::string_view text) const {
        (void)base::write_file_creating_folders(data() / "saves" / "cloud.json", text);
    }
    void save_session(const std::string& server, const std::string& token) const {
        (void)sys::secrets::set("account:" + server, token);
    }

private:
    PrivateHome home_;
};

inline std::string fixture_text(const std::string& name) {
    return base::read_file(std::filesystem::path(MORVIC_TEST_FIXTURES) / "server_verbs" / name).value_or("<missing>");
}
