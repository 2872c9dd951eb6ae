/*
 * Turns the player's options into a connected net::Client. With no server it runs the practice
 * room locally; otherwise roomAddress builds the WebSocket address, with the room name
 * percent-encoded and bots and skill as a query, and the run identity goes along. Either transport
 * is wrapped by net::condition before the client takes it, and greet is called only after the look
 * is set.
 */
#include "game/connect.h"

#include <cstdio>

#include "game/identity_file.h"

namespace game {

std::string percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Only letters, digits and - . _ ~ pass; every other byte, each byte of a multi-byte
        // character included, becomes %XX: a space gives %20.
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           b == '-' || b == '.' || b == '_' || b == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string roomAddress(const Options& options) {
    std::string address = options.server;
    // One trailing slash is dropped so the path that follows does not double it.
    if (!address.empty() && address.back() == '/') address.pop_back();
    // "%f" of the largest float is 46 characters.
    char query[128];
    std::snprintf(query, sizeof query, "?bots=%d&skill=%f", options.bots, static_cast<double>(options.skill));
    return address + "/net/" + percentEncode(options.room) + query;
}

std::unique_ptr<net::Client> connect(const Options& options, net::Conditions* conditions, const HelloLook& look,
                                     double now) {
    // The practice room needs no identity; a hosted room is told which game this is.
    std::unique_ptr<net::Transport> transport =
        options.server.empty() ? net::connectLocal(options.bots, options.skill, options.weapon, options.map)
                               : net::connectWebSocket(roomAddress(options), net::kSilentGameSeconds,
                                                       runIdentityFromEnvironment(stderr));
    auto client = std::make_unique<net::Client>(net::condition(std::move(transport), conditions), options.name);
    client->color = look.color;
    client->hat = look.hat;
    client->dress = look.dressing ? 1 : 0;
    client->greet(now);
    return client;
}

}  // namespace game
