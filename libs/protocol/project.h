#pragma once
// A project on the server with its releases, and one person's access to it. The access
// change body is AccessGrant and the name body NameRequest.
#include <optional>
#include <string>
#include <vector>

#include "protocol/account.h"
#include "protocol/enums.h"
#include "protocol/json.h"
#include "protocol/release.h"

namespace protocol {

struct Project {
    std::string id;
    std::string name;
    Account owner;
    ProjectRole role = ProjectRole::Tester;  // the signed-in account's role
    std::optional<ModRelease> latest;        // none until something is uploaded
    std::vector<ModRelease> versions;
    bool operator==(const Project&) const = default;
};

struct AccessEntry {
    Account account;
    ProjectRole role = ProjectRole::Tester;
    bool operator==(const AccessEntry&) const = default;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<Project> {
    using R = Project;
    static constexpr std::string_view name = "Project";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("id", &R::id), required("name", &R::name), required("owner", &R::owner),
                        required("role", &R::role), optional_default("latest", &R::latest),
                        defaulted("versions", &R::versions));
};

template <>
struct RecordTraits<AccessEntry> {
    static constexpr std::string_view name = "AccessEntry";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("account", &AccessEntry::account), required("role", &AccessEntry::role));
};

}  // namespace protocol::json
