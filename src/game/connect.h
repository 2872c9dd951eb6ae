// The one connection of a run: a WebSocket to a hosted room, or the practice room in this
// process when no server address is set, always behind the network conditioner.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/options.h"
#include "net/client.h"
#include "net/conditioner.h"

namespace game {

// The room's WebSocket address: the server without one trailing "/", then "/net/", the
// room name percent-encoded, and the wanted bots and skill as the query.
std::string roomAddress(const Options& options);

// Every byte but letters, digits and "-._~" as "%XX", so a name cannot reach past its
// path segment into the query or the request line.
std::string percentEncode(const std::string& text);

// The look the Hello carries: colour (255 the room's choice), hat, and whether the player is
// in the dressing room.
struct HelloLook {
    uint8_t color = 255;
    uint8_t hat = 0;
    bool dressing = false;
};

// Opens the connection and hands the Hello over at once: a WebSocket sends it the moment it
// opens, so the room's wait for it never depends on how long this program's frames take. A
// hosted room's WebSocket carries the player's identity kept in the home folder (made there on
// the first run; see identity_file.h), the practice room none.
// `conditions` must outlive the client: the conditioner reads it live.
std::unique_ptr<net::Client> connect(const Options& options, net::Conditions* conditions,
                                     const HelloLook& look = HelloLook{}, double now = 0.0);

}  // namespace game
