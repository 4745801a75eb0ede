#pragma once

// What opening and syncing a record's file takes on each system: a descriptor no child process
// inherits, and the data on the disk. Windows' C library also needs binary mode, or it would
// write "\r\n" for each "\n" and the record would differ from Linux's byte for byte.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ondalis {

#ifdef _WIN32
constexpr int kFileFlags = O_BINARY | O_NOINHERIT;
inline int syncData(int fd) {
    return ::_commit(fd);
}
#else
constexpr int kFileFlags = O_CLOEXEC;
inline int syncData(int fd) {
    return ::fdatasync(fd);
}
#endif

}  // namespace ondalis
