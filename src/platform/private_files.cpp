/*
 * Creates, opens and writes files and folders with owner-only modes through POSIX calls. Making,
 * appending to and overwriting a file share one opening step, which corrects the mode before the
 * caller writes any bytes; replacing a file fills a fresh temporary one and renames it instead.
 * Failures come back as text, mostly built from errno.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace plat {

namespace {

// Reads errno, so it must run before any call that can change it: callers fill error before they
// close the descriptor.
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
    // The mode given to open counts only for a file it creates; one already at 0644 is narrowed
    // here.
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
    // lstat does not follow a link, so a link to a folder fails this check too.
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

int OpenPrivateFile(const std::string& path, bool truncate, std::string& error) {
    // The caller owns the descriptor and must close it.
    return OpenPrivate(path, O_APPEND | (truncate ? O_TRUNC : 0), error);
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
        // A write may take only part: if 4 of 10 bytes went out, the loop goes on with the other
        // 6.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0) {
        error = Why(path);
        return false;
    }
    return true;
}

bool ReplacePrivateFile(const std::string& path, std::string_view bytes, bool durable, std::string& error) {
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one; staying in
    // the same folder keeps the rename within one file system.
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Why(tmp);
        return false;
    }
    // The umask may have narrowed the mode further but never widened it; make it exact.
    bool ok = ::fchmod(fd, 0600) == 0;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // incomplete contents.
    ok = ok && (!durable || ::fsync(fd) == 0);
    if (!ok) error = Why(path);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = Why(path);
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = Why(path);
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (durable) {
        // A bare file name has an empty parent path, so "." is opened instead.
        const std::string dir = std::filesystem::path(path).parent_path().string();
        const int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            ::fsync(d);
            ::close(d);
        }
    }
    return true;
}

}  // namespace plat
