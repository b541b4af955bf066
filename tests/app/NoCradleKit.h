#pragma once
// A device tree without a cradle and a Samples folder with the smallest firmware file a run
// accepts (one boot byte, one application byte), named through the environment while it lives:
// a run started here stops at its Communication Error box.
#include "images/SamplesDir.h"
#include "tests/discovery/FakeSysfsTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

class CNoCradleKit {
public:
    CNoCradleKit() {
        ::setenv("CORVANE_SYSROOT", m_tree.Root().c_str(), 1);
        const auto samples = m_tree.Root() / "Samples";
        std::filesystem::create_directories(samples);
        std::ofstream(samples / "dorvel.kvx") << ":0100000000FF\r\n:0120000000DF\r\n:00000001FF\r\n";
        ::setenv(images::kSamplesDirVariable, samples.c_str(), 1);
    }
    ~CNoCradleKit() {
        ::unsetenv("CORVANE_SYSROOT");
        ::unsetenv(images::kSamplesDirVariable);
    }
    CNoCradleKit(const CNoCradleKit&) = delete;
    CNoCradleKit& operator=(const CNoCradleKit&) = delete;

private:
    CFakeSysfsTree m_tree;
};
