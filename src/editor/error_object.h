#pragma once
// A logged problem as scripts see it: #{ source, file, line, message }, the file and line read
// from the location line of a rendered compiler diagnostic when the message has one.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "rune/value.h"

namespace editor {

base::Result<rune::Value> error_object(const std::filesystem::path& mods, std::string_view source,
                                       std::string_view message);

}  // namespace editor
