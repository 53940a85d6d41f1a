#pragma once
// The people with access to a project: one row per entry with its "Remove", then the row that
// gives another account access. Both buttons stay enabled; the job rule drops or queues them.
#include <string>

#include "protocol/project.h"

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

void project_collaborators(const protocol::AccessEntry& entry, const std::string& project_id, CloudState& cloud);
void add_collaborator_form(const std::string& project_id, CloudState& cloud);

}  // namespace cloud::ui
