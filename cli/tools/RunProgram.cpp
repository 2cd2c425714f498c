/*
 * Runs another program to its end, with its standard error going to a file, and sorts the outcome
 * into exited, missing or failed. Each platform has its own RunProgram with the same steps: create
 * the error file, start the program, wait, translate how it ended. Standard input and output stay
 * those of the calling process. WindowsCommandLine stands outside the platform branches, so it is
 * compiled everywhere.
 */
#include "tools/RunProgram.h"

#include <cstdio>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "support/Platform.h"
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace cli::tools {

namespace {

ProgramRun Failed(std::string problem) {
    ProgramRun run;
    run.outcome = ProgramRun::Outcome::kFailed;
    run.problem = std::move(problem);
    return run;
}

// Kept apart from Failed so that a caller can tell a program that was not found from one that
// could not be started or ended badly.
ProgramRun Missing(const std::string& program, const std::string& reason) {
    ProgramRun run;
    run.outcome = ProgramRun::Outcome::kMissing;
    run.problem = "cannot run " + program + ": " + reason;
    return run;
}

ProgramRun Exited(int exitCode) {
    ProgramRun run;
    run.outcome = ProgramRun::Outcome::kExited;
    run.exitCode = exitCode;
    return run;
}

}  // namespace

// Joins the arguments into the one string that Windows passes to a program, quoted so that the
// usual C runtime rules split it into the same arguments again.
std::string WindowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty()) line += ' ';
        // An empty argument must be quoted too: without its pair of quotes it would vanish from
        // the line and the later arguments would move up.
        if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += argument;
            continue;
        }
        // Backslashes are plain characters except in a run that ends at a
        // quote, where each pair gives one; the closing quote counts as such.
        line += '"';
        size_t backslashes = 0;
        for (char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Before a quote the run is doubled and one more backslash escapes the quote itself:
            // one backslash and a quote become three backslashes and a quote. Before any other
            // character the run is written as it was.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // A run at the very end stands before the closing quote, so it is doubled: a folder name
        // with a space that ends in one backslash gets two. With one, the closing quote would be
        // read as part of the argument.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

#ifdef _WIN32

namespace {

std::string SystemMessage(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// Closed on every path.
struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OwnedHandle() {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// Exit codes from 0xC0000000 up are the exceptions that ended a program
// (0xC0000005, an access violation), not codes that it chose.
constexpr DWORD kFirstExceptionCode = 0xC0000000;

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& errorFile) {
    // The child can use the file as its standard error only if the handle is inheritable and
    // CreateProcessW is told to inherit handles; both are needed.
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    OwnedHandle errors;
    errors.handle = CreateFileW(WideText(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errors.handle == INVALID_HANDLE_VALUE)
        return Failed("cannot create " + errorFile + ": " + SystemMessage(GetLastError()));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag all three standard handles are taken from the structure, so input and output
    // have to be filled in as well, although only the error output is redirected.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = errors.handle;

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // CreateProcessW may write into the command line, so it is given a buffer of its own that can
    // be changed.
    std::wstring commandLine = WideText(WindowsCommandLine(argv));
    // A path is run as it is; a bare name is looked up the Windows way.
    const bool hasFolder = program.find_first_of("/\\:") != std::string::npos;
    const std::wstring application = WideText(program);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(hasFolder ? application.c_str() : nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &started)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Missing(program, SystemMessage(error));
        return Failed("cannot run " + program + ": " + SystemMessage(error));
    }
    // Both handles belong to the caller once the process has started, so the thread's is owned
    // here as well, though nothing else uses it.
    OwnedHandle process, thread;
    process.handle = started.hProcess;
    thread.handle = started.hThread;
    DWORD exitCode = 0;
    if (WaitForSingleObject(process.handle, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.handle, &exitCode))
        return Failed("cannot wait for " + program + ": " + SystemMessage(GetLastError()));
    if (exitCode >= kFirstExceptionCode) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(exitCode));
        return Failed(program + " ended by exception " + hex);
    }
    return Exited(static_cast<int>(exitCode));
}

#else

namespace {

// Remembers whether the init worked, so that the destructor destroys only what was set up. It
// cannot be copied, as two owners would destroy the same actions twice.
class SpawnActions {
public:
    SpawnActions() { ready = posix_spawn_file_actions_init(&actions) == 0; }
    ~SpawnActions() {
        if (ready) posix_spawn_file_actions_destroy(&actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool Ready() const { return ready; }
    posix_spawn_file_actions_t* Get() { return &actions; }

private:
    posix_spawn_file_actions_t actions;
    bool ready = false;
};

// Closed on every path; the child gets its own copy as descriptor 2.
struct OwnedDescriptor {
    int fd = -1;
    ~OwnedDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& errorFile) {
    // Opened here rather than by the spawn, so that a spawn that fails with
    // "no such file" means the program and nothing else.
    OwnedDescriptor errors;
    // O_CLOEXEC keeps this descriptor itself out of the started program; the copy made as
    // descriptor 2 does not carry the flag and stays open there.
    errors.fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (errors.fd < 0) return Failed("cannot create " + errorFile + ": " + std::strerror(errno));
    SpawnActions actions;
    if (!actions.Ready() || posix_spawn_file_actions_adddup2(actions.Get(), errors.fd, STDERR_FILENO) != 0)
        return Failed("cannot set up the run of " + program);

    // The strings have to be complete before their pointers are gathered, since growing the vector
    // could move them, and they must live until the spawn.
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvText) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // The error is the return value, not errno. A name without a slash is searched for in PATH.
    const int error = posix_spawnp(&child, program.c_str(), actions.Get(), nullptr, argv.data(), environ);
    if (error == ENOENT) return Missing(program, std::strerror(error));
    if (error != 0) return Failed("cannot run " + program + ": " + std::strerror(error));

    int status = 0;
    // A signal to this process can interrupt the wait; it is then repeated, or the child's exit
    // code would be lost.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return Failed(std::string("cannot wait for ") + program + ": " + std::strerror(errno));
    }
    if (WIFEXITED(status)) return Exited(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return Failed(program + " killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")");
    return Failed(program + " did not end normally");
}

#endif

}  // namespace cli::tools
