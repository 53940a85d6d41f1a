#pragma once
// A release as the server hands it out: the package that the real package builder makes of
// a mod folder written from `files` (package path -> bytes), and a revision that names its
// release, project and content hash.
#include <map>
#include <string>

#include "cloud/publish/upload_package.h"
#include "protocol/revision.h"
#include "temp_folder.h"

inline protocol::DownloadPackage published_package(const std::string& mod_id, const std::string& version,
                                                   const std::string& release_id,
                                                   const std::map<std::string, std::string>& files,
                                                   const std::string& project_id) {
    TempFolder source;
    for (const auto& [path, bytes] : files) source.write(mod_id + "/" + path, bytes);
    const cloud::publish::LocalMod mod{.name = mod_id, .folder = source / mod_id, .entry = source / (mod_id + "/mod.rn"),
                                       .is_folder = true};
    protocol::DownloadPackage download;
    download.package = cloud::publish::build_upload_package(mod, mod_id.substr(mod_id.find('/') + 1), version, {}).value();
    download.revision.project_id = project_id;
    download.revision.entry = download.package.entry;
    download.revision.release.attribution = {release_id, mod_id, version, download.package.content_hash().value()};
    download.revision.release.publisher = {"acct-7", "studio"};
    download.revision.release.license = protocol::License::PlayOnly;
    return download;
}
