/*
 * Builds a two-level chain in memory, a self-signed CA and a server certificate signed with the
 * CA's key, and writes it out as PEM. Each certificate goes through the same order: new_cert(),
 * issuer name, extensions, signature. The CA is finished first because the server certificate
 * takes its issuer name and key identifier from it.
 */
#include "tests/support/test_tls.h"

#include <QDir>
#include <QFile>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace {

// The context lets a value refer to the certificates: "hash" is computed from cert's public key,
// "keyid" is copied from issuer's subject key identifier.
void add_ext(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

X509* new_cert(EVP_PKEY* key, const char* cn, long serial)
{
    X509* x = X509_new();
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from a minute ago, so a slightly earlier clock reading still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    return x;
}

template <typename F>
void write_pem(const QString& path, F&& write)
{
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QFile f(path);
    // data points into the BIO's own buffer, so it is written before BIO_free.
    if (f.open(QIODevice::WriteOnly))
        f.write(data, n);
    BIO_free(bio);
}

} // namespace

TestTlsFiles make_test_tls(const QString& dir, const QString& san)
{
    QDir().mkpath(dir);
    TestTlsFiles files{dir + QStringLiteral("/ca.pem"), dir + QStringLiteral("/server.pem"),
                       dir + QStringLiteral("/server.key")};

    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    X509* ca = new_cert(ca_key, "Qelvo Test CA", 1);
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    add_ext(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(ca, ca, NID_subject_key_identifier, "hash");
    // Signed last, since the signature covers the names and extensions set above.
    X509_sign(ca, ca_key, EVP_sha256());

    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = new_cert(key, "127.0.0.1", 2);
    X509_set_issuer_name(cert, X509_get_subject_name(ca));
    add_ext(cert, ca, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, ca, NID_subject_alt_name, san.toLatin1().constData());
    add_ext(cert, ca, NID_ext_key_usage, "serverAuth");
    add_ext(cert, ca, NID_authority_key_identifier, "keyid");
    // Signed with ca_key, not the server's own key: that links it to the CA.
    X509_sign(cert, ca_key, EVP_sha256());

    write_pem(files.ca_cert, [&](BIO* b) { PEM_write_bio_X509(b, ca); });
    write_pem(files.server_cert, [&](BIO* b) { PEM_write_bio_X509(b, cert); });
    write_pem(files.server_key, [&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });

    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(ca_key);
    return files;
}
