#pragma once
// A script object made of JSON members, with keys whose values have no JSON form (such as a
// function), for exercising the table functions without the script engine.
#include <map>
#include <string>

#include "mod_runtime/table/script_object.h"

class JsonScriptObject : public mod_runtime::ScriptObject {
public:
    explicit JsonScriptObject(mod_runtime::JsonObject members = {}) : members_(std::move(members)) {}

    std::optional<base::Result<mod_runtime::JsonValue>> get(std::string_view key) const override {
        if (auto bad = unconvertible_.find(std::string(key)); bad != unconvertible_.end())
            return base::Result<mod_runtime::JsonValue>(base::fail(bad->second));
        if (const auto* value = mod_runtime::find_member(members_, key)) return *value;
        return std::nullopt;
    }

    base::Status set(const mod_runtime::JsonObject& members) override {
        for (const auto& member : members) {
            unconvertible_.erase(member.key);
            put(member.key, member.value);
        }
        return {};
    }

    void put(std::string_view key, mod_runtime::JsonValue value) {
        for (auto& member : members_)
            if (member.key == key) {
                member.value = std::move(value);
                return;
            }
        members_.push_back({std::string(key), std::move(value)});
    }
    void erase(std::string_view key) { std::erase_if(members_, [&](const auto& m) { return m.key == key; }); }
    // The key now holds a value that cannot be converted, such as a function.
    void put_function(std::string_view key) { unconvertible_[std::string(key)] = "cannot serialize external references"; }

    const mod_runtime::JsonObject& members() const { return members_; }
    bool operator==(const JsonScriptObject& other) const {
        return members_ == other.members_ && unconvertible_ == other.unconvertible_;
    }

private:
    mod_runtime::JsonObject members_;
    std::map<std::string, std::string> unconvertible_;
};
