// Requests over HTTPS to a loopback server whose certificate the test made: accepted when its
// authority is trusted and it names the host, refused otherwise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api_server.h"
#include "cloud/api/client.h"
#include "http/perform.h"
#include "protocol/account.h"
#include "test_certificate.h"

using testing::StartsWith;

namespace {

// The trusted authority is set through a free function and outlives the test object. TearDown runs
// after a failed assertion too, so one test's certificate does not stay trusted in the next.
class Https : public ::testing::Test {
protected:
    void TearDown() override { http::trust_only_ca_for_tests(""); }
};

// The user name read, or the sentence.
std::string outcome(const std::string& server) {
    const auto answer = cloud::api::api_get<protocol::Account>({server, "tok"}, "/auth/me");
    return answer ? answer->username : answer.error();
}

}  // namespace

TEST_F(Https, ATrustedCertificateOfTheHostIsAccepted) {
    const TestCertificate certificate("IP:127.0.0.1");
    ApiServer server(certificate.server());
    // One reply serves both calls below: the refused handshake never gets as far as taking it.
    server.reply({200, {}, R"({"id":"a1","username":"ada"})"});
    ASSERT_THAT(server.url(), StartsWith("https://"));

    // Only the start is compared, because the reason after the address is worded by the TLS
    // library.
    EXPECT_THAT(outcome(server.url()), StartsWith("Could not connect: " + server.url() + "/api/v1/auth/me: "))
        << "not trusted by the system";
    // The same server and address are used again, so the trusted authority is the only thing that
    // differs between the refusal and the success.
    http::trust_only_ca_for_tests(certificate.pem());
    EXPECT_EQ(outcome(server.url()), "ada");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u) << "the refused handshake sent no request";
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
}

TEST_F(Https, ACertificateForAnotherNameIsRefused) {
    // The authority is trusted further down, which leaves the name as the only ground for refusal:
    // the certificate names other.test, while the address holds the loopback host.
    const TestCertificate certificate("DNS:other.test");
    ApiServer server(certificate.server());
    // With an answer waiting, a connection accepted by mistake would give "ada" and not some other
    // error.
    server.reply({200, {}, R"({"id":"a1","username":"ada"})"});
    http::trust_only_ca_for_tests(certificate.pem());
    EXPECT_THAT(outcome(server.url()), StartsWith("Could not connect: " + server.url() + "/api/v1/auth/me: "));
    // The refusal comes before the request is written, so the token is not sent to a host with the
    // wrong name.
    EXPECT_TRUE(server.requests().empty());
}
