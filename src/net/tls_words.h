// Why a TLS connection failed, in words a player can act on. OpenSSL's own texts stay
// beside these (with their codes) for whoever searches for them.
#pragma once
#include <string>

namespace net {

// The words for a certificate the check of the server turned down (an X509_V_ERR_* result),
// `host` being the name or address connected to. Never empty.
std::string certificateWords(long verifyResult, const std::string& host);

// The words for a failed handshake from OpenSSL's packed error code (0 when OpenSSL queued
// none, which is how it reports a connection that simply ended); `heard` when the server
// sent anything at all. Empty when the code's own text says it as well as we could.
std::string handshakeWords(unsigned long sslError, bool heard);

}  // namespace net
