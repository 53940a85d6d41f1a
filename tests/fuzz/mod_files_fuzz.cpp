// Fuzz target over the small text readers of mods, links and the secret store; the first
// byte picks the reader of the rest:
//   0  a mod folder's .morvicignore: its entries are paths without end slashes, and an entry set or unset
//      through the writer reads back listed exactly once or not at all;
//   1  a morvic.md of a namespaced experience: its mods are qualified and its picture stays
//      inside its own folder;
//   2  a join link or pasted invite code: a code is upper-case letters and digits that reads
//      back from its link and from its grouped form;
//   3  the secret store's file, as found and as sealed from the rest: never a crash, a store
//      that cannot be opened is set aside and written again, and sealed JSON reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "check.h"
#include "base/text.h"
#include "cloud/join_link.h"
#include "cloud/publish/ignore_file.h"
#include "input_file.h"
#include "protocol/invite.h"
#include "scripting/experiences.h"
#include "sys/secrets.h"

namespace {

// White space is trimmed before the slashes, so an entry may still begin or end with some.
bool trimmed(std::string_view entry) { return !entry.empty() && !entry.starts_with('/') && !entry.ends_with('/'); }

void ignore_file(std::string_view text) {
    const auto folder = fuzz::input_file(cloud::publish::ignore_file_name, text).parent_path();
    const auto entries = cloud::publish::read_ignore_file(folder);
    if (!entries) {
        fuzz::check(text.size() > cloud::publish::kIgnoreFileBytes);
        return;
    }
    for (const std::string& entry : *entries) fuzz::check(trimmed(entry) && !entry.starts_with('#'));
    const std::string added = "fuzz/added";
    if (!cloud::publish::set_ignored(folder, added, true)) return;
    const auto listed = cloud::publish::read_ignore_file(folder);
    fuzz::check(listed && !listed->empty() && listed->back() == added &&
          std::count(listed->begin(), listed->end(), added) == 1);
    if (!entries->empty() && cloud::publish::set_ignored(folder, entries->front(), false)) {
        const auto left = cloud::publish::read_ignore_file(folder);
        fuzz::check(left && std::count(left->begin(), left->end(), entries->front()) == 0);
    }
}

void experience_file(std::string_view text) {
    const std::string name = "@fuzz/exp";
    const auto mods = fuzz::input_file("mods/" + name + "/morvic.md", text).parent_path().parent_path().parent_path();
    const auto info = scripting::read_experience_info(mods, name);
    fuzz::check(info.has_value() == base::is_valid_utf8(text));
    if (!info) return;
    fuzz::check(info->name == name);
    fuzz::check(info->image.empty() || (info->image.starts_with(name + "/") && !info->image.contains("..")));
    for (const std::string& mod : info->mods) fuzz::check(mod.starts_with('@') || mod.starts_with('*'));
}

bool is_code(std::string_view code) {
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

void join_link(std::string_view text) {
    const std::string code = protocol::parse_invite_code(text);
    fuzz::check(is_code(code));
    fuzz::check(protocol::parse_invite_code(protocol::format_invite_code(code)) == code);
    if (const auto link = cloud::parse_join_link(text)) {
        fuzz::check(is_code(link->code));
        const auto again = cloud::parse_join_link("morvic://join/" + link->code);
        fuzz::check(again && again->code == link->code);
    }
}

void secret_store(std::string_view text) {
    static const bool environment = [] {
        return ::setenv("XDG_DATA_HOME", (fuzz::scratch_folder() / "data").c_str(), 1) == 0;
    }();
    fuzz::check(environment);
    const auto path = sys::secrets::file_path();
    fuzz::check(path.has_value());
    const bool sealed = !text.empty() && text.front() == '{';
    if (sealed) {
        // A key of the store's own first, so that the file can be sealed for it.
        sys::secrets::reset();
        fuzz::check(sys::secrets::set("fuzz", "key").has_value());
        const auto bytes = sys::secrets::protect(text);
        fuzz::check(bytes.has_value());
        fuzz::input_file(path->lexically_relative(fuzz::scratch_folder()), *bytes);
    } else {
        fuzz::input_file(path->lexically_relative(fuzz::scratch_folder()), text);
    }
    sys::secrets::reset();
    if (sealed) {
        const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        const bool texts = json.is_object() && std::all_of(json.begin(), json.end(), [](const auto& v) { return v.is_string(); });
        if (texts && !json.empty())
            fuzz::check(sys::secrets::get(json.begin().key()) == json.begin()->get<std::string>());
    }
    (void)sys::secrets::get("fuzz");
    fuzz::check(sys::secrets::set("fuzz", "again").has_value());
    sys::secrets::reset();
    fuzz::check(sys::secrets::get("fuzz") == "again");
    // The stores set aside, so that the next input's is the first again.
    for (const auto& entry : std::filesystem::directory_iterator(path->parent_path()))
        if (entry.path().filename().string().find(".unreadable") != std::string::npos) std::filesystem::remove(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: ignore_file(text); break;
        case 1: experience_file(text); break;
        case 2: join_link(text); break;
        case 3: secret_store(text); break;
    }
    return 0;
}
