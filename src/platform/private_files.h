#pragma once
// What the client writes in its data folder is its owner's only: folders 0700, files 0600,
// whatever the umask, and narrowed when an older run left them wider.
#include <string>
#include <string_view>

namespace plat {

// Creates the folder (0700) or narrows an existing one. False with a reason on failure.
bool MakePrivateDir(const std::string& path, std::string& error);
// Makes sure the file exists and is 0600, keeping what it holds. Symbolic links are refused.
bool MakePrivateFile(const std::string& path, std::string& error);
// Writes the whole file (replacing what it held) as 0600. Symbolic links are refused.
bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace plat
