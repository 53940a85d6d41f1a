#pragma once
// Where a publisher, or one of its namespaces, can be reached about what it submitted.
// GET /contacts/publisher answers an std::optional<ContactInfo> (null: none yet) and
// GET /contacts/namespace a std::map<std::string, ContactInfo> keyed by namespace.
#include <optional>
#include <string>

#include "protocol/json.h"

namespace protocol {

struct ContactInfo {
    std::string name;
    std::string email;
    bool operator==(const ContactInfo&) const = default;
};

struct NamespaceContactRequest {
    std::string namespace_;                 // without "@"
    std::optional<std::string> account_id;  // set to reuse the publisher contact
    std::string name;
    std::string email;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<ContactInfo> {
    static constexpr std::string_view name = "ContactInfo";
    static constexpr bool reject_unknown = true;
    static constexpr auto fields =
        std::make_tuple(required("name", &ContactInfo::name), required("email", &ContactInfo::email));
};

template <>
struct RecordTraits<NamespaceContactRequest> {
    using R = NamespaceContactRequest;
    static constexpr std::string_view name = "NamespaceContactRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("namespace", &R::namespace_), optional("account_id", &R::account_id, Omit::when_none),
                        required("name", &R::name), required("email", &R::email));
};

}  // namespace protocol::json
