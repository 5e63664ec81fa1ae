/*
 * Chooses the server's data folder and restricts folders to 0700 and files to 0600. The functions
 * share no state; MakePrivateDir and WritePrivateFile return false and put the reason in error.
 * Existing paths are examined with lstat, so a symbolic link at the end of a path is seen as a
 * link and not as its target.
 */
#include "server/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace server {

namespace fs = std::filesystem;

std::string DefaultDataDir() {
    // A relative or empty XDG_DATA_HOME is passed over; with no usable HOME either, the path
    // starts at the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return (fs::path(xdg) / "kordavea-server").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local" / "share" / "kordavea-server").string();
}

bool MakePrivateDir(const std::string& path, std::string& error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        error = "cannot create " + path + ": " + ec.message();
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    // A folder just created has 0777 less the umask, such as 0755 under 022, so it is narrowed
    // here too. Its parents keep their modes.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        error = "cannot narrow " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        error = path + " is a symbolic link";
        return false;
    }
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    // The unlink clears a leftover from a broken run; O_EXCL then fails if the name exists again.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // write may take part of the bytes, so done marks where to resume.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write " + temp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename, so the final name is not given to content still unwritten.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void NarrowFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600)
        ::chmod(path.c_str(), 0600);
}

}  // namespace server
