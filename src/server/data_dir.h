#pragma once
// The server's data folder: the database, its log and its certificates, all its owner's only.
#include <string>
#include <string_view>

namespace server {

// --data-dir when given, else $XDG_DATA_HOME/kordavea-server, else ~/.local/share/kordavea-server.
std::string DefaultDataDir();

// Creates the folder (and its parents) or narrows an existing one to 0700. False with a reason.
bool MakePrivateDir(const std::string& path, std::string& error);
// Writes the whole file as 0600 (through a temporary file renamed over it). Links are refused.
bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string& error);
// Narrows an existing file to 0600; missing files are fine.
void NarrowFile(const std::string& path);

}  // namespace server
