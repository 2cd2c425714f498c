// mervane-topogen: writes a generated topology and its resource file.
//
//   mervane-topogen [--seed N] [--modules N] [--product TYPE] [--subtype N] [--loops N]
//                   [--aec-chains N] [--aec-cycles] [--no-cross-dsp-load]
//                   [--shape drawn|random] [--aec-sources N]
//                   TOPOLOGY_FILE RESOURCE_FILE
//
// --aec-sources is the number of AEC sources of the random shape.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testkit/TopologyGenerator.h"

namespace {

// The text goes to the error stream even for --help, so standard output stays empty on each path
// through main. The option list is written by hand, so an option added to the loop in main has to
// be added here as well.
void Usage() {
    std::fprintf(stderr,
                 "usage: mervane-topogen [--seed N] [--modules N] [--product TYPE] [--subtype N] [--loops N]\n"
                 "                       [--aec-chains N] [--aec-cycles] [--no-cross-dsp-load]\n"
                 "                       [--shape drawn|random] [--aec-sources N]\n"
                 "                       TOPOLOGY_FILE RESOURCE_FILE\n");
}

// Accepts a whole decimal number within low and high, both included, and leaves value alone on
// failure. An empty text is caught by end == text and "12x" by the character left at end. The
// errno test is needed for the seed: 9223372036854775808 overflows, strtoll answers with the
// largest long long, and that would pass the seed's upper bound of INT64_MAX.
bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Binary mode and the explicit size write the bytes exactly as they are in the string. A failed
// write leaves a partial file behind.
bool WriteText(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may only reach the disk, and fail, at that point.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    topogen::Options options;
    const char* files[2] = {nullptr, nullptr};
    int fileCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long long value = 0;
        // Reads the argument after the current option into value and steps i past it, so that
        // "--loops -1" takes -1 as the number and not as an unknown option. A missing or bad
        // number ends the process with status 2.
        auto number = [&](long long low, long long high) {
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], low, high, value)) {
                std::fprintf(stderr, "mervane-topogen: %s needs a number from %lld to %lld\n", arg.c_str(), low, high);
                std::exit(2);
            }
            ++i;
        };
        if (arg == "--seed") {
            number(0, INT64_MAX);
            options.seed = static_cast<uint64_t>(value);
        } else if (arg == "--modules") {
            number(1, 10000000);
            options.modules = static_cast<int>(value);
        } else if (arg == "--product") {
            number(0, 1000);
            options.productType = static_cast<int>(value);
        } else if (arg == "--subtype") {
            number(0, 1000);
            options.subtype = static_cast<int>(value);
        } else if (arg == "--loops") {
            number(-1, 1000000);
            options.loops = static_cast<int>(value);
        } else if (arg == "--aec-chains") {
            number(-1, 1000000);
            options.aecChains = static_cast<int>(value);
        } else if (arg == "--aec-sources") {
            number(0, 1000000);
            options.aecSources = static_cast<int>(value);
        } else if (arg == "--shape" && i + 1 < argc && (std::strcmp(argv[i + 1], "drawn") == 0 ||
                                                        std::strcmp(argv[i + 1], "random") == 0)) {
            // This branch is entered only when a valid shape word follows. A missing or different
            // word falls to the next branch, which reports it, so the order of the two matters.
            options.shape = std::strcmp(argv[++i], "random") == 0 ? topogen::Shape::Random : topogen::Shape::Drawn;
        } else if (arg == "--shape") {
            std::fprintf(stderr, "mervane-topogen: --shape needs drawn or random\n");
            return 2;
        } else if (arg == "--aec-cycles") {
            options.aecCycles = true;
        } else if (arg == "--no-cross-dsp-load") {
            options.crossDspLoad = false;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" or "--" ends up here too, so a file whose name starts with a dash has to
            // be given as "./-name".
            std::fprintf(stderr, "mervane-topogen: unknown option %s\n", arg.c_str());
            Usage();
            return 2;
        } else if (fileCount < 2) {
            files[fileCount++] = argv[i];
        } else {
            Usage();
            return 2;
        }
    }
    if (fileCount != 2) {
        Usage();
        return 2;
    }
    // Generation starts only once the whole command line has been accepted, so a usage error
    // touches neither file.
    const topogen::Generated generated = topogen::Generate(options);
    // The topology is written first. If the resource file then fails, the topology file stays on
    // disk although the status is 1.
    for (int k = 0; k < 2; ++k) {
        if (!WriteText(files[k], k == 0 ? generated.topology : generated.resource)) {
            std::fprintf(stderr, "mervane-topogen: cannot write %s\n", files[k]);
            return 1;
        }
    }
    return 0;
}
