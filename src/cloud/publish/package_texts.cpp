/*
 * Decodes inline files from Base64 into a map of readable texts keyed by path; the package form
 * only hands its file list to the span form.
 */
#include "cloud/publish/package_texts.h"

#include "base/base64.h"
#include "base/text.h"

namespace cloud::publish {

std::map<std::string, std::string> local_file_texts(std::span<const protocol::PackageFile> files) {
    std::map<std::string, std::string> texts;
    for (const protocol::PackageFile& file : files) {
        auto bytes = base::base64_decode(file.data);
        // The decode result is tested first, as a failed one holds no bytes.
        if (bytes && base::is_valid_utf8(*bytes)) texts.insert_or_assign(file.path, std::move(*bytes));
    }
    return texts;
}

std::map<std::string, std::string> package_file_texts(const protocol::DraftPackage& package) {
    return local_file_texts(package.files);
}

}  // namespace cloud::publish
