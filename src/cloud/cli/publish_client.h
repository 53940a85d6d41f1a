#pragma once
// What `morvic publish-client` does once it is signed in: registers a build of the app for
// one platform, either by an external link or by uploading the file straight to object
// storage through the server's presigned URL. The file is never held whole.
#include <cstdio>

#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/cli/arguments.h"
#include "http/perform.h"

namespace cloud::cli {

// Reads from the file's current position on, as the PUT sends it.
http::BodySource file_body(std::FILE* file);

base::Status run_publish_client(const api::CloudClient& client, const PublishClientCommand& command);

}  // namespace cloud::cli
