// The WebSocket transport against a scripted server on loopback: handshake answers,
// framing, closes and error texts.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "net/tls_probe.h"
#include "net/tls_words.h"
#include "net/transport.h"
#include "net/websocket_url.h"
#include "scripted_server.h"

namespace {

using namespace nettest;
using namespace std::string_literals;

// A failure before anything was sent names the step that failed, not "sending".
TEST(WebSocketTransport, RefusedPortFailsAtConnecting) {
    // Take a free port and close it again so nothing listens there.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    close(s);
    auto t = net::connectWebSocket("ws://127.0.0.1:" + std::to_string(port) + "/net/x");
    EXPECT_EQ(waitState(*t, 0), 2);
    EXPECT_EQ(t->error().rfind("unable to connect to 127.0.0.1: connecting failed (111: ", 0), 0u) << t->error();
}

TEST(WebSocketTransport, UnknownNameFailsLookingItUp) {
    auto t = net::connectWebSocket("ws://no-such-host.invalid/net/x");
    EXPECT_EQ(waitState(*t, 0), 2);
    EXPECT_EQ(t->error().rfind("unable to connect to no-such-host.invalid: looking up the name failed (", 0), 0u)
        << t->error();
}

// wss:// to a server that does not speak TLS: the reason in words, OpenSSL's code at the end.
// A server that hangs up is told in words alone, the same whether it closed or reset the
// connection: which of the two a socket reports is a matter of timing.
TEST(WebSocketTransport, TlsToAPlainServerSaysSoInWords) {
    struct Case {
        const char* what;
        std::string answer;  // sent on the first bytes of the TLS hello, then the server hangs up
        bool reset;          // hangs up with a reset rather than a close
        std::string words;
        bool code;  // OpenSSL's code follows the words
    };
    const std::string silent = "the server closed the connection without answering as a TLS server";
    const std::string midway = "the server closed the connection midway";
    const std::string halfRecord("\x16\x03\x03\x00\x40\x02\x00", 7);  // a handshake record cut short
    const Case cases[] = {
        {"an HTTP answer", "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n", false,
         "the server did not answer as a TLS server", true},
        {"no answer at all", "", false, silent, false},
        {"no answer, then a reset", "", true, silent, false},
        {"half a TLS answer", halfRecord, false, midway, false},
        {"half a TLS answer, then a reset", halfRecord, true, midway, false},
    };
    for (const Case& c : cases) {
        ScriptedServer server(
            [&](int fd, const std::string&) {
                char hello[64];
                if (recv(fd, hello, sizeof hello, 0) <= 0) return;
                sendAll(fd, c.answer);
                if (c.reset) {
                    resetOnClose(fd);
                } else {
                    shutdown(fd, SHUT_WR);
                }
            },
            false);
        auto t = net::connectWebSocket("wss://127.0.0.1:" + std::to_string(server.port) + "/net/x");
        EXPECT_EQ(waitState(*t, 0), 2) << c.what;
        const std::string text = "unable to connect to 127.0.0.1: the TLS handshake failed: " + c.words;
        if (!c.code) {
            EXPECT_EQ(t->error(), text) << c.what;
            continue;
        }
        EXPECT_EQ(t->error().rfind(text + " (", 0), 0u) << c.what << ": " << t->error();
        EXPECT_NE(t->error().find(": error:"), std::string::npos) << c.what << ": " << t->error();
        EXPECT_EQ(t->error().back(), ')') << c.what << ": " << t->error();
    }
}

// A TLS server of our own on a socket: a fresh key and a self-signed certificate, and the
// server's half of a handshake, which fails on a plain request.
struct TlsListener {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    TlsListener() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // For 127.0.0.1, so a client told to trust it (trust()) accepts it.
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(cert, key, EVP_sha256());
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        char path[] = "/tmp/tulmo-test-cert-XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) {
            certFile = path;
            FILE* f = fdopen(fd, "w");
            PEM_write_X509(f, cert);
            fclose(f);
        }
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    ~TlsListener() {
        SSL_CTX_free(ctx);
        if (!certFile.empty()) std::remove(certFile.c_str());
    }
    // Makes this certificate the only one the client trusts, through OpenSSL's own variables.
    void trust() const {
        setenv("SSL_CERT_FILE", certFile.c_str(), 1);
        setenv("SSL_CERT_DIR", "/nonexistent", 1);
    }
    std::string certFile;
    // Runs the handshake on `fd` and hangs up as a TLS server does (or with a reset); true when
    // it succeeded.
    bool accept(int fd, bool reset = false) const {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        const bool ok = SSL_accept(ssl) == 1;
        SSL_free(ssl);
        ERR_clear_error();
        if (reset) {
            resetOnClose(fd);
        } else {
            shutdown(fd, SHUT_RDWR);
        }
        return ok;
    }
};

// ws:// to a server that speaks only TLS: the words say it may, and what to try. A server that
// hangs up without a byte is asked once more with a TLS hello of our own, and only a TLS answer
// to that earns the hint; the same script serves both connections, as one server would.
TEST(WebSocketTransport, PlainToATlsServerSuggestsWss) {
    const TlsListener tls;
    // Reads what came first, answers `answer` when it was a TLS hello, and hangs up.
    auto answeringHellos = [](std::string answer) {
        return [answer](int fd) {
            char first[64];
            if (recv(fd, first, sizeof first, 0) <= 0) return;
            if (first[0] == 0x16) sendAll(fd, answer);
            shutdown(fd, SHUT_RDWR);
        };
    };
    // Reads the request's first bytes, sends `answer` and hangs up, with a reset or a close.
    auto answeringRequests = [](std::string answer, bool reset) {
        return [answer, reset](int fd) {
            char request[64];
            if (recv(fd, request, sizeof request, 0) <= 0) return;
            sendAll(fd, answer);
            if (reset) {
                resetOnClose(fd);
            } else {
                shutdown(fd, SHUT_RDWR);
            }
        };
    };
    // No WebSocket was ever opened, so none is said to be left unclosed; and a close and a reset,
    // which differ only in timing, read alike.
    const std::string hint = "the server hung up without an HTTP answer and may speak TLS (try wss://)";
    const std::string noAnswer = "the server hung up without an HTTP answer";
    const std::string alert("\x15\x03\x03\x00\x02\x02\x46", 7);
    struct Case {
        const char* what;
        std::function<void(int)> serve;
        int connections;  // served before the server stops listening
        std::string words;
    };
    const Case cases[] = {
        {"a TLS server", [&](int fd) { EXPECT_FALSE(tls.accept(fd)); }, 2, hint},
        {"a TLS server that resets", [&](int fd) { EXPECT_FALSE(tls.accept(fd, true)); }, 2, hint},
        {"a TLS alert, then nothing", answeringRequests(alert, false), 1, hint},
        {"a TLS alert, then a reset", answeringRequests(alert, true), 1, hint},
        {"silent to the request, a TLS alert to a TLS hello", answeringHellos(std::string("\x15\x03\x01\x00\x02\x02\x28", 7)),
         2, hint},
        // A plain server that gave up midway through its answer is no TLS server.
        {"half an HTTP answer", answeringRequests("HTTP/1.1 50", false), 1,
         "the server hung up midway through its HTTP answer"},
        {"half an HTTP answer, then a reset", answeringRequests("HTTP/1.1 50", true), 1,
         "the server hung up midway through its HTTP answer"},
        {"an interim answer, then nothing", answeringRequests("HTTP/1.1 100 Continue\r\n\r\n", false), 1,
         "the server hung up midway through its HTTP answer"},
        {"a plain server that hangs up without a word", answeringHellos(""), 2, noAnswer},
        {"silent to the request, an HTTP answer to a TLS hello",
         answeringHellos("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n"), 2, noAnswer},
        {"a plain server that resets", answeringRequests("", true), 2, noAnswer},
        // A room host that stops: the request is cut off and the next connection refused.
        {"a server that hangs up and stops listening", answeringHellos(""), 1, noAnswer},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](int fd, const std::string&) { c.serve(fd); }, false, c.connections);
        auto t = net::connectWebSocket(server.url());
        EXPECT_EQ(waitState(*t, 0), 2) << c.what;
        EXPECT_EQ(t->error(), "unable to connect to 127.0.0.1: the handshake failed: " + c.words) << c.what;
    }
    // Over wss:// the same server is met in TLS, where its certificate is what fails.
    ScriptedServer server([&](int fd, const std::string&) { tls.accept(fd); }, false);
    auto t = net::connectWebSocket("wss://127.0.0.1:" + std::to_string(server.port) + "/net/test");
    EXPECT_EQ(waitState(*t, 0), 2);
    EXPECT_EQ(t->error().rfind("unable to connect to 127.0.0.1: the TLS handshake failed: the server's certificate", 0), 0u)
        << t->error();
}

TEST(TlsWords, CertificateFailures) {
    struct Case {
        long verify;
        const char* words;
    };
    const Case cases[] = {
        {X509_V_ERR_IP_ADDRESS_MISMATCH, "the server's certificate is not for rooms.example"},
        {X509_V_ERR_HOSTNAME_MISMATCH, "the server's certificate is not for rooms.example"},
        {X509_V_ERR_CERT_HAS_EXPIRED, "the server's certificate has expired"},
        {X509_V_ERR_CERT_NOT_YET_VALID, "the server's certificate is not valid yet"},
        {X509_V_ERR_CERT_REVOKED, "the server's certificate has been revoked"},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "the server's certificate is self-signed and not trusted here"},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
         "the server's certificate is not signed by an authority trusted here"},
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "the server's certificate is not signed by an authority trusted here"},
        {X509_V_ERR_INVALID_PURPOSE, "the server's certificate was not accepted"},
    };
    for (const Case& c : cases) EXPECT_EQ(net::certificateWords(c.verify, "rooms.example"), c.words) << c.verify;
}

TEST(TlsWords, HandshakeFailures) {
    const unsigned long ssl = ERR_PACK(ERR_LIB_SSL, 0, 0);
    struct Case {
        const char* what;
        unsigned long code;
        bool heard;
        const char* words;
    };
    const Case cases[] = {
        {"plain bytes", ssl | SSL_R_WRONG_VERSION_NUMBER, true, "the server did not answer as a TLS server"},
        {"a long plain answer", ssl | SSL_R_PACKET_LENGTH_TOO_LONG, true, "the server did not answer as a TLS server"},
        {"silent hang-up", ssl | SSL_R_UNEXPECTED_EOF_WHILE_READING, false,
         "the server closed the connection without answering as a TLS server"},
        {"hang-up midway", ssl | SSL_R_UNEXPECTED_EOF_WHILE_READING, true, "the server closed the connection midway"},
        {"hang-up without an OpenSSL error", 0, false,
         "the server closed the connection without answering as a TLS server"},
        {"an old server", ssl | SSL_R_UNSUPPORTED_PROTOCOL, true,
         "the server offers no TLS version this program accepts (1.2 or later)"},
        {"an alert", ssl | SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE, true, "the server refused the TLS handshake"},
        {"another SSL reason", ssl | SSL_R_BAD_SIGNATURE, true, ""},
        {"another library", ERR_PACK(ERR_LIB_X509, 0, 1), true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(net::handshakeWords(c.code, c.heard), c.words) << c.what;
}

TEST(WebSocketTransport, HttpAnswerIsNotAWebSocket) {
    ScriptedServer server([](int fd, const std::string&) {
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    auto t = net::connectWebSocket(server.url());
    EXPECT_EQ(waitState(*t, 0), 2);
    EXPECT_EQ(t->error(), "the server answered 200 instead of opening a WebSocket");
}

// A web proxy in front of the room (nginx, as the README sets it up) answers with its own error
// page: the player reads the cause in words where the answer tells it.
TEST(WebSocketTransport, AProxysRefusalTellsItsCause) {
    auto nginx = [](const char* status, const std::string& title, const std::string& line) {
        const std::string body = "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" +
                                 status + "</h1></center>\r\n" + line + "<hr><center>nginx/1.22.1</center>\r\n"
                                 "</body>\r\n</html>\r\n";
        return "HTTP/1.1 " + std::string(status) + "\r\nServer: nginx/1.22.1\r\nDate: Wed, 16 Dec 2026 11:00:00 GMT\r\n"
               "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    };
    struct Case {
        const char* what;
        std::string answer;
        std::string expected;
    };
    const Case cases[] = {
        {"a plain request to nginx's TLS port",
         nginx("400 Bad Request", "400 The plain HTTP request was sent to HTTPS port",
               "<center>The plain HTTP request was sent to HTTPS port</center>\r\n"),
         "the server answered 400 instead of opening a WebSocket: a plain request reached a port that speaks TLS "
         "(try wss://)"},
        {"nginx with the room's host down", nginx("502 Bad Gateway", "502 Bad Gateway", ""),
         "the server answered 502 instead of opening a WebSocket: a proxy in front of the room could not reach the "
         "room's host, which may be down"},
        {"nginx with the room's host not answering", nginx("504 Gateway Time-out", "504 Gateway Time-out", ""),
         "the server answered 504 instead of opening a WebSocket: a proxy in front of the room had no answer from the "
         "room's host in time"},
        {"another of nginx's 400 pages", nginx("400 Bad Request", "400 Bad Request", ""),
         "the server answered 400 instead of opening a WebSocket"},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](int fd, const std::string&) {
            sendAll(fd, c.answer);
            shutdown(fd, SHUT_WR);
        });
        auto t = net::connectWebSocket(server.url());
        EXPECT_EQ(waitState(*t, 0), 2) << c.what;
        EXPECT_EQ(t->error(), c.expected) << c.what;
    }
}

// The host says why it refused a join in its answer's body: the error text shows it, one
// line of printable characters at most 200 long, and only from a plain-text body.
TEST(WebSocketTransport, ARefusalShowsTheReasonInItsBody) {
    const std::string prefix = "the server answered 400 instead of opening a WebSocket";
    const std::string plain = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Type: text/plain\r\n";
    auto sized = [&](const std::string& body) {
        return plain + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    struct Case {
        const char* what;
        std::string head;       // sent at once
        std::string later;      // sent 50 ms later
        bool hangUp;            // the server ends the answer by closing
        std::string expected;
    };
    const Case cases[] = {
        {"the host's answer", sized("bots is a whole number from 0 to 11\n"), "", false,
         prefix + ": bots is a whole number from 0 to 11"},
        {"a body after the header", plain + "Content-Length: 24\r\n\r\n", "skill is a number from 0", false,
         prefix + ": skill is a number from 0"},
        {"no length: the body ends with the connection", plain + "\r\nthe room name is not valid", "", true,
         prefix + ": the room name is not valid"},
        {"control bytes and line breaks", sized("bad\x1b[31m room\r\n\r\n\tname\x01\xff"), "", false,
         prefix + ": bad[31m room name"},
        {"a long body is cut", plain + "\r\n" + std::string(5000, 'a'), "", true,
         prefix + ": " + std::string(197, 'a') + "..."},
        {"an empty body", sized(""), "", false, prefix},
        {"after an interim answer", "HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n" + sized("no room"), "",
         false, prefix + ": no room"},
        {"lines ending in a bare LF",
         "HTTP/1.1 400 Bad Request\nContent-Type: text/plain\nContent-Length: 7\n\nno room", "", false,
         prefix + ": no room"},
        {"a web page is not a reason",
         "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<b>nope</b>\r\n", "",
         false, prefix},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](int fd, const std::string&) {
            sendAll(fd, c.head);
            if (!c.later.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                sendAll(fd, c.later);
            }
            if (c.hangUp) shutdown(fd, SHUT_WR);
        });
        auto t = net::connectWebSocket(server.url());
        EXPECT_EQ(waitState(*t, 0), 2) << c.what;
        EXPECT_EQ(t->error(), c.expected) << c.what;
    }
}

struct BadUpgradeCase {
    const char* what;
    const char* status;
    bool rightKey;
    const char* extraHeaders;
    std::string error;
};

TEST(WebSocketTransport, InvalidUpgradeAnswersFailOpening) {
    const char* const ok = "HTTP/1.1 101 Switching Protocols";
    const std::string invalid = "opening the WebSocket failed (71: the server's upgrade answer is not valid: ";
    const BadUpgradeCase cases[] = {
        {"a wrong accept key", ok, false, "", "opening the WebSocket failed (71: the server's accept key is wrong)"},
        {"an extension nobody offered", ok, true, "Sec-WebSocket-Extensions: permessage-deflate\r\n",
         invalid + "it picks an extension or a subprotocol that was not offered)"},
        {"a subprotocol nobody offered", ok, true, "Sec-WebSocket-Protocol: chat\r\n",
         invalid + "it picks an extension or a subprotocol that was not offered)"},
        {"Upgrade: h2c before Upgrade: websocket", ok, true, "Upgrade: h2c\r\n", invalid + "its Upgrade is not websocket)"},
        {"HTTP/2.0", "HTTP/2.0 101 Switching Protocols", true, "", invalid + "it is HTTP/2.0, not HTTP/1.1)"},
        {"HTTP/1.0", "HTTP/1.0 101 Switching Protocols", true, "", invalid + "it is HTTP/1.0, not HTTP/1.1)"},
        // A status line that is not HTTP has no status to tell: what came is quoted.
        {"a status of 1010", "HTTP/1.1 1010 Switching Protocols", true, "",
         "the server answered \"HTTP/1.1 1010 Switching Protocols\", which is not an HTTP status line"},
        {"a status of 0101", "HTTP/1.1 0101", true, "", "the server answered \"HTTP/1.1 0101\", which is not an HTTP status line"},
        {"the version in lower case", "http/1.1 101 Switching Protocols", true, "",
         "the server answered \"http/1.1 101 Switching Protocols\", which is not an HTTP status line"},
        {"an interim answer that is not HTTP", "HTTP/1.1 +100 Continue\r\n\r\nHTTP/1.1 101", true, "",
         "the server answered \"HTTP/1.1 +100 Continue\", which is not an HTTP status line"},
    };
    for (const BadUpgradeCase& c : cases) {
        ScriptedServer server([&](int fd, const std::string& request) {
            const std::string accept = c.rightKey ? acceptFor(ScriptedServer::keyOf(request)) : "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
            sendAll(fd, std::string(c.status) + "\r\n" + c.extraHeaders + "Upgrade: websocket\r\n" +
                            "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n");
        });
        auto t = net::connectWebSocket(server.url());
        EXPECT_EQ(waitState(*t, 0), 2) << c.what;
        EXPECT_EQ(t->error(), c.error) << c.what;
    }
}

TEST(WebSocketTransport, RequestCarriesPathQueryAndHandshakeHeaders) {
    std::string seen;
    std::atomic<bool> got{false};
    ScriptedServer server([&](int fd, const std::string& request) {
        seen = request;
        got = true;
        ScriptedServer::upgrade(fd, request);
    });
    auto t = net::connectWebSocket(server.url("/net/room%20one?bots=3&skill=0.500000"));
    EXPECT_EQ(waitState(*t, 0), 1);
    ASSERT_TRUE(got.load());
    EXPECT_EQ(seen.rfind("GET /net/room%20one?bots=3&skill=0.500000 HTTP/1.1\r\n", 0), 0u) << seen;
    EXPECT_NE(seen.find("Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n"), std::string::npos);
    EXPECT_NE(seen.find("Upgrade: websocket\r\n"), std::string::npos);
    EXPECT_NE(seen.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
    EXPECT_EQ(t->error(), "");
}

TEST(WebSocketTransport, HostNamesAreLookedUpAndEveryAddressTried) {
    // "localhost" may give ::1 first, where nothing listens; 127.0.0.1 follows.
    ScriptedServer server([](int fd, const std::string& request) { ScriptedServer::upgrade(fd, request); });
    auto t = net::connectWebSocket("ws://localhost:" + std::to_string(server.port) + "/net/test");
    EXPECT_EQ(waitState(*t, 0), 1) << t->error();
}

TEST(WebSocketTransport, FragmentsAreJoinedTextIgnoredAndCloseReported) {
    ScriptedServer server([](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        std::string burst;
        burst += frame(0x02, "ab");             // binary, not final
        burst += frame(0x89, "hi");             // a ping between fragments
        burst += frame(0x00, "cd");             // continuation
        burst += frame(0x80, "ef");             // final continuation
        burst += frame(0x01, "text");           // text fragment
        burst += frame(0x80, "more");           // its end: never queued
        burst += frame(0x82, "");               // empty binary message is queued
        burst += frame(0x82, std::string(70000, 'x'));
        sendAll(fd, burst);
        // The pong and the client's own message may come in either order.
        bool pong = false, binary = false;
        for (int i = 0; i < 2; ++i) {
            uint8_t op = 0;
            std::string payload;
            if (!readClientMessage(fd, op, payload)) break;
            if (op == 10) pong = payload == "hi";
            if (op == 2) binary = payload == std::string("\x01\x02\x03", 3);
        }
        EXPECT_TRUE(pong) << "a ping is answered with a pong of the same payload";
        EXPECT_TRUE(binary) << "the client's message arrives as one masked binary frame";
        sendAll(fd, frame(0x88, std::string("\x03\xE8", 2) + "see you"));
    });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    t->send(net::Bytes{1, 2, 3}, 0.0);
    const auto got = drainFor(*t, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::string(got[0].bytes.begin(), got[0].bytes.end()), "abcdef");
    EXPECT_TRUE(got[1].bytes.empty());
    EXPECT_EQ(got[2].bytes.size(), 70000u);
    EXPECT_EQ(waitState(*t, 1), 2);
    EXPECT_EQ(t->error(), "closed: 1000 see you");
}

// A transport destroyed while open leaves as a player who quits: what was sent, then a close
// with 1000. A room that answers ends it at once; one that never answers holds the end only
// for a moment.
TEST(WebSocketTransport, DestroyingAnOpenConnectionClosesItWith1000) {
    for (const bool answers : {true, false}) {
        std::atomic<bool> done{false};
        std::vector<std::pair<int, std::string>> frames;
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            uint8_t op = 0;
            std::string payload;
            while (readClientMessage(fd, op, payload)) {
                frames.emplace_back(op, payload);
                if (op == 8) break;
            }
            if (answers) sendAll(fd, frame(0x88, std::string("\x03\xE8", 2)));
            done = true;
        });
        auto t = net::connectWebSocket(server.url());
        ASSERT_EQ(waitState(*t, 0), 1) << t->error();
        t->send(net::Bytes{1, 2, 3}, 0.0);
        const auto start = Clock::now();
        t.reset();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        // The silence limit (10 s) would end it otherwise.
        EXPECT_LT(took, 5.0) << "answers " << answers;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!done.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(done.load()) << "answers " << answers;
        ASSERT_EQ(frames.size(), 2u) << "answers " << answers;
        EXPECT_EQ(frames[0], std::make_pair(2, std::string("\x01\x02\x03", 3)));
        EXPECT_EQ(frames[1], std::make_pair(8, std::string("\x03\xE8", 2)));
    }
}

struct CloseCase {
    const char* what;
    std::string payload;
    const char* text;
};

TEST(WebSocketTransport, CloseTexts) {
    const CloseCase cases[] = {
        {"status, no reason: the text ends in a space", std::string("\x03\xE8", 2), "closed: 1000 "},
        {"no status at all reads as 1005", "", "closed: 1005 "},
        {"control bytes in the reason are replaced", std::string("\x0F\xA0", 2) + "a\nb", "closed: 4000 a?b"},
    };
    for (const CloseCase& c : cases) {
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            sendAll(fd, frame(0x88, c.payload));
        });
        auto t = net::connectWebSocket(server.url());
        waitState(*t, 0);
        EXPECT_EQ(waitState(*t, 1), 2) << c.what;
        EXPECT_EQ(t->error(), c.text) << c.what;
    }
}

struct BadFrameCase {
    const char* what;
    std::string bytes;
    const char* prefix;
};

TEST(WebSocketTransport, BrokenFramesFailReceiving) {
    std::string huge;
    huge += static_cast<char>(0x82);
    huge += static_cast<char>(127);
    huge += std::string("\x00\x00\x00\x00\x00\x20\x00\x00", 8);  // 2 MiB announced
    const BadFrameCase cases[] = {
        {"an oversized message", huge, "receiving failed (90"},
        {"a masked server frame", std::string("\x82\x81\x00\x00\x00\x00x", 7), "receiving failed (71"},
        {"a reserved bit", std::string("\xC2\x00", 2), "receiving failed (71"},
        {"an unknown opcode", std::string("\x83\x00", 2), "receiving failed (71"},
        {"a continuation outside a message", std::string("\x80\x00", 2), "receiving failed (71"},
        {"a fragmented ping", std::string("\x09\x00", 2), "receiving failed (71"},
    };
    for (const BadFrameCase& c : cases) {
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            sendAll(fd, c.bytes);
        });
        auto t = net::connectWebSocket(server.url());
        waitState(*t, 0);
        EXPECT_EQ(waitState(*t, 1), 2) << c.what;
        EXPECT_EQ(t->error().rfind(c.prefix, 0), 0u) << c.what << ": " << t->error();
    }
}

// A server that breaks the protocol after its first message, over ws:// and wss://: the client
// says why in a close frame of its own (1002, or 1009 for a message too large), TLS says the
// session is over, and the connection ends, with nothing after the close. A valid close is
// echoed and ended the same way. The player reads the fault, or the server's close as it came.
TEST(WebSocketTransport, ProtocolFaultsAreAnsweredWithACloseBeforeTheEnd) {
    struct Case {
        const char* what;
        std::string fault;  // what the server sends after its first message
        int code;           // the client's close code
        std::string prefix;  // of the error text
    };
    const std::string huge = "\x82\x7F"s + std::string("\x00\x00\x00\x00\x00\x20\x00\x00", 8);  // 2 MiB announced
    const std::string part(600000, 'p');
    const std::string tooLong =
        frame(0x02, part) + "\x80\x7F"s + std::string("\x00\x00\x00\x00\x00\x09\x27\xC0", 8);  // 600,000 more
    auto close = [](int code, const std::string& reason = "") {
        return frame(0x88, std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason);
    };
    // A close this end fails reads as the server's fault, as a broken frame does.
    const std::string broke = "receiving failed (71: the server broke the WebSocket protocol: its close ";
    auto badCode = [&](int code) { return broke + "had code " + std::to_string(code) + ", which may not be sent)"; };
    auto badReason = [&](int code) {
        return broke + "(code " + std::to_string(code) + ") had a reason that is not UTF-8 text)";
    };
    const Case cases[] = {
        {"a close with a one-byte payload", "\x88\x01\x03"s, 1002, "receiving failed (71"},
        {"close code 0", close(0), 1002, badCode(0)},
        {"close code 999", close(999, "x"), 1002, badCode(999)},
        {"close code 1004", close(1004), 1002, badCode(1004)},
        {"close code 1005", close(1005), 1002, badCode(1005)},
        {"close code 1006", close(1006), 1002, badCode(1006)},
        {"close code 1015", close(1015), 1002, badCode(1015)},
        {"close code 1016", close(1016), 1002, badCode(1016)},
        {"close code 2999", close(2999), 1002, badCode(2999)},
        {"close code 5000", close(5000), 1002, badCode(5000)},
        {"close code 65535", close(65535), 1002, badCode(65535)},
        {"a reserved bit", "\xC2\x00"s, 1002, "receiving failed (71"},
        {"a reserved data opcode", "\x83\x00"s, 1002, "receiving failed (71"},
        {"a reserved control opcode", "\x8B\x00"s, 1002, "receiving failed (71"},
        {"a masked server frame", "\x82\x81\x00\x00\x00\x00x"s, 1002, "receiving failed (71"},
        {"a fragmented ping", "\x09\x00"s, 1002, "receiving failed (71"},
        {"a ping over 125 bytes", frame(0x89, std::string(126, 'x')), 1002, "receiving failed (71"},
        {"a continuation outside a message", "\x80\x00"s, 1002, "receiving failed (71"},
        {"a message over 1 MiB", huge, 1009, "receiving failed (90"},
        {"fragments over 1 MiB together", tooLong, 1009, "receiving failed (90"},
        // A close reason is UTF-8 text: one that is not fails the connection with 1007.
        {"a reason with a lone continuation byte", close(4000, "\x80"), 1007, badReason(4000)},
        {"a reason cutting a two-byte character", close(4000, "ab\xC3"), 1007, badReason(4000)},
        {"a reason cutting a three-byte character", close(4000, "\xE2\x82"), 1007, badReason(4000)},
        {"a reason cutting a four-byte character", close(4000, "\xF0\x9F\x98"), 1007, badReason(4000)},
        {"a reason in Latin-1", close(1000, "caf\xE9"), 1007, badReason(1000)},
        {"a reason with an overlong slash", close(4000, "\xC0\xAF"), 1007, badReason(4000)},
        {"a reason with an overlong three-byte form", close(4000, "\xE0\x80\xAF"), 1007, badReason(4000)},
        {"a reason with a surrogate", close(4000, "\xED\xA0\x80"), 1007, badReason(4000)},
        {"a reason past U+10FFFF", close(4000, "\xF4\x90\x80\x80"), 1007, badReason(4000)},
        {"a reason with a byte UTF-8 never uses", close(4000, "ok\xFF"), 1007, badReason(4000)},
        {"a valid reason in UTF-8 is echoed", close(4000, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), 4000,
         "closed: 4000 caf?? ??? ????"},
        {"a valid reason at the edges of UTF-8 is echoed", close(4000, "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"),
         4000, "closed: 4000 ??????????"},
        {"a valid close 4000 is echoed", close(4000, "bye"), 4000, "closed: 4000 bye"},
        {"a valid close 1000 is echoed", close(1000), 1000, "closed: 1000 "},
        {"a valid close 1014 is echoed", close(1014), 1014, "closed: 1014 "},
        {"a valid close 3000 is echoed", close(3000), 3000, "closed: 3000 "},
        {"a valid close 4999 is echoed", close(4999), 4999, "closed: 4999 "},
    };
    const TlsListener tls;
    tls.trust();
    for (const bool secure : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (secure ? " (wss)" : " (ws)");
            struct Seen {
                std::atomic<bool> done{false};
                int code = 0;            // of the client's close frame: 1005 without a status, 0 with no frame
                int framesAfter = 0;     // frames after its close
                bool closeNotify = false;
                bool tcpEnd = false;
            } seen;
            ScriptedServer server(
                [&](int fd, const std::string& plainRequest) {
                    // The server waits 10 s at most for each thing (generous: a busy machine).
                    const timeval wait{10, 0};
                    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                    SSL* ssl = nullptr;
                    std::string request = plainRequest;
                    if (secure) {
                        ssl = SSL_new(tls.ctx);
                        SSL_set_fd(ssl, fd);
                        if (SSL_accept(ssl) != 1) {
                            SSL_free(ssl);
                            seen.done = true;
                            return;
                        }
                        char ch;
                        while (request.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &ch, 1) == 1) request += ch;
                    }
                    auto writeAll = [&](const std::string& bytes) {
                        if (ssl == nullptr) {
                            sendAll(fd, bytes);
                            return;
                        }
                        SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
                    };
                    auto readN = [&](uint8_t* p, size_t n) {
                        size_t got = 0;
                        while (got < n) {
                            const ssize_t r = ssl == nullptr ? recv(fd, p + got, n - got, 0)
                                                             : SSL_read(ssl, p + got, static_cast<int>(n - got));
                            if (r <= 0) return false;
                            got += static_cast<size_t>(r);
                        }
                        return true;
                    };
                    writeAll("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " + acceptFor(ScriptedServer::keyOf(request)) + "\r\n\r\n");
                    writeAll(frame(0x82, "first") + c.fault);
                    uint8_t op = 0;
                    std::string payload;
                    while (readClientFrameFrom(readN, op, payload)) {
                        if (seen.code != 0) {
                            ++seen.framesAfter;
                        } else if (op == 8) {
                            seen.code = payload.size() >= 2 ? (static_cast<uint8_t>(payload[0]) << 8 |
                                                               static_cast<uint8_t>(payload[1]))
                                                            : 1005;
                        }
                    }
                    if (ssl != nullptr) {
                        seen.closeNotify = (SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN) != 0;
                        SSL_free(ssl);
                        ERR_clear_error();
                    }
                    char b = 0;
                    seen.tcpEnd = recv(fd, &b, 1, 0) == 0;
                    seen.done = true;
                },
                !secure);
            const std::string scheme = secure ? "wss" : "ws";
            auto t = net::connectWebSocket(scheme + "://127.0.0.1:" + std::to_string(server.port) + "/net/test");
            const auto got = drainFor(*t, 1);
            ASSERT_EQ(got.size(), 1u) << what << ": " << t->error();
            EXPECT_EQ(std::string(got[0].bytes.begin(), got[0].bytes.end()), "first") << what;
            const auto end = Clock::now() + std::chrono::seconds(60);
            while (!seen.done.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_TRUE(seen.done.load()) << what;
            EXPECT_EQ(seen.code, c.code) << what;
            EXPECT_EQ(seen.framesAfter, 0) << what;
            if (secure) {
                EXPECT_TRUE(seen.closeNotify) << what << ": TLS says the session is over before the connection ends";
            }
            EXPECT_TRUE(seen.tcpEnd) << what << ": the connection ends after the close";
            EXPECT_EQ(waitState(*t, 1), 2) << what;
            EXPECT_EQ(t->error().rfind(c.prefix, 0), 0u) << what << ": " << t->error();
        }
    }
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
}

// Every other end closes the connection too, at once, not when the transport is destroyed:
// the server sees it end while the game still holds the transport.
TEST(WebSocketTransport, EveryEndClosesTheConnectionAtOnce) {
    struct Case {
        const char* what;
        std::function<void(int fd, const std::string& request)> serve;
        const char* prefix;  // of the error text
    };
    const Case cases[] = {
        {"a refused upgrade",
         [](int fd, const std::string&) {
             sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nno");
         },
         "the server answered 400 instead of opening a WebSocket: no"},
        {"a full inbox",
         [](int fd, const std::string& request) {
             ScriptedServer::upgrade(fd, request);
             std::string burst;
             for (size_t i = 0; i <= net::kMaxInboxMessages; ++i) burst += frame(0x82, "x");
             sendAll(fd, burst);
         },
         "receiving failed (105: "},
    };
    for (const Case& c : cases) {
        std::atomic<bool> done{false}, ended{false};
        ScriptedServer server([&](int fd, const std::string& request) {
            c.serve(fd, request);
            // The server waits 10 s at most for the end (generous: a busy machine), reading what comes.
            const timeval wait{10, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buf[4096];
            ssize_t r = 0;
            while ((r = recv(fd, buf, sizeof buf, 0)) > 0) {
            }
            ended = r == 0;
            done = true;
        });
        auto t = net::connectWebSocket(server.url());
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(ended.load()) << c.what << ": " << t->error();
        // Over once the connection has ended, the server's end of it too, which follows at once.
        const auto over = Clock::now() + std::chrono::seconds(30);
        while (t->state() != 2 && Clock::now() < over) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(t->state(), 2) << c.what;
        EXPECT_EQ(t->error().rfind(c.prefix, 0), 0u) << c.what << ": " << t->error();
    }
}

// Each message comes out with when it arrived, on the caller's clock (the one it passes to
// update): one that arrived before the caller's latest update counts back from that reading,
// however late it is drained; one that arrived since counts as arriving at that reading.
TEST(WebSocketTransport, MessagesCarryTheirArrivalOnTheCallersClock) {
    {
        ScriptedServer server([](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            sendAll(fd, frame(0x82, "early") + frame(0x88, std::string("\x03\xE8", 2)));
        });
        auto t = net::connectWebSocket(server.url());
        waitState(*t, 0);
        ASSERT_EQ(waitState(*t, 1), 2) << "the close comes after the message";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t->update(100.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<net::Received> got;
        t->drain(got);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_LE(got[0].at, 100.0 - 0.05) << "it arrived at least 50 ms before the update";
        EXPECT_GT(got[0].at, 100.0 - 30.0);
    }
    ScriptedServer server([](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        uint8_t op = 0;
        std::string payload;
        if (!readClientMessage(fd, op, payload)) return;  // sent after the caller's update
        sendAll(fd, frame(0x82, "late") + frame(0x88, std::string("\x03\xE8", 2)));
    });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    t->update(200.0);
    t->send(net::Bytes{1}, 200.0);
    EXPECT_EQ(waitState(*t, 1), 2);
    std::vector<net::Received> got;
    t->drain(got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].at, 200.0);
}

// A message goes out on real time: its time on the caller's clock is the latest update's
// reading and the time since, never less.
TEST(WebSocketTransport, SendTimeCountsOnFromTheLatestUpdate) {
    auto t = net::connectWebSocket("ws://no-such-host.invalid/net/x");
    t->update(300.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double at = t->sendTime(300.0);
    EXPECT_GE(at, 300.03);
    EXPECT_LT(at, 300.0 + 30.0);
    t->update(400.0);
    EXPECT_GE(t->sendTime(400.0), 400.0);
    EXPECT_GE(t->sendTime(500.0), 500.0) << "never before the clock it is given";
}

TEST(WebSocketTransport, ServerThatStopsReadingFailsSendingInsteadOfGrowing) {
    std::atomic<bool> release{false};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        // Holds the connection without reading from it (for at most 5 s).
        for (int i = 0; i < 1000 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    const net::Bytes big(65536, 7);
    for (int i = 0; i < 1000 && t->state() == 1; ++i) t->send(big, 0.0);
    // Over once the connection has ended, within its half second.
    EXPECT_EQ(waitState(*t, 1, 2.0), 2);
    EXPECT_EQ(t->error().rfind("sending failed (105", 0), 0u) << t->error();
    const auto start = Clock::now();
    t.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
    release = true;
}

TEST(WebSocketTransport, UndrainedInboxIsBounded) {
    ScriptedServer server([](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        std::string burst;
        for (size_t i = 0; i <= net::kMaxInboxMessages; ++i) burst += frame(0x82, "x");
        sendAll(fd, burst);
    });
    auto t = net::connectWebSocket(server.url());
    waitState(*t, 0);
    EXPECT_EQ(waitState(*t, 1), 2);
    EXPECT_EQ(t->error().rfind("receiving failed (105: ", 0), 0u) << t->error();
    std::vector<net::Received> got;
    t->drain(got);
    EXPECT_EQ(got.size(), net::kMaxInboxMessages);  // what arrived before the limit can still be drained
}

// A room host that is killed, or whose machine goes away, ends its players' connections with a
// close or a reset, as the timing falls (a reset when their latest bytes were still unread), and
// over TLS with or without TLS's own close: every player is told the same words.
TEST(WebSocketTransport, ServerHangingUpWithoutCloseGivesOneTextHoweverItEnds) {
    enum class End { Close, Reset, TlsClose };
    struct Case {
        const char* what;
        bool tls;
        End end;
    };
    const Case cases[] = {
        {"a close", false, End::Close},
        {"a reset", false, End::Reset},
        {"a close under TLS", true, End::Close},
        {"a reset under TLS", true, End::Reset},
        {"TLS's own close", true, End::TlsClose},
    };
    const TlsListener tls;
    tls.trust();
    for (const Case& c : cases) {
        ScriptedServer server(
            [&](int fd, const std::string& plainRequest) {
                SSL* ssl = nullptr;
                std::string request = plainRequest;
                if (c.tls) {
                    ssl = SSL_new(tls.ctx);
                    SSL_set_fd(ssl, fd);
                    if (SSL_accept(ssl) != 1) {
                        ADD_FAILURE() << c.what << ": the TLS handshake failed";
                        SSL_free(ssl);
                        return;
                    }
                    char ch;
                    while (request.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &ch, 1) == 1) request += ch;
                    const std::string answer =
                        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " + acceptFor(ScriptedServer::keyOf(request)) + "\r\n\r\n";
                    SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                } else {
                    ScriptedServer::upgrade(fd, request);
                }
                // The server stops once the client has seen the WebSocket open and sent a message.
                auto readN = [&](uint8_t* p, size_t n) {
                    if (ssl == nullptr) return recv(fd, p, n, MSG_WAITALL) == static_cast<ssize_t>(n);
                    size_t got = 0;
                    while (got < n) {
                        const int r = SSL_read(ssl, p + got, static_cast<int>(n - got));
                        if (r <= 0) return false;
                        got += static_cast<size_t>(r);
                    }
                    return true;
                };
                uint8_t op = 0;
                std::string payload;
                while (readClientFrameFrom(readN, op, payload) && op != 2) {
                }
                if (c.end == End::TlsClose) SSL_shutdown(ssl);
                if (c.end == End::Reset) {
                    resetOnClose(fd);
                } else {
                    shutdown(fd, SHUT_WR);
                }
                if (ssl != nullptr) SSL_free(ssl);
            },
            !c.tls);
        const std::string scheme = c.tls ? "wss" : "ws";
        auto t = net::connectWebSocket(scheme + "://127.0.0.1:" + std::to_string(server.port) + "/net/test");
        ASSERT_EQ(waitState(*t, 0), 1) << c.what << ": " << t->error();
        t->send(net::Bytes{1, 2, 3}, 0.0);
        EXPECT_EQ(waitState(*t, 1), 2) << c.what;
        EXPECT_EQ(t->error(), "the connection was lost: the server hung up without closing the WebSocket") << c.what;
    }
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
}

TEST(WebSocketTransport, DestroyWhileConnectingReturnsPromptlyWithoutError) {
    std::atomic<bool> requested{false};
    ScriptedServer server([&](int, const std::string&) { requested = true; });  // never answers
    auto t = net::connectWebSocket(server.url());
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!requested.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(t->state(), 0);
    t->send(net::Bytes{1}, 0.0);  // dropped before the socket is open
    const auto start = Clock::now();
    EXPECT_EQ(t->error(), "");
    t.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
}

// A game closed while it waits for the room's answer goes without a word: the shutdown that
// ends the wait is no hang-up of the server's, so it opens no second connection to ask whether
// the server speaks TLS. Which of the two wakes the waiting thread first is the machine's
// choice, so the close is tried again and again.
TEST(WebSocketTransport, DestroyWhileWaitingForTheAnswerOpensNoOtherConnection) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // The probe itself, asked once the connection is closing.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(net::answersInTls(reinterpret_cast<sockaddr*>(&a), sizeof a, "127.0.0.1", 2000, stop));
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the probe connected though the connection was closing";
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        const int first = [&] {
            auto t = net::connectWebSocket("ws://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/net/test");
            const int fd = accept(listener, nullptr, nullptr);
            std::string request;
            char c;
            while (request.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) request += c;
            EXPECT_EQ(t->state(), 0);
            return fd;  // the transport goes here, its request unanswered
        }();
        // The transport's thread has ended: any connection it opened waits to be accepted.
        EXPECT_EQ(poll(&p, 1, 0), 0) << "a connection was opened as the transport closed, round " << round;
        close(first);
    }
    close(listener);
}

struct UrlCase {
    std::string url;
    bool ok;
    bool secure;
    const char* host;
    int port;
    const char* target;
};

TEST(WebSocketUrl, SplitsAndRewritesAddresses) {
    const UrlCase cases[] = {
        {"ws://example.org:8080/net/a?bots=2&skill=0.5", true, false, "example.org", 8080, "/net/a?bots=2&skill=0.5"},
        {"wss://rooms.example.org", true, true, "rooms.example.org", 443, "/"},
        {"ws://host", true, false, "host", 80, "/"},
        {"ws://[::1]:9000/x", true, false, "::1", 9000, "/x"},
        {"ws://[::ffff:127.0.0.1]/", true, false, "::ffff:127.0.0.1", 80, "/"},
        {"ws://[abc]/", false, false, "", 0, ""},
        {"ws://[1.2.3.4]/", false, false, "", 0, ""},
        {"ws://[::1:]/", false, false, "", 0, ""},
        {"ws://h/a b\r\nX-Evil: 1", true, false, "h", 80, "/a%20b%0D%0AX-Evil:%201"},
        {"ws://h/100%/x", true, false, "h", 80, "/100%25/x"},
        {"ws://h/x#frag", true, false, "h", 80, "/x"},
        {"https://h/", true, true, "h", 443, "/"},
        {"HTTP://h:8080/x", true, false, "h", 8080, "/x"},
        {"Https://h", true, true, "h", 443, "/"},
        {"WS://h/", true, false, "h", 80, "/"},
        {"WSS://H:9/x", true, true, "H", 9, "/x"},
        {"wS://h", true, false, "h", 80, "/"},
        {"wsx://h/", false, false, "", 0, ""},
        {"ftp://h/", false, false, "", 0, ""},
        {"ws://user@h/", false, false, "", 0, ""},
        {"ws://h:0/", false, false, "", 0, ""},
        {"ws://h:70000/", false, false, "", 0, ""},
        {"ws://h:/", false, false, "", 0, ""},
        {"ws:///x", false, false, "", 0, ""},
        {"ws://h h/", false, false, "", 0, ""},
        {"", false, false, "", 0, ""},
        {"ws://[ABCD:ef01::1]/", true, false, "ABCD:ef01::1", 80, "/"},
        // Inside brackets only what an IPv6 address is written with: inet_pton stops at a NUL,
        // and the bytes after it would reach the Host line.
        {"ws://[::1\0\0\0*]:8080/"s, false, false, "", 0, ""},
        {"ws://[::1\0]/"s, false, false, "", 0, ""},
        {"ws://[::1 ]/", false, false, "", 0, ""},
        {"ws://[::1\t]/", false, false, "", 0, ""},
        {"ws://[::1\r\nX-Evil: 1]/", false, false, "", 0, ""},
        {"ws://[fe80::1%25eth0]/", false, false, "", 0, ""},
        {"ws://[::1\x80]/", false, false, "", 0, ""},
        {"ws://h\0x/"s, false, false, "", 0, ""},
        {"ws://h:80\0/"s, false, false, "", 0, ""},
    };
    for (const UrlCase& c : cases) {
        net::WebSocketUrl u;
        std::string why;
        const bool ok = net::parseWebSocketUrl(c.url, u, why);
        EXPECT_EQ(ok, c.ok) << c.url;
        if (!ok) {
            EXPECT_FALSE(why.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(u.secure, c.secure) << c.url;
        EXPECT_EQ(u.host, c.host) << c.url;
        EXPECT_EQ(u.port, c.port) << c.url;
        EXPECT_EQ(u.target, c.target) << c.url;
    }
    net::WebSocketUrl u;
    std::string why;
    EXPECT_FALSE(net::parseWebSocketUrl("ws://" + std::string(256, 'a') + "/", u, why));
    EXPECT_FALSE(net::parseWebSocketUrl("ws://h/" + std::string(2048, 'a'), u, why));
}

// A room server's address: scheme, host and port, one trailing "/" at most.
TEST(WebSocketUrl, ServerAddressesHoldNoPathQueryOrFragment) {
    const std::pair<std::string, net::ServerAddress> cases[] = {
        {"ws://127.0.0.1:8080", net::ServerAddress::Ok},
        {"ws://127.0.0.1:8080/", net::ServerAddress::Ok},
        {"WSS://rooms.example.org", net::ServerAddress::Ok},
        {"wss://[::1]:8443/", net::ServerAddress::Ok},
        {"https://h", net::ServerAddress::Ok},
        {"ws://127.0.0.1:8080/net", net::ServerAddress::HasPath},
        {"ws://127.0.0.1:8080//", net::ServerAddress::HasPath},
        {"ws://h?x=1", net::ServerAddress::HasPath},
        {"ws://h/?", net::ServerAddress::HasPath},
        {"ws://h#", net::ServerAddress::HasPath},
        {"wss://[::1]/net/a", net::ServerAddress::HasPath},
        {"ftp://h", net::ServerAddress::Malformed},
        {"ws://h:99999", net::ServerAddress::Malformed},
        {"ws:///net", net::ServerAddress::Malformed},
        {"", net::ServerAddress::Malformed},
        {"ws://[::1\0\0\0*]:8080/"s, net::ServerAddress::Malformed},
    };
    for (const auto& [url, want] : cases) {
        std::string why;
        EXPECT_EQ(net::checkServerAddress(url, why), want) << url;
        EXPECT_EQ(why.empty(), want == net::ServerAddress::Ok) << url << ": " << why;
    }
}

TEST(WebSocketTransport, BadAddressFailsReadingTheAddress) {
    auto t = net::connectWebSocket("gopher://nowhere");
    EXPECT_EQ(waitState(*t, 0), 2);
    EXPECT_EQ(t->error().rfind("reading the address failed (22: ", 0), 0u) << t->error();
}

TEST(FailedText, StripsTrailingLineBreaksAndBlanksOnly) {
    EXPECT_EQ(net::failedText("connecting", 12029, "cannot connect\r\n"), "connecting failed (12029: cannot connect)");
    EXPECT_EQ(net::failedText("sending", 5, ""), "sending failed (5)");
    EXPECT_EQ(net::failedText("x", 1, "tab\t"), "x failed (1: tab\t)");
}

TEST(FailedText, PutsTheWordsBeforeTheCode) {
    EXPECT_EQ(net::failedText("the TLS handshake", 10, "certificate has expired\n", "the certificate has expired"),
              "the TLS handshake failed: the certificate has expired (10: certificate has expired)");
    EXPECT_EQ(net::failedText("connecting", 111, "Connection refused", ""), "connecting failed (111: Connection refused)");
}

}  // namespace
