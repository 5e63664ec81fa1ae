/*
 * Makes a throwaway certificate authority and the server certificates it signs, in memory through
 * OpenSSL, and writes them out as PEM files. A TestCa keeps its key and self-signed certificate
 * for its lifetime, and Issue signs with that key, so a certificate chains to the very object that
 * issued it. In both paths the names, public key and extensions go in before X509_sign, because
 * the signature covers them.
 */
#include "support/test_certs.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace test {

namespace {

// Takes the oldest entry off OpenSSL's error queue, so an earlier error left there would be the
// one reported.
[[noreturn]] void Fail(const std::string& what) {
    char buf[256] = {};
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error("test certificate: " + what + ": " + buf);
}

EVP_PKEY* NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) Fail("key generation");
    return key;
}

// The value uses OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. The context lets "hash" read the subject's public key and "keyid" read the issuer's
// identifier, so both must already be in place.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) Fail("extension " + value);
    // Stores a copy at the end of the list (-1), so the local extension is still freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for key with the given subject; issuer is null for a self-signed one.
X509* NewCert(EVP_PKEY* key, const std::string& commonName, X509* issuer) {
    X509* cert = X509_new();
    if (!cert) Fail("X509_new");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    BIGNUM* serial = BN_new();
    // 63 bits fit in eight bytes with the sign bit clear.
    BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 24 * 3600);
    // Points into the certificate, so the entries below edit it in place and it is not freed
    // separately.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Kordavea tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Copies the name, so a self-signed certificate needs its subject filled in first.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert, key);
    return cert;
}

std::string CertToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO and has no terminator: copy it by length before the BIO is
    // freed.
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string KeyToPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

}  // namespace

// Owns both OpenSSL handles. The free functions accept null, so a TestCa whose constructor throws
// midway still releases what it had made.
struct TestCa::Impl {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string pem;
    ~Impl() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TestCa::TestCa(const std::string& commonName) : impl_(std::make_unique<Impl>()) {
    impl_->key = NewKey();
    impl_->cert = NewCert(impl_->key, commonName, nullptr);
    X509* c = impl_->cert;
    AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Issue's "keyid:always" takes its value from this identifier and fails without it.
    AddExtension(c, c, NID_subject_key_identifier, "hash");
    if (!X509_sign(c, impl_->key, EVP_sha256())) Fail("signing the CA");
    impl_->pem = CertToPem(c);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TestCa::~TestCa() = default;

const std::string& TestCa::certPem() const {
    return impl_->pem;
}

CertKey TestCa::Issue(const CertNames& names) const {
    EVP_PKEY* key = NewKey();
    X509* cert = NewCert(key, names.commonName, impl_->cert);
    AddExtension(cert, impl_->cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, impl_->cert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert, impl_->cert, NID_ext_key_usage, "serverAuth");
    AddExtension(cert, impl_->cert, NID_subject_key_identifier, "hash");
    AddExtension(cert, impl_->cert, NID_authority_key_identifier, "keyid:always");
    std::string san;
    for (auto& d : names.dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
    for (auto& ip : names.ips) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    if (!san.empty()) AddExtension(cert, impl_->cert, NID_subject_alt_name, san);
    if (!X509_sign(cert, impl_->key, EVP_sha256())) Fail("signing the server certificate");
    CertKey out{CertToPem(cert), KeyToPem(key)};
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The CA's private key is never written and goes with the local TestCa, so nothing more can be
// issued under this ca.pem. The folder must already exist.
ServerFiles WriteServerIdentity(const std::string& dir, const CertNames& names) {
    TestCa ca;
    const CertKey leaf = ca.Issue(names);
    ServerFiles f{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    WriteTextFile(f.caFile, ca.certPem());
    WriteTextFile(f.certFile, leaf.certPem);
    WriteTextFile(f.keyFile, leaf.keyPem);
    return f;
}

}  // namespace test
