#pragma once
// The dialog that asks a signed-in user to agree to the server's current Terms and Community
// Guidelines, which uploading, submitting and claiming namespaces need. It has no state of its
// own: it shows whenever the cloud state's terms say a version waits for agreement.
#include <string_view>

#include "cloud/cloud_state.h"

namespace cloud::dialogs {

inline constexpr std::string_view kTermsDialogId = "terms_update";

enum class TermsAnswer { None, Agree, NotNow };

// Once per frame: draws the dialog while it is due and acts on the answer.
void terms_update(CloudState& cloud);
void terms_body(std::string_view link_base, bool busy, TermsAnswer& answer);
// "Read the Terms · Read the Community Guidelines", opened in the system browser.
void terms_links(std::string_view link_base);
// Both disabled while `busy`.
void terms_buttons(bool busy, TermsAnswer& answer);

}  // namespace cloud::dialogs
