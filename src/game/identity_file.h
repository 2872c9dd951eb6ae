// The player's identity kept between runs in ".tulmo-id" in the home folder: 32 random bytes as
// one line of 64 lowercase hex digits, made once, readable by its user alone, and used only as
// long as it stays so. A room host is given only a value derived from it for that host
// (net/identity.h); the identity itself is never shown.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "net/identity.h"

namespace game {

inline constexpr const char* kIdentityFileName = ".tulmo-id";

// The identity file's path, by the look file's rule: HOME, else USERPROFILE, an empty value
// counting as unset. Empty when neither names a folder.
std::string identityPath(const char* home, const char* userProfile);

// 64 hex digits (either case), optionally followed by one "\n"; false for anything else.
bool parseIdentity(const std::string& text, net::Identity& identity);
// 64 lowercase hex digits and "\n".
std::string formatIdentity(const net::Identity& identity);

// Fills the identity from the system's random source (getrandom, else /dev/urandom). False,
// saying why, when there is none: nothing else is random enough to stand for a player.
bool randomIdentity(net::Identity& identity, std::string* why = nullptr);

// The identity kept at the path: read, or made there once with mode 0600. Two games starting at
// once agree: each writes a private file and links it to the path without replacing anything,
// and whoever loses reads the winner's. The file is the player's: this user's, or, for a game
// of root's in a folder of another account's (`sudo -E` keeps the player's HOME), that
// account's, whose file root then uses as it is and to whom a file it makes is given (still
// empty and 0600). Held like a private key: only a file of the player's (and through a link of
// his) that nobody else may read or change is used. One of his that others could read or
// change is replaced by a fresh one, as its value may be known to them: true then, with `why`
// saying who could have read the old one (games replacing it at once agree too). False, saying
// why in one line without the path, when it cannot be read or made there; whatever stands at
// the path then (another account's file or link, a link that leads nowhere or to a file open to
// others, no regular file, a file that holds no identity) is left as it is, and the line says
// how to mend it where the player can. Nothing is made through a link. Private files left
// beside the path by a game that died making it, the player's or this user's and older than a
// minute, are removed first.
bool keepIdentity(const std::string& path, net::Identity& identity, std::string& why);

// The identity this run gives room hosts: the kept one, else a fresh one for this run only, with
// `notice` then set to the one line that tells the player so (naming the path and the reason,
// never the identity); a file open to others that was replaced is told the same way. None, with
// its notice, when the system has no random source.
std::optional<net::Identity> runIdentity(const std::string& path, std::string& notice);
// The same at the path from the environment, the notice written as a line to `notices`.
std::optional<net::Identity> runIdentityFromEnvironment(std::FILE* notices);

}  // namespace game
