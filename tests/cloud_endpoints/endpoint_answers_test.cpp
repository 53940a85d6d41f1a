// Every kind of answer an endpoint reads (a record, a list of records, a list of names, a
// map, an optional record, any value, nothing), each tried with 204, null, {}, an array and
// a wrong record: which succeed, and the exact sentence of those that fail, also where the
// caller would have dropped the value.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "api_server.h"
#include "cloud/endpoints/account.h"
#include "cloud/endpoints/contacts.h"
#include "cloud/endpoints/discovery.h"
#include "cloud/endpoints/groups.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/endpoints/namespaces.h"
#include "cloud/endpoints/projects.h"
#include "cloud/endpoints/social.h"

namespace endpoint_answers {

// The five answers every kind is tried with.
enum Reply { NoContent, Null, EmptyObject, EmptyArray, WrongRecord };
// Indexed by Reply, so the two lists must keep the same order and length. The NoContent slot is
// neither sent nor parsed: kind() reads "null" in its place, and the test sends a bare 204.
constexpr const char* kBodies[] = {"", "null", "{}", "[]", R"({"id":5,"name":7})"};

// One row of the table: a call to run against the server and the outcome it must have for each
// reply. kind() fills `expected` in enum order, so the entry for Null sits at index 1 and the one
// for WrongRecord at index 4.
struct Kind {
    std::string name;
    std::function<base::Status(const cloud::api::CloudClient&)> call;
    std::vector<std::string> expected;  // per reply: "ok" or the sentence
};

// What the request function makes of each reply for an answer of type T, given which
// replies that endpoint takes.
template <typename T>
Kind kind(std::string name, std::function<base::Status(const cloud::api::CloudClient&)> call,
          std::initializer_list<Reply> taken) {
    Kind out{std::move(name), std::move(call), {}};
    // Counts in int because the enum has no ++. This leans on the values of Reply running from 0
    // without gaps.
    for (int reply = NoContent; reply <= WrongRecord; ++reply) {
        // A reply listed in `taken` is not read here. If the list names one too many, the test
        // shows it later: the call fails where the table says "ok".
        if (std::find(taken.begin(), taken.end(), reply) != taken.end()) {
            out.expected.push_back("ok");
            continue;
        }
        // The sentence comes from the reader itself instead of being spelled out, so the table
        // follows its wording. For a vector of strings and reply 2, the text read is "{}", and the
        // sentence is whatever the reader says of an object where a list belongs.
        const auto read = protocol::from_json<T>(reply == NoContent ? "null" : kBodies[reply]);
        // Catches a `taken` list that is too short: if T can be read from this reply, the reply
        // belonged in the list.
        EXPECT_FALSE(read) << out.name << " reads reply " << reply;
        // A 204 has no body: the reader's own words say why null is no answer.
        out.expected.push_back(reply == NoContent ? read.error() : cloud::api::invalid_server_response(read.error()));
    }
    return out;
}

// Drops the value and keeps the error, so calls with different result types fit the one signature
// of Kind::call. Calls that already give back a status go into the table without it.
template <typename T>
base::Status checked(const base::Result<T>& result) {
    if (!result) return base::fail(result.error());
    return {};
}

// T is written by hand and must be the type whose reader judges the answer. Similar calls can
// differ in it: post_moderation_release accepts any JSON value, while post_moderation_approval
// accepts just a 204 or null.
std::vector<Kind> kinds() {
    using namespace cloud;
    using namespace cloud::endpoints;
    namespace p = protocol;
    // The last argument lists the replies taken. `{EmptyArray}` gives "ok" at index 3 and a
    // sentence at the other four; an empty `{}` means that all five replies must fail.
    return {
        kind<p::Account>("a record", [](auto& c) { return checked(get_auth_me(c)); }, {}),
        kind<p::FamilyMember>("one member, dropped by the caller",
                              [](auto& c) { return checked(post_family_online(c, "kid", {true})); }, {}),
        kind<GroupList>("a list of records, dropped by the caller",
                        [](auto& c) { return checked(post_groups(c, {"Club"})); }, {EmptyArray}),
        kind<std::vector<p::Account>>("the blocked accounts",
                                      [](auto& c) { return checked(post_blocks(c, BlockChange::Block, {"bo"})); },
                                      {EmptyArray}),
        kind<std::vector<std::string>>("a list of names", [](auto& c) { return checked(get_namespaces(c)); },
                                       {EmptyArray}),
        kind<NamespaceContacts>("a map", [](auto& c) { return checked(get_namespace_contact(c)); }, {EmptyObject}),
        kind<std::optional<p::ContactInfo>>("an optional record",
                                            [](auto& c) { return checked(get_publisher_contact(c)); },
                                            {NoContent, Null}),
        kind<p::AnyValue>("any value: the token revoke",
                          [](auto& c) { return post_namespace_token_revoke(c, "t1"); },
                          {NoContent, Null, EmptyObject, EmptyArray, WrongRecord}),
        kind<p::AnyValue>("any value: the command line's approval",
                          [](auto& c) { return post_moderation_release(c, "r1", {true}); },
                          {NoContent, Null, EmptyObject, EmptyArray, WrongRecord}),
        kind<p::AnyValue>("any value: the publish",
                          [](auto& c) { return post_revision_publish(c, "p1", "r1", {}); },
                          {NoContent, Null, EmptyObject, EmptyArray, WrongRecord}),
        kind<p::Nothing>("nothing: a friend request", [](auto& c) { return post_friends(c, FriendChange::Ask, {"bo", {}}); },
                         {NoContent, Null}),
        kind<p::Nothing>("nothing: the screens' approval",
                         [](auto& c) { return post_moderation_approval(c, "r1", {true}); }, {NoContent, Null}),
        kind<p::AnyValue>("any value: a lift", [](auto& c) { return post_moderation_hold_lift(c, "h1"); },
                          {NoContent, Null, EmptyObject, EmptyArray, WrongRecord}),
        kind<p::AnyValue>("any value: the filters",
                          [](auto& c) { return post_mods_filters(c, {true, false, true}); },
                          {NoContent, Null, EmptyObject, EmptyArray, WrongRecord}),
        kind<p::AnyValue>("any value: a mark",
                          [](auto& c) { return post_experience_mark(c, ExperienceMarkKind::NotInterested, {"@a/b", true}); },
                          {NoContent, Null, EmptyObject, EmptyArray, WrongRecord}),
        kind<p::AnyValue>("any value: a moderator's mark",
                          [](auto& c) { return post_experience_mark(c, ExperienceMarkKind::StaffRecommend, {"@a/b", true}); },
                          {NoContent, Null, EmptyObject, EmptyArray, WrongRecord}),
    };
}

}  // namespace endpoint_answers

TEST(EndpointAnswers, EachKindTakesOnlyItsOwnForm) {
    ApiServer server;
    const cloud::api::CloudClient client{server.url(), "tok"};
    for (const auto& k : endpoint_answers::kinds()) {
        for (int reply = endpoint_answers::NoContent; reply <= endpoint_answers::WrongRecord; ++reply) {
            // The reply has to be scripted before the call that reads it. The four replies with a
            // body go out as 200, so a failure comes from reading the body and not from the
            // status.
            server.reply(reply == endpoint_answers::NoContent ? ScriptedReply{204}
                                                              : ScriptedReply{200, {}, endpoint_answers::kBodies[reply]});
            const base::Status status = k.call(client);
            // Success and wording are compared in one step: a call that succeeds where a sentence
            // is expected fails here, and so does one that fails with other words.
            EXPECT_EQ(status ? "ok" : status.error(), k.expected[reply]) << k.name << ", reply " << reply;
        }
    }
}

TEST(EndpointAnswers, ValuesComeBackWhole) {
    ApiServer server;
    const cloud::api::CloudClient client{server.url(), "tok"};
    // Three entries but two distinct keys, since "ada" comes twice. The map must end up with 2
    // entries, and the later "ada" must win.
    server.reply({200, {}, R"({"ada":{"name":"Ada","email":"a@x"},"bo":{"name":"B","email":"b@x"},"ada":{"name":"Ada 2","email":"c@x"}})"});
    const auto contacts = cloud::endpoints::get_namespace_contact(client);
    // Stops the test here on failure, because the lines below reach into the value.
    ASSERT_TRUE(contacts) << contacts.error();
    EXPECT_EQ(contacts->size(), 2u);
    EXPECT_EQ(contacts->at("ada").name, "Ada 2") << "a repeated namespace keeps its last contact";

    // The spaces around null are deliberate: whitespace around a JSON value must not turn it into
    // an error.
    server.reply({200, {}, " null "});
    const auto none = cloud::endpoints::get_publisher_contact(client);
    ASSERT_TRUE(none) << none.error();
    // Two layers are at work: the outer result says that the answer could be read, the inner
    // optional that it held no record.
    EXPECT_EQ(*none, std::nullopt) << "null is no publisher contact yet";

    server.reply({200, {}, R"({"name":"Ada","email":"a@x"})"});
    const auto publisher = cloud::endpoints::get_publisher_contact(client);
    ASSERT_TRUE(publisher) << publisher.error();
    EXPECT_EQ(*publisher, std::optional<protocol::ContactInfo>(protocol::ContactInfo{"Ada", "a@x"}));

    server.reply({200, {}, R"({"status":"ok","protocol_version":24,"trusted_namespaces":["morvic","ada"]})"});
    const auto health = cloud::endpoints::get_health(client);
    ASSERT_TRUE(health) << health.error();
    EXPECT_EQ(health->trusted_namespaces, (std::vector<std::string>{"morvic", "ada"}));

    server.reply({200, {}, "not json"});
    const auto revoked = cloud::endpoints::post_namespace_token_revoke(client, "t1");
    ASSERT_FALSE(revoked) << "an answer that is no JSON value fails although it is ignored";
    // Even for an ignored value the reader runs, and its error is wrapped in the same sentence as
    // for a typed answer.
    EXPECT_EQ(revoked.error(), cloud::api::invalid_server_response(protocol::from_json<protocol::AnyValue>("not json").error()));
}
