#pragma once
// The texts of a package's files, for showing the server's side of a diff.
#include <map>
#include <span>
#include <string>

#include "protocol/package.h"

namespace cloud {

// Adds path to text for each file whose data decodes as Base64 into valid UTF-8, a later file
// of the same path replacing an earlier entry; other files are left out.
void file_bytes_base64(std::span<const protocol::PackageFile> files, std::map<std::string, std::string>& texts);

// The same map of the package's files alone: assets hold no text.
std::map<std::string, std::string> package_file_texts(const protocol::DraftPackage& package);

}  // namespace cloud
