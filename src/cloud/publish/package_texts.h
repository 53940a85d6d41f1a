#pragma once
// The texts of a package's files, for showing the server's side of a diff.
#include <map>
#include <string>

#include "protocol/package.h"

namespace cloud {

// Path to text for each file whose data decodes as Base64 into valid UTF-8; other files and
// every asset are left out, and a later file of the same path replaces an earlier one.
std::map<std::string, std::string> package_file_texts(const protocol::DraftPackage& package);

}  // namespace cloud
