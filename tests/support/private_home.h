#pragma once
// Points HOME and XDG_DATA_HOME at a fresh folder for one test (LOCALAPPDATA and APPDATA
// unset), so the secret store never reaches the real user's, and forgets the store's map as a
// new process would. Everything is put back afterwards.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "sys/secrets.h"
#include "temp_folder.h"

class PrivateHome {
public:
    PrivateHome() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        ::unsetenv("LOCALAPPDATA");
        ::unsetenv("APPDATA");
        ::setenv("HOME", (folder_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        sys::secrets::reset();
    }
    ~PrivateHome() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        sys::secrets::reset();
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const TempFolder& folder() const { return folder_; }
    // Where the store lives while XDG_DATA_HOME is this test's.
    std::filesystem::path store_folder() const { return folder_ / "data" / "Morvic"; }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "LOCALAPPDATA", "APPDATA"};
    TempFolder folder_;
    std::map<std::string, std::optional<std::string>> saved_;
};
