#pragma once
// The script object a built-in mod gets back when it proposes an edit. The script, the queued
// proposal and the editor's list of decisions share the one object, so the status the editor
// writes is what the script reads.
#include <memory>
#include <string>

#include "base/result.h"
#include "rune/native.h"
#include "rune/value.h"

namespace editor {

struct Change {
    std::string status;  // "waiting", "unchanged", "replaced", "accepted" or "rejected"
    std::string path;    // as the script wrote it
    rune::Value when_decided;  // called once, without arguments, after the decision
};

// A new Change with `when_decided` the unit value.
base::Result<rune::Shared<Change>> change_object(const std::shared_ptr<const rune::NativeType>& type,
                                                 std::string path, std::string status);

}  // namespace editor
