// Loads one firmware file into the block table, as the upgrade dialog does, and says how many
// lines the table got. Exit status 1 and the fault on stderr when the file is refused.
#include "images/CommFile.h"
#include "images/FirmwareFile.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FIRMWARE.hex\n", argv[0]);
        return 2;
    }
    const images::SFirmwareText firmware = images::ReadFirmwareFile(argv[1]);
    if (!firmware.result) {
        std::fprintf(stderr, "%s: %s\n", argv[1], firmware.result.Reason().c_str());
        return 1;
    }
    CCommFile image;
    image.InitImage();
    if (const platform::Result parsed = image.ParseHexText(firmware.text, firmware.lineCount - 1); !parsed) {
        std::fprintf(stderr, "%s: %s\n", argv[1], parsed.Reason().c_str());
        return 1;
    }
    image.BuildBlockTable();
    std::printf("%d lines, first write line %d\n", image.m_nBlockCount, image.m_nFirstWriteBlock);
    return 0;
}
