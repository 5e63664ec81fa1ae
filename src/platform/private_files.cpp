#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

std::string Why(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

// Opens for writing with mode 0600 and narrows a wider existing file.
int OpenPrivate(const std::string& path, int flags, std::string& error) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Why(path);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": это не обычный файл";
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
        error = Why(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool MakePrivateDir(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = Why(path);
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + ": это не папка";
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        error = Why(path);
        return false;
    }
    return true;
}

bool MakePrivateFile(const std::string& path, std::string& error) {
    const int fd = OpenPrivate(path, 0, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string& error) {
    const int fd = OpenPrivate(path, O_TRUNC, error);
    if (fd < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Why(path);
            ::close(fd);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0) {
        error = Why(path);
        return false;
    }
    return true;
}

}  // namespace plat
