#pragma once
// What the built-in mods ask of the cloud side and the installed copies: requests left in the
// World during a script call and taken whole by the editor's cloud work in the next GUI pass.
#include <string>
#include <variant>

namespace engine::world {

// A mark on a published experience (recommend, staff recommend, not interested): set or taken back.
struct ExperienceMark {
    std::string experience;
    bool on = false;
    bool operator==(const ExperienceMark&) const = default;
};

// What to do with an installed copy. A name is a copy's folder relative to the mods folder;
// the taker checks it as a path on a mod's behalf before it touches a file.
struct PackageRequest {
    struct Pin {
        std::string name;
        bool on = false;
        bool operator==(const Pin&) const = default;
    };
    struct UpdateNow {
        std::string name;
        bool operator==(const UpdateNow&) const = default;
    };
    struct AddVersion {
        std::string project;
        std::string release;
        bool operator==(const AddVersion&) const = default;
    };
    struct RemoveCopy {
        std::string name;
        bool operator==(const RemoveCopy&) const = default;
    };
    std::variant<Pin, UpdateNow, AddVersion, RemoveCopy> action;
    bool operator==(const PackageRequest&) const = default;
};

}  // namespace engine::world
