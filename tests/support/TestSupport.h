// Helpers shared by the tests: a private working folder (the library writes
// dsplog.txt and flowchart.db into the current directory), file helpers and a
// message recorder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mervane/mervane.h"

#if defined(_WIN32)
#include <process.h>
#define MERVANE_TEST_GETPID _getpid
#else
#include <unistd.h>
#define MERVANE_TEST_GETPID getpid
#endif

namespace testsupport {

// Makes a fresh folder and enters it; leaves and removes it on destruction.
class ScopedWorkDir {
public:
    ScopedWorkDir() {
        static int counter = 0;
        previous = std::filesystem::current_path();
        path = std::filesystem::temp_directory_path() /
               ("mervane-test-" + std::to_string(getpid_portable()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
    }
    ~ScopedWorkDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path& Path() const { return path; }

private:
    static int getpid_portable();
    std::filesystem::path previous;
    std::filesystem::path path;
};

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

struct Recorded {
    int level;
    int code;
    std::string text;
    bool operator==(const Recorded& other) const {
        return level == other.level && code == other.code && text == other.text;
    }
};

// Collects the messages of the callback. One recorder at a time.
class MessageRecorder {
public:
    MessageRecorder() { current = this; }
    ~MessageRecorder() { current = nullptr; }
    static void Callback(int level, int code, const char* text) {
        if (current) current->messages.push_back({level, code, text ? text : ""});
    }
    std::vector<Recorded> messages;
    // Texts only, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(m.text);
        return texts;
    }
    // The texts of the messages with this level and code, in order.
    std::vector<std::string> Texts(int level, int code) const {
        std::vector<std::string> texts;
        for (const auto& m : messages)
            if (m.level == level && m.code == code) texts.push_back(m.text);
        return texts;
    }
    bool Contains(const std::string& text) const {
        for (const auto& m : messages)
            if (m.text == text) return true;
        return false;
    }

private:
    static inline MessageRecorder* current = nullptr;
};

inline std::filesystem::path SourceDir() { return MERVANE_SOURCE_DIR; }
inline std::filesystem::path SharedCorpus() { return MERVANE_SHARED_CORPUS; }

}  // namespace testsupport

inline int testsupport::ScopedWorkDir::getpid_portable() { return static_cast<int>(MERVANE_TEST_GETPID()); }
inline std::ostream& operator<<(std::ostream& out, const testsupport::Recorded& m) {
    return out << "{" << m.level << ", " << m.code << ", \"" << m.text << "\"}";
}
