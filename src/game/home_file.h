// The small files the game keeps in the player's home folder (the look, the identity): where
// they stand, and the careful reading and writing they share.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace game {

// `name` in the home folder given by the values of HOME and USERPROFILE (null when unset). An
// empty value counts as unset, so nothing is ever read or written at the root of the file
// system. Empty when neither names a folder.
std::string homeFilePath(const char* name, const char* home, const char* userProfile);
// The same from the process environment.
std::string homeFilePathFromEnvironment(const char* name);

// The first `limit` bytes of the file; false when it is no regular file (a device, a pipe, a
// folder, also through a link) or cannot be read, saying why in `why` when given (one line
// without the path). Never waits on the file. `opened`, when given, gets the status of the file
// that was read, so that what was read is known to be what was checked.
bool readHomeFile(const std::string& path, size_t limit, std::string& text, std::string* why = nullptr,
                  struct stat* opened = nullptr);

// Writes all of `text` at the start of the open file; false with errno set when it cannot.
bool writeAllAt(int fd, const std::string& text);

// The folder that holds `path` ("." for a bare name).
std::string folderOf(const std::string& path);
// Syncs the folder, so that a new name in it outlives a power loss. Some file systems cannot
// sync a folder: nothing is said then.
void syncFolder(const std::string& folder);

// The same file: one device and inode.
bool sameFile(const struct stat& a, const struct stat& b);
// The name still stands for the open file (it may have been renamed or removed meanwhile).
bool nameHolds(const std::string& name, int fd);

// Takes the open file's lock (flock), waiting for it up to the deadline; false with EWOULDBLOCK
// when another process holds it past then. A file system without locks counts as locked.
bool lockBefore(int fd, std::chrono::steady_clock::time_point deadline);

// strerror's words for an errno value.
std::string errorText(int err);

}  // namespace game
