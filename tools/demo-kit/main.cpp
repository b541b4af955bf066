// corvane-demo-kit: writes a deterministic demo firmware and default codeplug into a folder.
#include "tools/demo-kit/DemoKit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr const char* kUsage =
    "usage: corvane-demo-kit DIR [--model CODE] [--blocks N]\n"
    "Writes dorvel.kvx (the boot area and N application blocks from block 0x0200, default 300)\n"
    "and CODE.ppg (default VP100US1, the pager simulator's model) into DIR.\n";
}

int main(int argc, char** argv) {
    std::string dir;
    std::string model = "VP100US1";
    int blocks = 300;
    // An option takes the next argument only when one follows. "--model" as the last argument
    // therefore falls through to the usage error, because it starts with '-'. The first bare
    // argument is the folder, and a second bare argument is an error.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--model" && i + 1 < argc) {
            model = argv[++i];
        } else if (arg == "--blocks" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so "--blocks x" writes only the boot
            // area.
            blocks = std::atoi(argv[++i]);
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (dir.empty() && arg[0] != '-') {
            dir = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // The model code must be exactly 8 characters. Exit code 2 means a usage error and 1 means a
    // failed write.
    if (dir.empty() || model.size() != 8 || blocks < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (!demokit::WriteKit(dir, model, blocks, &error)) {
        std::fprintf(stderr, "corvane-demo-kit: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
