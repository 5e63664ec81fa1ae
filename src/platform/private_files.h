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
// Opens the file for appending (emptied first with truncate), 0600, symbolic links refused. The
// descriptor, or -1 with a reason.
int OpenPrivateFile(const std::string& path, bool truncate, std::string& error);
// Writes the whole file (replacing what it held) as 0600. Symbolic links are refused.
bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string& error);

// Replaces the file as a whole, 0600, so a reader or a crash sees the old file or the new one, never
// a part: a fresh temporary file beside it, renamed over it. With durable, the data and then the
// folder entry are synced to disk before it returns (for what must survive a power cut; a cache
// that checks itself can do without). The temporary file is removed on failure.
bool ReplacePrivateFile(const std::string& path, std::string_view bytes, bool durable, std::string& error);

}  // namespace plat
