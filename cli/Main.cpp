// mervane: the command-line host of the library.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "Cli.h"
#include "support/Platform.h"

#ifdef _WIN32
#include <io.h>
#define MERVANE_WRITE _write
#define MERVANE_CLOSE _close
#else
#include <unistd.h>
#define MERVANE_WRITE write
#define MERVANE_CLOSE close
#endif

namespace {

constexpr int kStdoutDescriptor = 1;

bool SetAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

cli::Environment ProcessEnvironment(const cli::StandardOutput& standardOutput) {
    cli::Environment environment;
    environment.stdoutIsTerminal = standardOutput.ShowsColour();
    environment.noColor = SetAndNotEmpty("NO_COLOR");
    const char* term = std::getenv("TERM");
    environment.dumbTerminal = term && std::strcmp(term, "dumb") == 0;
    return environment;
}

// Standard output written straight to its descriptor, so that the first
// failed write keeps its reason (a full disk, a closed descriptor) for the
// message at the end, and the close is checked too: with a buffer, a write
// often fails only at the last flush.
class StdoutBuffer : public std::streambuf {
public:
    StdoutBuffer() { setp(buffer, buffer + sizeof buffer); }
    StdoutBuffer(const StdoutBuffer&) = delete;
    StdoutBuffer& operator=(const StdoutBuffer&) = delete;

    // Flushes and closes; 0 when everything written reached the descriptor,
    // else the errno of the first failure.
    int Close() {
        Drain();
        if (MERVANE_CLOSE(kStdoutDescriptor) != 0) Fail();
        return error;
    }

protected:
    int_type overflow(int_type c) override {
        Drain();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override {
        Drain();
        return error ? -1 : 0;
    }

private:
    // After a failure the rest is dropped: the command has failed already.
    void Drain() {
        const char* next = pbase();
        while (!error && next < pptr()) {
            const auto written = MERVANE_WRITE(kStdoutDescriptor, next, static_cast<unsigned>(pptr() - next));
            if (written > 0) {
                next += written;
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                Fail();
            }
        }
        setp(buffer, buffer + sizeof buffer);
    }
    void Fail() {
        const int reason = cli::WriteFailureReason();
        if (!error) error = reason ? reason : EIO;
    }

    char buffer[1 << 16];
    int error = 0;
};

// The whole tool in the process; everything but the leftovers is closed
// and freed on return.
int RunProcess(int argc, char** argv, cli::Leftovers& leftovers) {
    const std::vector<std::string> args = cli::ProcessArguments(argc, argv);
    const cli::StandardOutput standardOutput;
    StdoutBuffer stdoutBuffer;
    std::ostream out(&stdoutBuffer);
    cli::Io io{out, std::cerr, ProcessEnvironment(standardOutput), &std::cin, &leftovers};
    const int status = cli::RunCli(args, io);
    const int error = stdoutBuffer.Close();
    if (!error) return status;
    std::cerr << "mervane: cannot write to standard output: " << std::strerror(error) << "\n";
    // A command that ended in trouble (status 2) keeps that status.
    return status == cli::kExitUsage ? cli::kExitUsage : cli::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Leftovers leftovers;
    const int status = RunProcess(argc, argv, leftovers);
    // The process ends without unwinding main: the leftovers go with the
    // process's memory rather than block by block.
    std::exit(status);
}
