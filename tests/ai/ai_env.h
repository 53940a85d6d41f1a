#pragma once
// The assistant's tests run with a private HOME and data folder, a temporary saves folder and
// none of the MORVIC_AI_* variables unless a case sets them.
#include <cstdlib>
#include <map>
#include <string>

#include "private_home.h"
#include "temp_folder.h"

inline constexpr const char* kAiVariables[] = {"MORVIC_AI_PROVIDER", "MORVIC_AI_URL", "MORVIC_AI_MODEL", "MORVIC_AI_KEY"};

class AiEnvironment {
public:
    explicit AiEnvironment(const std::map<std::string, std::string>& variables = {}) {
        for (const char* name : kAiVariables) ::unsetenv(name);
        for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~AiEnvironment() {
        for (const char* name : kAiVariables) ::unsetenv(name);
    }
    AiEnvironment(const AiEnvironment&) = delete;
    AiEnvironment& operator=(const AiEnvironment&) = delete;

    const std::filesystem::path& saves() const { return saves_.path(); }
    const TempFolder& saves_folder() const { return saves_; }
    const PrivateHome& home() const { return home_; }

private:
    PrivateHome home_;
    TempFolder saves_;
};
