#pragma once
// Signing in and the standing of the signed-in account: the session a sign-in answers, the
// terms and account status, and the sign-in, registration and terms bodies. Passwords and
// tokens live only in these values and the bodies sent; nothing here logs or stores them.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/account.h"
#include "protocol/json.h"
#include "protocol/release.h"

namespace protocol {

struct Session {
    std::string token;  // the bearer credential
    Account account;
    int64_t expires_at = 0;
    bool operator==(const Session&) const = default;
};

struct TermsStatus {
    std::string current;
    std::optional<std::string> accepted;

    // The user is asked to accept whenever the accepted version is not the current one.
    bool needs_acceptance() const { return accepted != current; }
    bool operator==(const TermsStatus&) const = default;
};

struct AccountStatus {
    bool limited = false;
    std::optional<std::string> guardian;  // user name
    bool online = false;
    bool can_release = false;
    TermsStatus terms;
    bool moderator = false;
    RecommendFilters recommend_filters;  // all three switches on unless the server says otherwise
    bool operator==(const AccountStatus&) const = default;
};

struct LoginRequest {
    std::string username;
    std::string password;
};

struct RegisterRequest {
    std::string username;
    std::string password;
    int32_t birth_year = 0;
    uint32_t birth_month = 0;  // 1 to 12
    std::string terms;
};

// The terms version the registration form asks the user to agree to.
inline constexpr std::string_view registration_terms_version = "2026-11-24";

struct AcceptTermsRequest {
    std::string version;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<Session> {
    using R = Session;
    static constexpr std::string_view name = "Session";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("token", &R::token), required("account", &R::account),
                                                   required("expires_at", &R::expires_at));
};

template <>
struct RecordTraits<TermsStatus> {
    using R = TermsStatus;
    static constexpr std::string_view name = "TermsStatus";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("current", &R::current), optional("accepted", &R::accepted));
};

template <>
struct RecordTraits<AccountStatus> {
    using R = AccountStatus;
    static constexpr std::string_view name = "AccountStatus";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("limited", &R::limited), optional("guardian", &R::guardian), required("online", &R::online),
        required("can_release", &R::can_release), required("terms", &R::terms), defaulted("moderator", &R::moderator),
        defaulted("recommend_filters", &R::recommend_filters));
};

template <>
struct RecordTraits<LoginRequest> {
    using R = LoginRequest;
    static constexpr std::string_view name = "LoginRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("username", &R::username), required("password", &R::password));
};

template <>
struct RecordTraits<RegisterRequest> {
    using R = RegisterRequest;
    static constexpr std::string_view name = "RegisterRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("username", &R::username), required("password", &R::password),
                                                   required("birth_year", &R::birth_year),
                                                   required("birth_month", &R::birth_month), required("terms", &R::terms));
};

template <>
struct RecordTraits<AcceptTermsRequest> {
    static constexpr std::string_view name = "AcceptTermsRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("version", &AcceptTermsRequest::version));
};

}  // namespace protocol::json
