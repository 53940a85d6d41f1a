#include "cloud/endpoints/namespaces.h"

#include "cloud/endpoints/call.h"

namespace cloud {

using endpoints::path_with;
using endpoints::status_of;

base::Result<std::vector<std::string>> get_namespaces(const CloudClient& client) {
    return api_get<std::vector<std::string>>(client, "/namespaces");
}

base::Result<std::vector<std::string>> post_namespaces(const CloudClient& client, const protocol::NameRequest& body) {
    return api_request<std::vector<std::string>>(client, "POST", "/namespaces", &body);
}

base::Result<std::vector<protocol::NamespaceTokenInfo>> get_namespace_tokens(const CloudClient& client) {
    return api_get<std::vector<protocol::NamespaceTokenInfo>>(client, "/namespaces/tokens");
}

base::Result<protocol::CreatedNamespaceToken> post_namespace_token(const CloudClient& client,
                                                                   const protocol::NamespaceTokenRequest& body) {
    return api_post<protocol::CreatedNamespaceToken>(client, "/namespaces/tokens", body);
}

base::Status post_namespace_token_revoke(const CloudClient& client, std::string_view token_id) {
    return status_of(api_post<protocol::AnyValue>(client, path_with("/namespaces/tokens/{}/revoke", token_id),
                                                  protocol::EmptyObject{}));
}

}  // namespace cloud
