// A file system without a way to reserve room for a file (no fallocate), for
// the writes that must not go in place unless the room is confirmed: a ramfs
// mounted for the life of the object. Mounting needs root and a kernel that
// lets this process mount; where it cannot, Mounted() is false and Why() says
// why, for the test to skip with.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace testsupport {

class RamfsMount {
public:
    explicit RamfsMount(const std::filesystem::path& at) {
        std::error_code ignored;
        std::filesystem::create_directory(at, ignored);
        if (geteuid() != 0) {
            why = "mounting a ramfs needs root";
            return;
        }
        if (mount("mervane-test", at.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
            why = std::string("this system does not let the suite mount a ramfs: ") + std::strerror(errno);
            return;
        }
        path = at;
    }
    ~RamfsMount() {
        if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
    }
    RamfsMount(const RamfsMount&) = delete;
    RamfsMount& operator=(const RamfsMount&) = delete;

    bool Mounted() const { return !path.empty(); }
    const std::string& Why() const { return why; }

private:
    std::filesystem::path path;
    std::string why;
};

}  // namespace testsupport
