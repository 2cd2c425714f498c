// A private working folder and whole-file reads and writes, shared by the
// fuzz targets and the test suite: the library writes dsplog.txt and
// flowchart.db into the current directory, so every call runs in a folder
// of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define MERVANE_FUZZ_GETPID _getpid
#else
#include <unistd.h>
#define MERVANE_FUZZ_GETPID getpid
#endif

namespace fuzzcall {

// Where the private folders go. Every call writes and removes a handful of
// small files; on a disk that costs more than many a call itself, so they go
// to the memory file system where the system has one (unless TMPDIR says
// otherwise).
inline std::filesystem::path FolderBase() {
#if !defined(_WIN32)
    const std::filesystem::path memory = "/dev/shm";
    std::error_code error;
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory(memory, error) &&
        access(memory.c_str(), W_OK | X_OK) == 0)
        return memory;
#endif
    return std::filesystem::temp_directory_path();
}

inline std::optional<std::string> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder of its own for the calls of one process (the library writes
// dsplog.txt and flowchart.db into the current directory). A call enters it
// and leaves it again, so that the rest of the process (libFuzzer's corpus
// and artifacts) keeps its own current directory. Emptied before each call,
// removed at the end.
class PrivateFolder {
public:
    // `prefix` tells the folders of the fuzz targets and the tests apart.
    explicit PrivateFolder(const std::string& prefix = "mervane-fuzz-") {
        static int counter = 0;
        path = FolderBase() /
               (prefix + std::to_string(static_cast<long>(MERVANE_FUZZ_GETPID())) + "-" +
                std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    void Empty() const {
        for (const auto& entry : std::filesystem::directory_iterator(path)) std::filesystem::remove_all(entry.path());
    }
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

// Enters a folder for one scope.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous;
};

}  // namespace fuzzcall
