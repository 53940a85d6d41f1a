/*
 * Sends the contact requests and decodes their answers, keeping nothing between calls. Each
 * function fixes one path and names the type the answer is read as; bodies are passed to
 * api_request by address, and the reads pass none.
 */
#include "cloud/endpoints/contacts.h"

namespace cloud::endpoints {

// The optional in the answer type lets a null answer count as success, so a missing contact stays
// distinct from a failed request.
base::Result<std::optional<protocol::ContactInfo>> get_publisher_contact(const api::CloudClient& client) {
    return api::api_request<std::optional<protocol::ContactInfo>>(client, "GET", "/contacts/publisher");
}

base::Result<NamespaceContacts> get_namespace_contact(const api::CloudClient& client) {
    return api::api_request<NamespaceContacts>(client, "GET", "/contacts/namespace");
}

base::Result<protocol::ContactInfo> post_publisher_contact(const api::CloudClient& client,
                                                           const protocol::ContactInfo& body) {
    return api::api_request<protocol::ContactInfo>(client, "POST", "/contacts/publisher", &body);
}

base::Result<protocol::ContactInfo> post_namespace_contact(const api::CloudClient& client,
                                                           const protocol::NamespaceContactRequest& body) {
    return api::api_request<protocol::ContactInfo>(client, "POST", "/contacts/namespace", &body);
}

}  // namespace cloud::endpoints
