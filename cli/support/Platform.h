// What differs between the systems the tool runs on: how it gets its
// arguments, how it names files, and how it sets up its standard output.
// Every path the tool holds is UTF-8 text, as its arguments are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// A path made from UTF-8 text and the UTF-8 text of a path. On Windows a
// std::filesystem::path made from a plain narrow string reads it in neither
// UTF-8 nor the code page, so the tool makes and reads its paths only here.
std::filesystem::path FsPath(const std::string& utf8);
std::string PathText(const std::filesystem::path& path);

// The arguments after the program name, as UTF-8: on Windows from the wide
// command line, so that no name is lost to the code page.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// The value of an environment variable as UTF-8; false when it is not set.
bool EnvironmentVariable(const std::string& name, std::string& value);

// The path as the library takes it: narrow text in the process's code page.
// The tool's manifest asks Windows for UTF-8 as that code page, so the text
// is the same there too; where Windows is too old for that, it is converted,
// and false comes back when the code page cannot spell the path.
bool LibraryPath(const std::string& utf8, std::string& narrow);

#ifdef _WIN32
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
#endif

// errno of a write or close that just failed. The Windows C runtime reports
// a pipe that its reader has closed as EINVAL; that is EPIPE here, as on Linux.
int WriteFailureReason();

// Standard output set up for the tool while it lives, and put back as it
// was at the end. On Windows the output is binary (the bytes are those that
// Linux writes: LF line ends, images unchanged) and a console is switched to
// UTF-8 and to its escape-sequence processing; elsewhere nothing changes.
// Empty when the file at `path` (in the library's code page) can be read,
// else the system's reason ("Permission denied").
std::string ReadProblem(const std::string& path);
// Empty when the file at `path` can be replaced, or made in its folder, else
// the system's reason. Nothing is written.
std::string WriteProblem(const std::string& path);

class StandardOutput {
public:
    StandardOutput();
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // A terminal that shows the colour sequences: on Windows a console whose
    // escape-sequence processing could be switched on.
    bool ShowsColour() const { return showsColour; }

private:
    bool showsColour = false;
#ifdef _WIN32
    void* console = nullptr;
    unsigned long consoleMode = 0;
    unsigned int outputCodePage = 0;
#endif
};

}  // namespace cli
