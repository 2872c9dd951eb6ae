// The one connection of a run: a WebSocket to a hosted room, or the practice room in this
// process when no server address is set, always behind the network conditioner.
#pragma once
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

// `conditions` must outlive the client: the conditioner reads it live.
std::unique_ptr<net::Client> connect(const Options& options, net::Conditions* conditions);

}  // namespace game
