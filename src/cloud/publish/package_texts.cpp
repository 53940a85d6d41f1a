#include "cloud/publish/package_texts.h"

#include "base/base64.h"
#include "base/text.h"

namespace cloud {

std::map<std::string, std::string> package_file_texts(const protocol::DraftPackage& package) {
    std::map<std::string, std::string> texts;
    for (const protocol::PackageFile& file : package.files) {
        auto bytes = base::base64_decode(file.data);
        if (bytes && base::is_valid_utf8(*bytes)) texts.insert_or_assign(file.path, std::move(*bytes));
    }
    return texts;
}

}  // namespace cloud
