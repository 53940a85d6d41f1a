/*
 * Lists and claims namespaces, and lists, creates and revokes their publish tokens. A claim
 * returns the whole list of names, so the caller need not read it again. Creating a token returns
 * a different type from listing them, and the creation result is handed straight to the caller
 * with no copy kept here. Revoking takes a token id, not the token's text.
 */
#include "cloud/endpoints/namespaces.h"

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::path_with;
using endpoints::status_of;

base::Result<std::vector<std::string>> get_namespaces(const api::CloudClient& client) {
    return api::api_get<std::vector<std::string>>(client, "/namespaces");
}

base::Result<std::vector<std::string>> post_namespaces(const api::CloudClient& client, const protocol::NameRequest& body) {
    return api::api_request<std::vector<std::string>>(client, "POST", "/namespaces", &body);
}

base::Result<std::vector<protocol::NamespaceTokenInfo>> get_namespace_tokens(const api::CloudClient& client) {
    return api::api_get<std::vector<protocol::NamespaceTokenInfo>>(client, "/namespaces/tokens");
}

base::Result<protocol::CreatedNamespaceToken> post_namespace_token(const api::CloudClient& client,
                                                                   const protocol::NamespaceTokenRequest& body) {
    return api::api_post<protocol::CreatedNamespaceToken>(client, "/namespaces/tokens", body);
}

base::Status post_namespace_token_revoke(const api::CloudClient& client, std::string_view token_id) {
    // The body is an empty object rather than null, and AnyValue accepts whatever JSON comes back;
    // status_of then reduces it to success or failure.
    return status_of(api::api_post<protocol::AnyValue>(client, path_with("/namespaces/tokens/{}/revoke", token_id),
                                                       protocol::EmptyObject{}));
}

}  // namespace cloud::endpoints
