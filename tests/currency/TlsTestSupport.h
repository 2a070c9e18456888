/*
 * Builds a short-lived chain of two certificates and serves TLS with it. makeCredential without an
 * issuer gives the authority, and a second call with that authority as issuer gives the server
 * certificate. writePem saves a certificate as a file, so that a client can be told to trust the
 * authority. TlsServerContext takes the server credential, and its factory turns an accepted
 * socket into a TlsTransport. The context must outlive the factory, which keeps a pointer to it.
 */
#pragma once
// TLS for the test server: a certificate authority and a server certificate for 127.0.0.1, made
// with OpenSSL when the test runs (nothing is stored in the project), and a transport factory for
// kvtest::TinyHttpServer that serves TLS with them.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "TinyHttpServer.h"

namespace kvtest {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// A key and certificate: self-signed CA when issuer is null, else a server certificate for
// 127.0.0.1 signed by the issuer.
struct Credential {
    Key key;
    Cert cert;
};

// The context names both certificates because "hash" is worked out from the subject's public key
// and "keyid" from the issuer's key identifier. X509_add_ext stores a copy, so the extension made
// here is freed afterwards.
inline void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

inline Credential makeCredential(const char* commonName, const Credential* issuer) {
    Credential c;
    c.key.reset(EVP_EC_gen("P-256"));
    c.cert.reset(X509_new());
    if (!c.key || !c.cert) throw std::runtime_error("key generation");
    X509* x = c.cert.get();
    static long serial = 1000;
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
    // Valid from an hour ago until a day from now, so a small clock difference does no harm.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, c.key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuerCert = issuer ? issuer->cert.get() : x;
    X509_set_issuer_name(x, X509_get_subject_name(issuerCert));
    // Needs the public key set above. The authority gets this identifier too, as "keyid:always"
    // fails for a server certificate whose issuer has none.
    addExtension(x, issuerCert, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExtension(x, issuerCert, NID_authority_key_identifier, "keyid:always");
        addExtension(x, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, issuerCert, NID_key_usage, "critical,digitalSignature");
        addExtension(x, issuerCert, NID_ext_key_usage, "serverAuth");
        addExtension(x, issuerCert, NID_subject_alt_name, "IP:127.0.0.1");
    } else {
        addExtension(x, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last, because the signature covers every field and extension set before it.
    if (!X509_sign(x, issuer ? issuer->key.get() : c.key.get(), EVP_sha256()))
        throw std::runtime_error("certificate signing");
    return c;
}

inline void writePem(const std::filesystem::path& file, X509* cert) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    PEM_write_X509(f, cert);
    std::fclose(f);
}

// Owns the SSL object but not the socket: SSL_set_fd leaves closing the descriptor to others.
class TlsTransport : public HttpTransport {
public:
    explicit TlsTransport(SSL* ssl) : ssl_(ssl) {}
    ~TlsTransport() override {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    long read(char* buffer, std::size_t size) override { return SSL_read(ssl_, buffer, static_cast<int>(size)); }
    long write(const char* data, std::size_t size) override { return SSL_write(ssl_, data, static_cast<int>(size)); }

private:
    SSL* ssl_;
};

// A server context that presents `server` (its certificate and key).
class TlsServerContext {
public:
    explicit TlsServerContext(const Credential& server) : ctx_(SSL_CTX_new(TLS_server_method())) {
        // The context takes its own references, so the credential may go afterwards. With the
        // certificate set first, a key that does not belong to it is refused.
        if (!ctx_ || SSL_CTX_use_certificate(ctx_, server.cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(ctx_, server.key.get()) != 1)
            throw std::runtime_error("TLS server context");
    }
    ~TlsServerContext() { SSL_CTX_free(ctx_); }
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    // For TinyHttpServer: the handshake on each accepted socket; a failed one refuses it.
    HttpTransportFactory factory() {
        return [this](int fd) -> std::unique_ptr<HttpTransport> {
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1) {
                // OpenSSL's error queue is per thread; entries left by this handshake could
                // distort a later SSL_get_error on the same thread.
                ERR_clear_error();
                SSL_free(ssl);
                return nullptr;
            }
            return std::make_unique<TlsTransport>(ssl);
        };
    }

private:
    SSL_CTX* ctx_;
};

}  // namespace kvtest
