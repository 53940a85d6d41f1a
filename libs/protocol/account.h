/*
 * Pairs an account's id with its username and describes both to the JSON record code, as required
 * fields in a record that does not reject unknown members.
 */
#pragma once
// An account as other records name it.
#include <string>

#include "protocol/json.h"

namespace protocol {

struct Account {
    std::string id;
    std::string username;
    bool operator==(const Account&) const = default;
};

}  // namespace protocol

template <>
struct protocol::json::RecordTraits<protocol::Account> {
    static constexpr std::string_view name = "Account";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("id", &Account::id),
                                                   required("username", &Account::username));
};
