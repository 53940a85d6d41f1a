/*
 * Defines the records that carry friendships over the wire and, for each, the field list that
 * turns it into JSON and back. A struct holds the values; its RecordTraits pairs each key with a
 * member, and Codec in json.h walks that tuple in both directions. The tuple order is the order
 * keys are written in and gives each position in the array form its meaning, so reordering entries
 * changes the format.
 */
#pragma once
// The signed-in account's friends and friend requests, those of the accounts it looks
// after, and the bodies that ask for, end and answer a friendship.
#include <optional>
#include <string>
#include <vector>

#include "protocol/account.h"
#include "protocol/json.h"

namespace protocol {

struct FriendRequest {
    Account requester;
    Account target;
    bool operator==(const FriendRequest&) const = default;
};

struct ChildFriends {
    Account child;
    std::vector<Account> friends;
    bool operator==(const ChildFriends&) const = default;
};

struct FriendsView {
    std::vector<Account> friends;
    std::vector<FriendRequest> waiting_on_me;
    std::vector<FriendRequest> waiting_on_others;
    std::vector<ChildFriends> children;
    // Lists compare element by element, so the same friends in another order make two unequal
    // views.
    bool operator==(const FriendsView&) const = default;
};

// Body of POST /friends and POST /friends/remove.
struct AddFriendRequest {
    std::string username;
    std::optional<std::string> for_child;  // a looked-after account's user name
};

// The two accounts go by user name, not as nested accounts.
struct FriendAnswerRequest {
    std::string requester;
    std::string target;
    // The initial value serves only code that builds the record; in JSON the key is required, so
    // leaving it out is an error and not a refusal.
    bool accept = false;
};

// Body of POST /blocks and POST /blocks/remove.
struct BlockRequest {
    std::string username;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<FriendRequest> {
    static constexpr std::string_view name = "FriendRequest";
    // Unknown keys are read past and dropped, so a sender may add keys without breaking this
    // reader.
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("requester", &FriendRequest::requester), required("target", &FriendRequest::target));
};

template <>
struct RecordTraits<ChildFriends> {
    static constexpr std::string_view name = "ChildFriends";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("child", &ChildFriends::child), required("friends", &ChildFriends::friends));
};

template <>
struct RecordTraits<FriendsView> {
    using R = FriendsView;
    static constexpr std::string_view name = "FriendsView";
    static constexpr bool reject_unknown = false;
    // An account with no friends or requests still needs all four keys, each with `[]`; a missing
    // key or a null fails the read.
    static constexpr auto fields =
        std::make_tuple(required("friends", &R::friends), required("waiting_on_me", &R::waiting_on_me),
                        required("waiting_on_others", &R::waiting_on_others), required("children", &R::children));
};

template <>
struct RecordTraits<AddFriendRequest> {
    static constexpr std::string_view name = "AddFriendRequest";
    static constexpr bool reject_unknown = false;
    // With keys, `for_child` may be absent or null, and it is written as null when unset. The
    // array form must reach it: `["ann"]` fails as length 1 where 2 elements are expected.
    static constexpr auto fields = std::make_tuple(required("username", &AddFriendRequest::username),
                                                   optional("for_child", &AddFriendRequest::for_child));
};

template <>
struct RecordTraits<FriendAnswerRequest> {
    using R = FriendAnswerRequest;
    static constexpr std::string_view name = "FriendAnswerRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("requester", &R::requester), required("target", &R::target),
                                                   required("accept", &R::accept));
};

template <>
struct RecordTraits<BlockRequest> {
    static constexpr std::string_view name = "BlockRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("username", &BlockRequest::username));
};

}  // namespace protocol::json
