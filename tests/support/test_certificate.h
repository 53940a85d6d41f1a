/*
 * Makes a P-256 key and a certificate signed with that same key, both kept in memory, and hands
 * them out as PEM text or as a ready httplib server. The constructor signs last, because the
 * signature covers the fields and extensions set before it.
 */
#pragma once
// A self-signed certificate made by the test with OpenSSL, for an HTTPS LoopbackServer: its
// own authority, so a client trusts it exactly when handed its PEM text.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include <httplib.h>

class TestCertificate {
public:
    // `subject_alt_name` in OpenSSL's form: "IP:127.0.0.1", "DNS:other.test".
    explicit TestCertificate(const std::string& subject_alt_name) : key_(EVP_EC_gen("P-256"), &EVP_PKEY_free), cert_(X509_new(), &X509_free) {
        X509* cert = cert_.get();
        // The stored number is one less than the version: 2 means X.509 v3, which extensions
        // require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from 60 seconds ago until an hour from now, so a slightly slow clock still accepts
        // it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key_.get());
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Morvic test"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, as a self-signed certificate needs.
        X509_set_issuer_name(cert, name);
        add_extension(NID_basic_constraints, "critical,CA:TRUE");
        add_extension(NID_subject_alt_name, subject_alt_name);
        X509_sign(cert, key_.get(), EVP_sha256());
    }

    std::string pem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_X509(bio.get(), cert_.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        // `data` points into the BIO's own memory, so the text is copied out before the BIO is
        // freed.
        return std::string(data, size_t(size));
    }

    std::string key_pem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        // With no cipher given, the key is written unencrypted and loads without a password.
        PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, size_t(size));
    }

    // The server keeps its own references to the certificate and key.
    std::unique_ptr<httplib::SSLServer> server() const {
        return std::make_unique<httplib::SSLServer>(cert_.get(), key_.get());
    }

private:
    void add_extension(int nid, const std::string& value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert_.get(), cert_.get(), nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        // The certificate takes a copy, so the extension made here still has to be freed.
        X509_add_ext(cert_.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
    std::unique_ptr<X509, decltype(&X509_free)> cert_;
};
