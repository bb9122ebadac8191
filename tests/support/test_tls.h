#pragma once
// A throwaway CA and a server certificate for 127.0.0.1 / localhost, made
// with OpenSSL, for the TLS stand-ins of the tests.

#include <QString>

struct TestTlsFiles {
    QString ca_cert;     // PEM of the CA
    QString server_cert; // PEM of the server certificate (signed by the CA)
    QString server_key;  // PEM of its private key
};

// Writes the three files into `dir` (created when missing). `san` names the
// server (OpenSSL subjectAltName syntax).
TestTlsFiles make_test_tls(const QString& dir, const QString& san = QStringLiteral("IP:127.0.0.1,DNS:localhost"));
