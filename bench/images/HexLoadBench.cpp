// Loading a full 128 KiB firmware image from Intel HEX, as a whole process: the block-table
// loader against `objcopy -I ihex -O binary` on the same file. Prints the median wall time and
// the peak resident memory of each, and the same for `true` as the cost of starting any program.
//
// usage: bench_hex_load [RUNS]   (default 41; the two programs run alternately)
#include "tools/demo-kit/DemoKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kImageSize = 0x20000;
constexpr unsigned kRecordBytes = 16;
constexpr unsigned kSegmentSpan = 0x10000;

// Every 16-byte block holds data (never all FF); a type 02 record opens each 64 KiB.
std::string FullImageHex() {
    std::mt19937 random(2017);
    std::string text;
    for (unsigned address = 0; address < kImageSize; address += kRecordBytes) {
        if (address % kSegmentSpan == 0)
            text += demokit::HexRecord(0x02, 0, {address >> 12 & 0xFF, 0x00}) + "\r\n";
        std::vector<unsigned> data(kRecordBytes);
        for (unsigned& byte : data)
            byte = random() % 0xFF; // 0x00 to 0xFE
        text += demokit::HexRecord(0x00, address % kSegmentSpan, data) + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

struct SRun {
    double ms;
    long maxRssKb;
    int status;
};

// fork rather than posix_spawn: a spawned child shares this process's memory until it execs, and
// the kernel counts that memory's peak into the child's, which would hide the programs' own peaks.
SRun RunOnce(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return {0, 0, -1};
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

void Report(const char* name, std::vector<SRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const SRun& a, const SRun& b) { return a.ms < b.ms; });
    long peak = 0;
    for (const SRun& run : runs)
        peak = std::max(peak, run.maxRssKb);
    std::printf("%-28s median %7.3f ms  (min %7.3f, max %7.3f)  peak RSS %6.2f MB\n", name,
                runs[runs.size() / 2].ms, runs.front().ms, runs.back().ms, peak / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-hexbench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string hex = dir + "/dorvel.kvx";
    const std::string bin = dir + "/image.bin";
    {
        const std::string text = FullImageHex();
        std::ofstream(hex, std::ios::binary) << text;
        std::printf("image: %u bytes in %zu bytes of Intel HEX, %d runs each\n", kImageSize, text.size(),
                    runs);
    }

    const std::vector<std::string> loader{HEX_LOAD_PROBE, hex};
    const std::vector<std::string> objcopy{"objcopy", "-I", "ihex", "-O", "binary", hex, bin};
    const std::vector<std::string> floor{"true"}; // what starting any program costs
    std::vector<SRun> loaderRuns;
    std::vector<SRun> objcopyRuns;
    std::vector<SRun> floorRuns;
    int result = 0;
    for (int i = 0; i < runs; ++i) {
        loaderRuns.push_back(RunOnce(loader));
        objcopyRuns.push_back(RunOnce(objcopy));
        floorRuns.push_back(RunOnce(floor));
        if (loaderRuns.back().status != 0 || objcopyRuns.back().status != 0) {
            std::fprintf(stderr, "a run failed (loader %d, objcopy %d)\n", loaderRuns.back().status,
                         objcopyRuns.back().status);
            result = 1;
            break;
        }
    }
    if (result == 0) {
        Report("block-table loader", loaderRuns);
        Report("objcopy -I ihex -O binary", objcopyRuns);
        Report("true (process start floor)", floorRuns);
    }
    std::filesystem::remove_all(dir);
    return result;
}
