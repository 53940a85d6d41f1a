#pragma once
// A script object made of JSON members, with keys whose values have no JSON form (such as a
// function), for exercising the table functions without the script engine.
#include <map>
#include <string>

#include "mod_runtime/table/script_object.h"

class JsonScriptObject : public mod_runtime::table::ScriptObject {
public:
    explicit JsonScriptObject(rune::Json members = rune::Json::object()) : members_(std::move(members)) {}

    std::optional<base::Result<rune::Json>> get(std::string_view key) const override {
        if (auto bad = unconvertible_.find(std::string(key)); bad != unconvertible_.end())
            return base::Result<rune::Json>(base::fail(bad->second));
        if (const auto found = members_.find(key); found != members_.end()) return *found;
        return std::nullopt;
    }

    base::Status set(const rune::Json& members) override {
        for (const auto& [key, value] : members.items()) {
            unconvertible_.erase(key);
            put(key, value);
        }
        return {};
    }

    void put(std::string_view key, rune::Json value) { members_[std::string(key)] = std::move(value); }
    void erase(std::string_view key) { members_.erase(std::string(key)); }
    // The key now holds a value that cannot be converted, such as a function.
    void put_function(std::string_view key) { unconvertible_[std::string(key)] = "cannot serialize external references"; }

    const rune::Json& members() const { return members_; }
    bool operator==(const JsonScriptObject& other) const {
        return members_ == other.members_ && unconvertible_ == other.unconvertible_;
    }

private:
    rune::Json members_;
    std::map<std::string, std::string> unconvertible_;
};
