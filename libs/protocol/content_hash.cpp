/*
 * Builds the content hash of a package: SHA-256 over a tag, a zero byte and a canonical JSON text,
 * returned as hex. Permissions, files and assets are sorted before they are written, so the order
 * in which a package happens to hold them does not move the hash. verify_locked_package recomputes
 * this value to compare a download with its lock entry.
 */
#include <algorithm>
#include <functional>

#include "base/sha256.h"
#include "protocol/json_writer.h"
#include "protocol/package.h"

namespace protocol {
namespace {

constexpr std::string_view hash_tag = "morvic-package-v2";

template <typename T>
std::vector<const T*> sorted_by_path(const std::vector<T>& items) {
    std::vector<const T*> out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(&item);
    // Items with the same path keep their given order, so swapping two such items with different
    // data does change the hash.
    std::stable_sort(out.begin(), out.end(), [](const T* a, const T* b) { return a->path < b->path; });
    return out;
}

}  // namespace

// The canonical text is written by hand rather than from the record declaration: it has its
// own member set and order, and the hash must not move when the record gains a field.
base::Result<std::string> DraftPackage::content_hash() const {
    std::string text;
    text.reserve(128);
    json::Writer w(text);
    w.begin_object();
    // Without a namespace the key is left out altogether, not written as null.
    if (namespace_) {
        w.key("namespace");
        w.string(*namespace_);
    }
    w.key("name");
    w.string(name);
    w.key("version");
    w.string(version);
    w.key("entry");
    w.string(entry);

    // Sorted on a copy, since the method is const. unique drops only neighbouring repeats, so the
    // sort has to come first: host, read, host becomes read, host.
    std::vector<Scope> scopes = permissions;
    sort_scopes(scopes);
    scopes.erase(std::unique(scopes.begin(), scopes.end()), scopes.end());
    w.key("permissions");
    json::Codec<std::vector<Scope>>::write(w, scopes);

    w.key("files");
    w.begin_array();
    for (const PackageFile* file : sorted_by_path(files)) {
        w.element();
        w.begin_object();
        w.key("path");
        w.string(file->path);
        w.key("data");
        w.string(file->data);
        w.end_object();
    }
    w.end_array();

    w.key("assets");
    w.begin_array();
    for (const PackageAsset* asset : sorted_by_path(assets)) {
        w.element();
        w.begin_object();
        w.key("path");
        w.string(asset->path);
        w.key("sha256");
        w.string(asset->sha256);
        w.key("size");
        w.integer(asset->size);
        w.end_object();
    }
    w.end_array();
    w.end_object();

    base::Sha256 hash;
    hash.update(hash_tag);
    // The length is given because a view made from the bare literal would stop at the zero byte
    // and be empty.
    hash.update(std::string_view("\0", 1));
    hash.update(text);
    return hash.finish_hex();
}

}  // namespace protocol
