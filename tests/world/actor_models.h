#pragma once
// Rigged glTF models for the actor tests: a skinned triangle on a chain of named bones, with
// clips of chosen names, key times and channels.
#include <filesystem>
#include <string>
#include <vector>

namespace actor_test {

struct Bone {
    std::string name;
    int parent = -1;  // an earlier bone, or -1 for a child of the mesh node
    std::vector<float> translation{0, 0, 0};
    std::vector<float> rotation{0, 0, 0, 1};  // x, y, z, w
};

// One animated property of one bone: `path` is "translation", "rotation", "scale" or
// "weights"; `values` holds every key's components in order.
struct Channel {
    int bone = 0;
    std::string path;
    std::vector<float> values;
};

struct Clip {
    std::string name;
    std::vector<float> times;  // the last one is the clip's duration
    std::vector<Channel> channels;
};

// A clip that turns `bone` a little over `seconds` (one key at 0 when `seconds` is 0).
Clip turning(std::string name, float seconds, int bone = 0);

// Writes `name` (.glb) into `folder`: a mesh node holding the skin, then the bones in order.
void write_rig(const std::filesystem::path& folder, const std::string& name, const std::vector<Bone>& bones,
               const std::vector<Clip>& clips);

// The models of the actor scripts' fixture mod, written into its folder.
void write_fixture_models(const std::filesystem::path& folder);

}  // namespace actor_test
