// Fuzz target over the record readers: any bytes must give a record or an error text,
// never a crash, and whatever reads must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/dependencies.h"
#include "protocol/family.h"
#include "protocol/friends.h"
#include "protocol/group_requests.h"
#include "protocol/link_file.h"
#include "protocol/moderation.h"
#include "protocol/project.h"
#include "protocol/session.h"
#include "protocol/revision.h"

namespace {

template <typename T>
void read_and_round_trip(std::string_view input) {
    auto value = protocol::from_json<T>(input);
    if (!value) return;
    auto again = protocol::from_json<T>(protocol::to_json(*value));
    if (!again || !(*again == *value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    read_and_round_trip<protocol::DownloadPackage>(input);
    read_and_round_trip<protocol::DependencyLock>(input);
    read_and_round_trip<protocol::DependencyManifest>(input);
    read_and_round_trip<std::vector<protocol::HoldView>>(input);
    read_and_round_trip<protocol::ModerationQueue>(input);
    read_and_round_trip<std::vector<protocol::Project>>(input);
    read_and_round_trip<std::vector<protocol::FamilyMember>>(input);
    read_and_round_trip<protocol::JoinGroupResult>(input);
    read_and_round_trip<protocol::FriendsView>(input);
    read_and_round_trip<protocol::AccountStatus>(input);
    read_and_round_trip<protocol::Installed>(input);
    (void)protocol::from_json_text<protocol::ModRelease>(input);
    return 0;
}
