#pragma once
// The texts of a package's files, for showing either side of a diff: the server's revision
// or the package just built from the mod folder.
#include <map>
#include <span>
#include <string>

#include "protocol/package.h"

namespace cloud::publish {

// Path to text for each file whose data decodes as Base64 into valid UTF-8; other files are
// left out, and a later file of the same path replaces an earlier one.
std::map<std::string, std::string> local_file_texts(std::span<const protocol::PackageFile> files);

// The same over a package's files; assets are never included.
std::map<std::string, std::string> package_file_texts(const protocol::DraftPackage& package);

}  // namespace cloud::publish
