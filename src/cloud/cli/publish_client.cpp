/*
 * Registers a build of the app for one platform, from a link or from a local file. A link takes a
 * single request. A file goes through a fixed chain: look at it, hash it, ask the server for an
 * upload grant, PUT the bytes to the granted URL, then register the release with the grant's
 * object key and public URL. A failure at any step ends the chain, so a release is registered only
 * after its upload was accepted. Hashing and uploading each open the file anew and read it in
 * pieces.
 */
#include "cloud/cli/publish_client.h"

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "base/files.h"
#include "base/sha256.h"
#include "base/text.h"
#include "cloud/endpoints/client_releases.h"
#include "sys/log.h"

namespace cloud::cli {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t kHashBlockBytes = 65536;
constexpr std::chrono::seconds kUploadLimit{600};
// Only an error answer's text is wanted; a longer one is shown as far as this.
constexpr std::size_t kUploadErrorBytes = 65536;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// What the typed path names, with the system's words when that fails.
struct BuildFile {
    // A reference, not a copy: the typed string must outlive this object. publish_file meets that
    // with the command's own string.
    const std::string& typed;
    fs::path path;
    std::string name;
    uint64_t size = 0;
};

// Takes the error number as an argument, so the caller reads errno straight after the call that
// failed.
std::string system_error(const std::string& typed, int error) {
    return fmt::format("{}: {}", typed, std::generic_category().message(error));
}

base::Result<BuildFile> look_at(const std::string& typed) {
    BuildFile file{typed, base::path_from_utf8(typed), {}, 0};
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file passes, while a directory or a
    // device is refused below.
    const fs::file_status status = fs::status(file.path, ec);
    if (ec) return base::fail(fmt::format("{}: {}", typed, ec.message()));
    if (!fs::is_regular_file(status)) return base::fail(fmt::format("{}: expected a file", typed));
    file.size = fs::file_size(file.path, ec);
    if (ec) return base::fail(fmt::format("{}: {}", typed, ec.message()));
    const std::string name = file.path.filename().native();
    // The name is sent to the server as text, so a name that isn't valid UTF-8 is refused before
    // anything is hashed or sent.
    if (name.empty() || !base::is_valid_utf8(name)) return base::fail("invalid filename");
    file.name = name;
    return file;
}

// The handle closes itself when it goes out of scope, on the error paths too. unique_ptr doesn't
// call its deleter for null, so a failed open never reaches fclose.
base::Result<File> open(const BuildFile& file) {
    File handle(std::fopen(file.path.c_str(), "rb"), &std::fclose);
    if (!handle) return base::fail(system_error(file.typed, errno));
    return handle;
}

base::Result<std::string> sha256_of(const BuildFile& file) {
    const File handle = TRY(open(file));
    base::Sha256 digest;
    std::vector<char> block(kHashBlockBytes);
    // A file of 150000 bytes gives blocks of 65536, 65536 and 18928 bytes, then 0, which ends the
    // loop. Only the bytes read are hashed, not the rest of the block.
    while (const std::size_t got = std::fread(block.data(), 1, block.size(), handle.get()))
        digest.update(std::string_view(block.data(), got));
    // fread returns 0 at the end of the file and on an error alike; without this test a failed
    // read would yield the digest of a partial file.
    if (std::ferror(handle.get())) return base::fail(system_error(file.typed, errno));
    return digest.finish_hex();
}

// Opens the file afresh, so the body starts at its first byte. The handle has to stay open until
// perform returns, because the body source keeps only the raw pointer.
base::Status upload(const BuildFile& file, const std::string& upload_url) {
    const File handle = TRY(open(file));
    http::Request request;
    request.method = "PUT";
    request.url = upload_url;
    request.headers = {"Content-Type: application/octet-stream", fmt::format("Content-Length: {}", file.size)};
    request.body_source = file_body(handle.get());
    request.body_source_bytes = file.size;
    request.total_limit = kUploadLimit;
    // The cap depends on the status: nothing of a successful answer's body is wanted, while an
    // error's text goes into the message below.
    request.body_cap = [](long status) { return status >= 400 ? kUploadErrorBytes : 0; };
    const auto response = http::perform(request);
    // No response at all is told apart from an answer with an error status, which also has a body
    // to quote.
    if (!response) return base::fail(fmt::format("R2 upload failed: {}", response.error().reason));
    if (response->status >= 400)
        return base::fail(
            fmt::format("R2 upload failed (HTTP {}): {}", response->status, sys::log_name(response->body)));
    return {};
}

void print_links(const api::CloudClient& client, const protocol::ClientRelease& release) {
    fmt::print("Download: {}/download/{}\n", client.server, sys::log_name(release.platform));
    fmt::print("Direct:   {}\n", sys::log_name(release.url));
}

base::Status publish_link(const api::CloudClient& client, const PublishClientCommand& command) {
    // Nothing is uploaded, so size, hash and object key stay blank and the file name is made up:
    // platform "linux" and version "1.2.0" give "morvic-linux-1.2.0". The caller must have checked
    // that the url is set.
    const protocol::ClientReleaseRequest body{command.version, fmt::format("morvic-{}-{}", command.platform, command.version),
                                              0, "", command.notes, "", *command.url};
    const protocol::ClientRelease release = TRY(endpoints::post_client_release(client, command.platform, body));
    fmt::print("Published client {} {}\n", sys::log_name(release.platform), sys::log_name(release.version));
    print_links(client, release);
    return {};
}

base::Status publish_file(const api::CloudClient& client, const PublishClientCommand& command, const std::string& typed) {
    const BuildFile file = TRY(look_at(typed));
    // The hash comes before the grant because the grant request already states it, along with the
    // size.
    const std::string sha256 = TRY(sha256_of(file));
    const protocol::ClientUploadRequest grant_body{command.version, file.name, file.size, sha256, command.notes};
    const protocol::ClientUploadGrant grant = TRY(endpoints::post_client_upload(client, command.platform, grant_body));
    fmt::print("Uploading {} ({} bytes) directly to R2...\n", file.name, file.size);
    // The upload may take minutes; the line should be on the console meanwhile.
    std::fflush(stdout);
    TRY_VOID(upload(file, grant.upload_url));
    const protocol::ClientReleaseRequest body{command.version, file.name,        file.size,       sha256,
                                              command.notes,   grant.object_key, grant.public_url};
    const protocol::ClientRelease release = TRY(endpoints::post_client_release(client, command.platform, body));
    fmt::print("Published client {} {} ({}, {} bytes)\n", sys::log_name(release.platform), sys::log_name(release.version),
               sys::log_name(release.filename), release.size);
    print_links(client, release);
    return {};
}

}  // namespace

// The file is borrowed: the caller keeps it open for as long as the returned function may be
// called, and each call continues where the last one stopped.
http::BodySource file_body(std::FILE* file) {
    return [file](char* into, std::size_t room) -> std::optional<std::size_t> {
        const std::size_t got = std::fread(into, 1, room, file);
        // Nothing read because of an error gives no value, which keeps it apart from the 0 of a
        // normal end. Bytes that arrived before an error are still handed over.
        if (got == 0 && std::ferror(file)) return std::nullopt;
        return got;
    };
}

base::Status run_publish_client(const api::CloudClient& client, const PublishClientCommand& command) {
    // The link wins when both a url and a file are given; the file is then not looked at.
    if (command.url) return publish_link(client, command);
    if (!command.file) return base::fail("missing <file> argument (or pass --url for an external link)");
    return publish_file(client, command, *command.file);
}

}  // namespace cloud::cli
