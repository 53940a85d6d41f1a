#include <gtest/gtest.h>

#include "protocol/contacts.h"
#include "protocol/family.h"
#include "protocol/friends.h"
#include "protocol/group_requests.h"
#include "protocol/groups.h"
#include "protocol/requests.h"
#include "protocol/save_sync.h"
#include "record_cases.h"

using namespace protocol;

namespace {

const std::string content_keys = R"("only_approved":true,"violence":"fantasy","fear":"none","competitive":false,)"
                                 R"("mild_language":true,"simulated_gambling":false)";
const std::string group = R"({"id":"g","name":"Club","owner":["1","ann"],"members":[],"invited":[],"waiting_on_me":[]})";

}  // namespace

TEST(FamilyRecords, MembersAndContentSettings) {
    const FamilyMember bare = read_ok<FamilyMember>(R"({"account":["1","kid"],"online":true})");
    EXPECT_EQ(bare.content, ContentSettings{});
    EXPECT_FALSE(bare.birth_year || bare.birth_month);
    EXPECT_EQ(to_json(ContentSettings{}),
              R"({"only_approved":false,"violence":"cartoon","fear":"mild_spooky","competitive":true,)"
              R"("mild_language":false,"simulated_gambling":true,"approved":[]})");
    const FamilyMember full = read_ok<FamilyMember>(R"({"content":{)" + content_keys +
                                                    R"(,"approved":["@a/b"]},"account":["1","kid"],"birth_year":-1,)"
                                                    R"("birth_month":3,"online":false,"extra":{"x":1}})");
    EXPECT_EQ(full.content, (ContentSettings{true, Violence::Fantasy, Fear::None, false, true, false, {"@a/b"}}));
    EXPECT_EQ(full.birth_year, -1);
    EXPECT_EQ(full.birth_month, 3u);
    expect_reads<FamilyMember>({
        {R"({"content":null,"account":["1","k"],"online":true})", "invalid type: null, expected struct ContentSettings"},
        {R"({"account":["1","k"],"birth_year":null,"online":true})", "(read)"},
        {R"({"content":{)" + content_keys + R"(,"approved":[],"extra":1},"account":["1","k"],"online":true})",
         "unknown field `extra`, expected one of `only_approved`, `violence`, `fear`, `competitive`, `mild_language`, "
         "`simulated_gambling`, `approved`"},
        {R"({"content":{"only_approved":true,"violence":"none","competitive":true}})", "missing field `fear`"},
        {R"({"online":true})", "missing field `account`"},
        {R"({"account":["1","k"]})", "missing field `online`"},
        {R"({"account":["1","k"],"birth_month":-1,"online":true})", "invalid value: integer `-1`, expected u32"},
        {"[]", "invalid length 1, expected struct FamilyMember with 5 elements"},
        {R"([{)" + content_keys + R"(},["1","k"],null,null])", "invalid length 4, expected struct FamilyMember with 5 elements"},
        {R"([{)" + content_keys + R"(},["1","k"]])", "invalid length 2, expected struct FamilyMember with 5 elements"},
        {R"([{)" + content_keys + R"(},["1","k"],2016,3,true])", "(read)"},
        {R"({"account":["1","k"],"online":true,"content":{"violence":"gory"}})",
         "unknown variant `gory`, expected one of `none`, `cartoon`, `fantasy`, `realistic`"},
        {R"({"account":["1","k"],"online":true,"content":{"fear":"scary"}})",
         "unknown variant `scary`, expected one of `none`, `mild_spooky`, `horror`"},
    });
    expect_reads<ContentSettings>({
        {R"([true,"none","none",true,true,true])", "(read)"},
        {R"([true,"none","none",true,true])", "invalid length 5, expected struct ContentSettings with 7 elements"},
    });
    EXPECT_TRUE(read_ok<std::vector<FamilyMember>>("[]").empty());
    expect_round_trip(full.content);

    EXPECT_EQ(to_json(SetOnlineRequest{false}), R"({"online":false})");
    EXPECT_EQ(to_json(AddChildRequest{"kid", "pw", 2016, 3}),
              R"({"username":"kid","password":"pw","birth_year":2016,"birth_month":3})");
}

TEST(FriendsRecords, ViewAndBodies) {
    const FriendsView empty =
        read_ok<FriendsView>(R"({"friends":[],"waiting_on_me":[],"waiting_on_others":[],"children":[]})");
    EXPECT_EQ(empty, FriendsView{});
    const FriendsView view = read_ok<FriendsView>(
        R"([[["1","bo"]],[{"requester":["2","cy"],"target":["0","me"],"note":{"x":[]}}],[[["0","me"],["3","di"]]],)"
        R"([{"child":["4","kid"],"friends":[["5","ed"]]}]])");
    EXPECT_EQ(view.friends, (std::vector<Account>{{"1", "bo"}}));
    EXPECT_EQ(view.waiting_on_me.at(0).requester.username, "cy");
    EXPECT_EQ(view.waiting_on_others.at(0).target.username, "di");
    EXPECT_EQ(view.children.at(0).friends.at(0).username, "ed");
    expect_reads<FriendsView>({
        {R"({"waiting_on_me":[],"waiting_on_others":[]})", "missing field `friends`"},
        {R"({"friends":[],"waiting_on_me":[],"waiting_on_others":[]})", "missing field `children`"},
        {R"({"friends":[],"waiting_on_me":[{"requester":["1","a"]}],"waiting_on_others":[],"children":[]})",
         "missing field `target`"},
        {R"({"friends":[],"waiting_on_me":[],"waiting_on_others":[],"children":[{"child":["1","a"]}]})",
         "missing field `friends`"},
        {R"({"friends":null,"waiting_on_me":[],"waiting_on_others":[],"children":[]})",
         "invalid type: null, expected a sequence"},
        {R"({"friends":{},"waiting_on_me":[],"waiting_on_others":[],"children":[]})",
         "invalid type: map, expected a sequence"},
    });
    EXPECT_EQ(read_message<FriendRequest>(R"([["1","a"]])"), "invalid length 1, expected struct FriendRequest with 2 elements");

    EXPECT_EQ(to_json(AddFriendRequest{"bo", std::nullopt}), R"({"username":"bo","for_child":null})");
    EXPECT_EQ(to_json(AddFriendRequest{"bo", "kid"}), R"({"username":"bo","for_child":"kid"})");
    EXPECT_EQ(to_json(FriendAnswerRequest{"cy", "me", false}), R"({"requester":"cy","target":"me","accept":false})");
}

TEST(GroupRecords, InvitesAndViews) {
    const GroupInvite bare = read_ok<GroupInvite>(R"({"id":"i","code":"ABCD1234","created_at":5})");
    EXPECT_EQ(bare, (GroupInvite{"i", "ABCD1234", GroupRole::Member, std::nullopt, 0, std::nullopt, 5}));
    EXPECT_EQ(read_ok<GroupInvite>(R"({"id":"i","code":"c","role":{"leader":null},"created_at":5})").role, GroupRole::Leader);
    EXPECT_EQ(read_ok<GroupInvite>(R"(["i","c","leader",null,3,null,9])"),
              (GroupInvite{"i", "c", GroupRole::Leader, std::nullopt, 3, std::nullopt, 9}));
    expect_reads<GroupInvite>({
        {R"({"id":"i","code":"c","max_uses":null,"expires_at":null,"created_at":5})", "(read)"},
        {R"({"id":"i","code":"c","uses":null,"created_at":5})", "invalid type: null, expected u32"},
        {R"({"id":"i","code":"c","role":null,"created_at":5})", "expected value"},
        {R"({"id":"i","code":"c","role":"Leader","created_at":5})", "unknown variant `Leader`, expected `member` or `leader`"},
        {R"({"id":"i","code":"c","role":2,"created_at":5})", "expected value"},
        {R"({"id":"i","code":"c","uses":4294967295,"created_at":5})", "(read)"},
        {R"({"id":"i","code":"c","uses":4294967296,"created_at":5})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"id":"i","code":"c","uses":-1,"created_at":5})", "invalid value: integer `-1`, expected u32"},
        {R"({"id":"i","code":"c","uses":1.5,"created_at":5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"code":"c"})", "missing field `id`"},
        {R"({"id":"i","created_at":1})", "missing field `code`"},
        {R"({"id":"i","code":"c"})", "missing field `created_at`"},
        {"[]", "invalid length 0, expected struct GroupInvite with 7 elements"},
        {R"(["i"])", "invalid length 1, expected struct GroupInvite with 7 elements"},
        {R"(["i","c"])", "invalid length 6, expected struct GroupInvite with 7 elements"},
        {R"(["i","c","member",1,2,3])", "invalid length 6, expected struct GroupInvite with 7 elements"},
    });

    const GroupView view = read_ok<GroupView>(group);
    EXPECT_TRUE(view.leaders.empty() && view.invites.empty());
    expect_reads<GroupView>({
        {R"({"id":"g","name":"n","owner":["1","a"],"members":[],"waiting_on_me":[]})", "missing field `invited`"},
        {R"({"id":"g","name":"n","owner":["1","a"],"members":[]})", "missing field `invited`"},
        {R"({"id":"g","name":"n","members":[]})", "missing field `owner`"},
        {R"({"id":"g","name":"n","owner":["1","a"],"members":[],"leaders":null,"invited":[],"waiting_on_me":[]})",
         "invalid type: null, expected a sequence"},
        {R"(["g","n",["1","a"]])", "invalid length 3, expected struct GroupView with 8 elements"},
        {R"(["g","n",["1","a"],[]])", "invalid length 5, expected struct GroupView with 8 elements"},
        {R"(["g","n",["1","a"],[],[]])", "invalid length 5, expected struct GroupView with 8 elements"},
        {R"(["g","n",["1","a"],[],[],[]])", "invalid length 6, expected struct GroupView with 8 elements"},
        {R"(["g","n",["1","a"],[],[],[],[]])", "(read)"},
    });
    const GroupView led = read_ok<GroupView>(
        R"({"id":"g","name":"n","owner":["1","ann"],"members":[["2","bo"],["3","cy"]],"leaders":["2","cy"],)"
        R"("invited":[],"waiting_on_me":[],"invites":[["i","c","member",null,0,null,5]]})");
    EXPECT_TRUE(led.is_leader("2"));
    EXPECT_FALSE(led.is_leader("3"));  // "cy" is a user name, not an id
    EXPECT_TRUE(led.is_manager("1"));
    EXPECT_FALSE(led.is_manager("3"));
    EXPECT_EQ(led.invites.at(0).created_at, 5);

    EXPECT_TRUE(read_ok<std::vector<GroupView>>("[]").empty());
    EXPECT_EQ(read_message<std::vector<GroupView>>(
                  "[" + group + "," + group + R"(,{"id":"g","name":"n","members":[],"invited":[],"waiting_on_me":[]}])"),
              "missing field `owner`");
}

TEST(GroupRecords, JoinResultAndBodies) {
    const JoinGroupResult joined = read_ok<JoinGroupResult>(
        R"({"group_id":"g","group_name":"Club","approved":false,"groups":[)" + group + "]}");
    EXPECT_EQ(joined.role, GroupRole::Member);
    EXPECT_FALSE(joined.approved);
    EXPECT_EQ(joined.groups.size(), 1u);
    expect_reads<JoinGroupResult>({
        {R"({"group_name":"n","approved":true,"groups":[]})", "missing field `group_id`"},
        {R"({"group_id":"g","approved":true,"groups":[]})", "missing field `group_name`"},
        {R"({"group_id":"g","group_name":"n","groups":[]})", "missing field `approved`"},
        {R"({"group_id":"g","group_name":"n","approved":true})", "missing field `groups`"},
        {R"({"group_id":"g","group_name":"n","role":null,"approved":true,"groups":[]})", "expected value"},
        {R"(["g","n"])", "invalid length 3, expected struct JoinGroupResult with 5 elements"},
        {R"(["g"])", "invalid length 1, expected struct JoinGroupResult with 5 elements"},
        {R"(["g","n","leader",true,[]])", "(read)"},
        {R"({"group_id":"g","group_name":"n","approved":true,"groups":[{"id":"g"}]})", "missing field `name`"},
    });

    EXPECT_EQ(to_json(JoinGroupRequest{"ABCD1234"}), R"({"code":"ABCD1234"})");
    EXPECT_EQ(to_json(NameRequest{"Club"}), R"({"name":"Club"})");
    EXPECT_EQ(to_json(CreateInviteRequest{}), R"({"role":"member","max_uses":null,"expires_in_secs":null})");
    EXPECT_EQ(to_json(CreateInviteRequest{GroupRole::Leader, 5, 604800}),
              R"({"role":"leader","max_uses":5,"expires_in_secs":604800})");
    EXPECT_EQ(to_json(GroupAnswerRequest{"me", false}), R"({"username":"me","accept":false})");
    EXPECT_EQ(to_json(GroupMemberRequest{"bo", GroupRole::Member}), R"({"username":"bo","role":"member"})");
}

TEST(ContactRecords, RefuseUnknownKeys) {
    expect_reads<ContactInfo>({
        {R"({"name":"Ann","email":"a@x"})", "(read)"},
        {R"({"name":"Ann","email":"a@x","phone":{"deep":[1]}})", "unknown field `phone`, expected `name` or `email`"},
        {R"({"email":"a@x"})", "missing field `name`"},
        {"{}", "missing field `name`"},
        {R"({"name":"a"})", "missing field `email`"},
        {R"(["Ann","a@x"])", "(read)"},
        {R"(["Ann","a@x","x"])", "trailing characters"},
        {R"(["Ann"])", "invalid length 1, expected struct ContactInfo with 2 elements"},
        {R"({"name":"a","name":"a"})", "duplicate field `name`"},
        {"null", "invalid type: null, expected struct ContactInfo"},
    });
    EXPECT_EQ(read_ok<std::optional<ContactInfo>>("null"), std::nullopt);
    EXPECT_EQ(read_ok<std::optional<ContactInfo>>(R"({"name":"A","email":"e"})"), (ContactInfo{"A", "e"}));
    using Contacts = std::map<std::string, ContactInfo>;
    EXPECT_TRUE(read_ok<Contacts>("{}").empty());
    const Contacts contacts = read_ok<Contacts>(R"({"zed":["Z","z@x"],"abc":["A","a@x"],"zed":["Y","y@x"]})");
    EXPECT_EQ(contacts.begin()->first, "abc");
    EXPECT_EQ(contacts.at("zed").name, "Y");
    EXPECT_EQ(read_message<Contacts>(R"({"ns":{"name":"A"}})"), "missing field `email`");
    EXPECT_EQ(read_message<Contacts>("[]"), "invalid type: sequence, expected a map");
    EXPECT_EQ(read_message<Contacts>("null"), "invalid type: null, expected a map");

    EXPECT_EQ(to_json(ContactInfo{"Ann", "a@x"}), R"({"name":"Ann","email":"a@x"})");
    EXPECT_EQ(to_json(NamespaceContactRequest{"studio", std::nullopt, "Org", "o@x"}),
              R"({"namespace":"studio","name":"Org","email":"o@x"})");
    EXPECT_EQ(to_json(NamespaceContactRequest{"studio", "7", "Org", "o@x"}),
              R"({"namespace":"studio","account_id":"7","name":"Org","email":"o@x"})");
}

TEST(SaveSyncRecords, EntriesBothWays) {
    for (const char* none : {"{}", R"({"entries":[]})", "[]", R"({"other":{"a":1}})"})
        EXPECT_TRUE(read_ok<SyncSavesResponse>(none).entries.empty()) << none;
    EXPECT_EQ(read_ok<SyncSavesResponse>(R"({"entries":[["m","k","v",5]],"more":true})").entries,
              (std::vector<SaveEntry>{{"m", "k", "v", 5}}));
    EXPECT_EQ(read_ok<SaveEntry>(R"({"updated_at":-3,"value":"v","key":"k","mod_id":"m"})"), (SaveEntry{"m", "k", "v", -3}));
    expect_reads<SyncSavesResponse>({
        {R"({"entries":null})", "invalid type: null, expected a sequence"},
        {R"({"entries":[["m","k","v",1.5]]})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"entries":[["m","k","v",1e3]]})", "invalid type: floating point `1000.0`, expected i64"},
        {R"({"entries":[["m","k","v"]]})", "invalid length 3, expected struct SaveEntry with 4 elements"},
        {R"({"entries":[{"key":"k"}]})", "missing field `mod_id`"},
        {R"({"entries":[{"mod_id":"m","value":"v","updated_at":1}]})", "missing field `key`"},
        {R"({"entries":[{"mod_id":"m","key":"k","key":"k"}]})", "duplicate field `key`"},
        {R"([[],[]])", "trailing characters"},
    });
    EXPECT_EQ(to_json(SaveEntry{"m", "k", "v", 5}), R"({"mod_id":"m","key":"k","value":"v","updated_at":5})");
    EXPECT_EQ(to_json(SyncSavesRequest{}), R"({"entries":[]})");
    EXPECT_EQ(to_json(SyncSavesRequest{{{"m", "k", "a", -1}, {"n", "j", "b", 2}}}),
              R"({"entries":[{"mod_id":"m","key":"k","value":"a","updated_at":-1},)"
              R"({"mod_id":"n","key":"j","value":"b","updated_at":2}]})");
    expect_round_trip(SaveEntry{"m", "k", "say \"hi\"\\\nbye", 0});
}
