#pragma once
// The signed-in account's namespaces and their publish tokens. A new token's text is a
// credential: shown once by the caller, never logged or kept.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/namespace_token.h"
#include "protocol/requests.h"

namespace cloud::endpoints {

// GET "/namespaces": names without "@".
base::Result<std::vector<std::string>> get_namespaces(const api::CloudClient& client);
// POST "/namespaces": claims one; answers the account's new list.
base::Result<std::vector<std::string>> post_namespaces(const api::CloudClient& client, const protocol::NameRequest& body);
// GET "/namespaces/tokens".
base::Result<std::vector<protocol::NamespaceTokenInfo>> get_namespace_tokens(const api::CloudClient& client);
// POST "/namespaces/tokens".
base::Result<protocol::CreatedNamespaceToken> post_namespace_token(const api::CloudClient& client,
                                                                   const protocol::NamespaceTokenRequest& body);
// POST "/namespaces/tokens/{token}/revoke" with the body {}, the token id as the user typed
// it; any JSON answer (204 among them) is success.
base::Status post_namespace_token_revoke(const api::CloudClient& client, std::string_view token_id);

}  // namespace cloud::endpoints
