#include "support/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <unistd.h>
#endif

namespace cli {

std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string PathText(const std::filesystem::path& path) { return path.u8string(); }

#ifdef _WIN32

std::wstring WideText(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8Text(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

std::vector<std::string> ProcessArguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8Text(wide[i]));
    LocalFree(wide);
    return args;
}

bool EnvironmentVariable(const std::string& name, std::string& value) {
    const wchar_t* wide = _wgetenv(WideText(name).c_str());
    if (!wide) return false;
    value = Utf8Text(wide);
    return true;
}

bool LibraryPath(const std::string& utf8, std::string& narrow) {
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8) {
        narrow = utf8;
        return true;
    }
    const std::wstring wide = WideText(utf8);
    if (wide.empty()) {
        narrow.clear();
        return utf8.empty();
    }
    BOOL lost = FALSE;
    const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, &lost);
    if (length <= 0 || lost) return false;
    narrow.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                        length, nullptr, nullptr);
    return true;
}

int WriteFailureReason() {
    const int reason = errno;
    const DWORD system = GetLastError();
    if (reason == EINVAL && (system == ERROR_NO_DATA || system == ERROR_BROKEN_PIPE || system == ERROR_PIPE_NOT_CONNECTED))
        return EPIPE;
    return reason;
}

StandardOutput::StandardOutput() {
    _setmode(1, _O_BINARY);
    // A topology on standard input (`-`) is read as its bytes, as a file is.
    _setmode(0, _O_BINARY);
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // A pipe, a file or the NUL device is no console (the C runtime's isatty
    // takes NUL for one).
    if (handle == INVALID_HANDLE_VALUE || !handle || !GetConsoleMode(handle, &mode)) return;
    // A handle of its own: the tool closes its standard output before the
    // console is put back.
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    console = own;
    consoleMode = mode;
    outputCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    showsColour = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                  SetConsoleMode(own, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

StandardOutput::~StandardOutput() {
    if (!console) return;
    SetConsoleMode(static_cast<HANDLE>(console), consoleMode);
    if (outputCodePage) SetConsoleOutputCP(outputCodePage);
    CloseHandle(static_cast<HANDLE>(console));
}

#else

std::vector<std::string> ProcessArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

bool EnvironmentVariable(const std::string& name, std::string& value) {
    const char* text = std::getenv(name.c_str());
    if (!text) return false;
    value = text;
    return true;
}

bool LibraryPath(const std::string& utf8, std::string& narrow) {
    narrow = utf8;
    return true;
}

int WriteFailureReason() { return errno; }

StandardOutput::StandardOutput() : showsColour(isatty(1) != 0) {}

StandardOutput::~StandardOutput() = default;

#endif

namespace {

// Asked of the system without opening the file: the inputs are opened by the
// call alone, once, and a FIFO under an input's name holds nothing up.
bool Accessible(const std::string& path, bool write) {
#ifdef _WIN32
    return _access(path.c_str(), write ? 2 : 4) == 0;
#else
    return access(path.c_str(), write ? W_OK : R_OK) == 0;
#endif
}

}  // namespace

// Probes that open nothing: a file that the call would replace is left as it
// is when a later probe fails.
std::string ReadProblem(const std::string& path) {
    return Accessible(path, false) ? std::string() : std::strerror(errno);
}

std::string WriteProblem(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target(path);
    if (std::filesystem::exists(target, error)) {
        if (std::filesystem::is_directory(target, error)) return std::strerror(EISDIR);
        return Accessible(path, true) ? std::string() : std::strerror(errno);
    }
#ifdef _WIN32
    return std::string();  // the folder's access list is the call's to find out
#else
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::string();
#endif
}

}  // namespace cli
