// Helpers shared by the tests: a private working folder (the library writes
// dsplog.txt and flowchart.db into the current directory), file helpers and a
// message recorder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/PrivateFolder.h"
#include "mervane/mervane.h"

namespace testsupport {

// Makes a fresh folder and enters it; leaves and removes it on destruction.
class ScopedWorkDir {
public:
    const std::filesystem::path& Path() const { return folder.Path(); }

private:
    // Members go in reverse order: the folder is left before it is removed.
    fuzzcall::PrivateFolder folder{"mervane-test-"};
    fuzzcall::InFolder inside{folder.Path()};
};

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& file) { return fuzzcall::ReadBytes(file).value_or(""); }

inline void WriteFile(const std::filesystem::path& file, const std::string& text) { fuzzcall::WriteBytes(file, text); }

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

// The bundled example that the file tests compile.
inline std::filesystem::path TwoDspExample() { return SourceDir() / "examples" / "base-two-dsp"; }

// Entered while it lives: a fresh folder holding the two-DSP example's
// inputs as topology.json and resource.json.
class ExampleWorkDir {
public:
    ExampleWorkDir() {
        WriteFile("topology.json", ReadFile(TwoDspExample() / "topology.json"));
        WriteFile("resource.json", ReadFile(TwoDspExample() / "dsp_resource.json"));
    }
    const std::filesystem::path& Path() const { return dir.Path(); }

private:
    ScopedWorkDir dir;
};

inline bool HasMessage(const std::vector<Recorded>& messages, const Recorded& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// A bundled example: examples/NAME/ with topology.json, dsp_resource.json and
// a file `product` holding "TYPE SUBTYPE".
struct BundledExample {
    std::string name;
    std::string topology;
    std::string resource;
    int type = 0;
    int subtype = 0;
};

// Every bundled example, by name.
inline std::vector<BundledExample> BundledExamples() {
    std::vector<BundledExample> examples;
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / "examples")) {
        if (!std::filesystem::exists(entry.path() / "product")) continue;
        BundledExample example;
        example.name = entry.path().filename().string();
        example.topology = ReadFile(entry.path() / "topology.json");
        example.resource = ReadFile(entry.path() / "dsp_resource.json");
        std::ifstream(entry.path() / "product") >> example.type >> example.subtype;
        examples.push_back(example);
    }
    std::sort(examples.begin(), examples.end(),
              [](const BundledExample& a, const BundledExample& b) { return a.name < b.name; });
    return examples;
}
inline std::filesystem::path SharedCorpus() { return MERVANE_SHARED_CORPUS; }

}  // namespace testsupport

inline std::ostream& operator<<(std::ostream& out, const testsupport::Recorded& m) {
    return out << "{" << m.level << ", " << m.code << ", \"" << m.text << "\"}";
}
