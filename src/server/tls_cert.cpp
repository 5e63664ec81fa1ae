/*
 * Keeps a local certificate authority and a localhost server certificate on disk, reusing them
 * while they hold up and remaking them otherwise. EnsureCertificates settles the CA first, because
 * the server certificate is then checked against it and, if need be, signed by its key. The
 * helpers read PEM files into owning pointers, build certificates and turn them back into PEM
 * text. OpenSSL failures that matter are thrown through Fail and come out of EnsureCertificates as
 * false with a message.
 */
#include "server/tls_cert.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "server/data_dir.h"

namespace server {

namespace {

// One deleter serves all three OpenSSL types by overload, so the objects are released when Fail
// throws halfway through.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

constexpr long kDay = 24 * 3600;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// An unreadable file and an empty one both give an empty string, which ReadCert and ReadKey take
// as a missing item.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Cert ReadCert(const std::string& path) {
    const std::string pem = ReadAll(path);
    if (pem.empty()) return nullptr;
    // The BIO reads straight from the string's memory without copying, so the string must outlive
    // it; being declared first, it is destroyed last.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Key ReadKey(const std::string& path) {
    const std::string pem = ReadAll(path);
    if (pem.empty()) return nullptr;
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

std::string Pem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(bio.get(), cert)) Fail("writing a certificate");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the BIO and goes with it, hence the copy into a string.
    return std::string(data, static_cast<size_t>(n));
}

std::string Pem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // With no cipher given the PEM is unencrypted, so ReadKey can load it without a passphrase.
    if (!PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
        Fail("writing a key");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

// Call it after NewCert, which sets the public key that the "hash" identifier is computed from,
// and before X509_sign, whose signature covers the extensions. For the CA, issuer and cert are the
// same object.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) Fail("making a certificate extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores its own copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate, to be given its extensions and then signed. A null issuer makes
// it self-issued.
Cert NewCert(EVP_PKEY* key, const char* commonName, long days, X509* issuer) {
    Cert cert(X509_new());
    if (!cert) Fail("X509_new");
    // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) Fail("random serial");
    serial[0] &= 0x7F;  // a positive serial
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour ago, so a client whose clock runs slightly behind still accepts a fresh
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("kordavea-server"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // The name belongs to the certificate and must be complete by now, as a self-issued
    // certificate copies it as its issuer.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

// Still usable for at least 30 days, issued by the CA, and matching its key.
bool ServerCertGood(X509* cert, EVP_PKEY* key, X509* ca, EVP_PKEY* caKey) {
    if (!cert || !key || !ca || !caKey) return false;
    if (X509_check_private_key(cert, key) != 1) return false;
    if (X509_verify(cert, caKey) != 1) return false;
    time_t soon = std::time(nullptr) + 30 * kDay;
    // The comparison gives 0 for an unreadable date, so that fails here just like an early expiry.
    return X509_cmp_time(X509_get0_notAfter(cert), &soon) > 0;
}

}  // namespace

bool EnsureCertificates(const std::string& dataDir, CertFiles& files, std::string& error) {
    namespace fs = std::filesystem;
    files.caFile = (fs::path(dataDir) / "ca.pem").string();
    files.caKeyFile = (fs::path(dataDir) / "ca.key").string();
    files.certFile = (fs::path(dataDir) / "server.pem").string();
    files.keyFile = (fs::path(dataDir) / "server.key").string();
    // Cleared on each call, so a reused CertFiles reports only what this call made.
    files.madeCa = files.madeCert = false;
    try {
        Cert ca = ReadCert(files.caFile);
        Key caKey = ReadKey(files.caKeyFile);
        time_t now = std::time(nullptr);
        // Any one failure replaces both key and certificate, since a pair that doesn't match can't
        // sign anything a client would verify.
        if (!ca || !caKey || X509_check_private_key(ca.get(), caKey.get()) != 1 ||
            X509_cmp_time(X509_get0_notAfter(ca.get()), &now) <= 0) {
            caKey.reset(EVP_EC_gen("P-256"));
            if (!caKey) Fail("making the CA key");
            ca = NewCert(caKey.get(), "Kordavea local server CA", 3650, nullptr);
            // A path length of 0 lets this CA sign end certificates but no further CAs.
            AddExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
            AddExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
            AddExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
            if (!X509_sign(ca.get(), caKey.get(), EVP_sha256())) Fail("signing the CA");
            // The key first: a CA file without its key would be made again next time anyway.
            if (!WritePrivateFile(files.caKeyFile, Pem(caKey.get()), error)) return false;
            if (!WritePrivateFile(files.caFile, Pem(ca.get()), error)) return false;
            files.madeCa = true;
        }
        NarrowFile(files.caKeyFile);

        Cert cert = ReadCert(files.certFile);
        Key key = ReadKey(files.keyFile);
        // After a new CA was made, the old server certificate fails the signature check here and
        // is reissued in the same call.
        if (!ServerCertGood(cert.get(), key.get(), ca.get(), caKey.get())) {
            key.reset(EVP_EC_gen("P-256"));
            if (!key) Fail("making the server key");
            cert = NewCert(key.get(), "localhost", 825, ca.get());
            AddExt(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
            AddExt(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
            AddExt(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
            // Clients match the host they dialled against these names, so an address left out here
            // would be refused.
            AddExt(cert.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
            AddExt(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
            if (!X509_sign(cert.get(), caKey.get(), EVP_sha256())) Fail("signing the server certificate");
            // Should the second write fail, the new key no longer matches the old certificate and
            // the next start issues a fresh pair.
            if (!WritePrivateFile(files.keyFile, Pem(key.get()), error)) return false;
            if (!WritePrivateFile(files.certFile, Pem(cert.get()), error)) return false;
            files.madeCert = true;
        }
        NarrowFile(files.keyFile);
        return true;
    } catch (const std::exception& e) {
        error = std::string("certificates: ") + e.what();
        return false;
    }
}

}  // namespace server
