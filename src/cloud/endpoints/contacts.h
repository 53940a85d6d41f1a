#pragma once
// Where the server can reach the publisher about what it submitted, and the contact of
// each of its namespaces.
#include <map>
#include <optional>
#include <string>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/contacts.h"

namespace cloud::endpoints {

using NamespaceContacts = std::map<std::string, protocol::ContactInfo>;  // by namespace name

// GET "/contacts/publisher"; null (or 204) is no contact yet.
base::Result<std::optional<protocol::ContactInfo>> get_publisher_contact(const api::CloudClient& client);
// GET "/contacts/namespace"; a repeated namespace keeps its last contact.
base::Result<NamespaceContacts> get_namespace_contact(const api::CloudClient& client);
// POST "/contacts/publisher".
base::Result<protocol::ContactInfo> post_publisher_contact(const api::CloudClient& client,
                                                           const protocol::ContactInfo& body);
// POST "/contacts/namespace".
base::Result<protocol::ContactInfo> post_namespace_contact(const api::CloudClient& client,
                                                           const protocol::NamespaceContactRequest& body);

}  // namespace cloud::endpoints
