// Words for a failed TLS connection: OpenSSL's codes as a player reads them (see tls_words.h).
#include "net/tls_words.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace net {

// Both mismatch codes name `host`; any code not listed falls to the default, so the words are
// never empty.
std::string certificateWords(long verifyResult, const std::string& host) {
    switch (verifyResult) {
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "the server's certificate is not for " + host;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "the server's certificate has expired";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "the server's certificate is not valid yet";
        case X509_V_ERR_CERT_REVOKED:
            return "the server's certificate has been revoked";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return "the server's certificate is self-signed and not trusted here";
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return "the server's certificate is not signed by an authority trusted here";
        default:
            return "the server's certificate was not accepted";
    }
}

std::string handshakeWords(unsigned long sslError, bool heard) {
    // `heard` picks between a connection cut during the handshake and one that ended before any
    // TLS answer.
    const std::string hungUp = heard ? "the server closed the connection midway"
                                     : "the server closed the connection without answering as a TLS server";
    if (sslError == 0) return hungUp;
    // Codes from other libraries get no words, leaving the caller with OpenSSL's own text.
    if (ERR_GET_LIB(sslError) != ERR_LIB_SSL) return std::string();
    const int reason = ERR_GET_REASON(sslError);
    switch (reason) {
        // Reported the same as a code of 0: the connection simply ended.
        case SSL_R_UNEXPECTED_EOF_WHILE_READING:
            return hungUp;
        // Bytes that are no TLS record: most often an HTTP answer from a plain ws:// server.
        case SSL_R_WRONG_VERSION_NUMBER:
        case SSL_R_PACKET_LENGTH_TOO_LONG:
        case SSL_R_UNKNOWN_PROTOCOL:
        case SSL_R_RECORD_LENGTH_MISMATCH:
        case SSL_R_BAD_RECORD_TYPE:
            return "the server did not answer as a TLS server";
        case SSL_R_UNSUPPORTED_PROTOCOL:
        case SSL_R_NO_PROTOCOLS_AVAILABLE:
        // The protocol-version alert is caught here, before the alert range below, so it gets the
        // version words rather than a refusal.
        case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
            return "the server offers no TLS version this program accepts (1.2 or later)";
        default:
            break;
    }
    // The server sent an alert: it turned us down.
    if (reason >= SSL_AD_REASON_OFFSET && reason < SSL_AD_REASON_OFFSET + 256) return "the server refused the TLS handshake";
    // Any other SSL reason falls back to OpenSSL's own text.
    return std::string();
}

}  // namespace net
