/*
 * Checks the helpers that build and remove a fake sysfs and /dev tree for a simulated cradle on
 * ttyUSB<n> below a temporary root. Each test creates trees with CreateCradleTree, then
 * ExpectCradle follows the links the way discovery does: class entry, device port, driver links,
 * the USB device's attribute files and the /dev link to the pty. Removal is checked to take out
 * only what one cradle added, even when another cradle or a foreign entry shares the directories.
 */
#include "tools/pager-sim/CradleTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace pagersim;

namespace {

// Only the first line of the attribute file is returned, so a missing file or an empty one reads
// as an empty string.
std::string Attribute(const fs::path& path) {
    std::ifstream file(path);
    std::string value;
    std::getline(file, value);
    return value;
}

class CradleTreeTest : public ::testing::Test {
protected:
    // What discovery relies on for ttyUSB<n>.
    void ExpectCradle(int n, const std::string& ttyPath) {
        SCOPED_TRACE("ttyUSB" + std::to_string(n));
        const std::string tty = "ttyUSB" + std::to_string(n);
        const fs::path classEntry = root / "sys/class/tty" / tty;
        ASSERT_TRUE(fs::is_symlink(classEntry));
        // A relative target keeps the class entry resolving inside the temporary root rather than
        // the host's own /sys.
        EXPECT_TRUE(fs::read_symlink(classEntry).is_relative());
        const fs::path port = fs::canonical(classEntry / "device");
        EXPECT_EQ(port, fs::canonical(CradlePortDirectory(root, n)));
        EXPECT_EQ(port.filename(), tty);
        EXPECT_EQ(fs::read_symlink(port / "driver").filename(), "cp210x");
        EXPECT_EQ(fs::canonical(port / "driver"), fs::canonical(root / "sys/bus/usb-serial/drivers/cp210x"));
        // The port directory is bound to the usb-serial cp210x driver, and its parent to the
        // usb-level one; both links must resolve into the tree's own bus directories.
        EXPECT_EQ(fs::canonical(port.parent_path() / "driver"),
                  fs::canonical(root / "sys/bus/usb/drivers/cp210x"));
        const fs::path usbDevice = port.parent_path().parent_path();
        // The USB device name is the number plus one, so ttyUSB0 sits under 1-1 and ttyUSB2 under
        // 1-3.
        EXPECT_EQ(usbDevice.filename(), "1-" + std::to_string(n + 1));
        EXPECT_EQ(Attribute(usbDevice / "idVendor"), "10c4");
        EXPECT_EQ(Attribute(usbDevice / "idProduct"), "ea60");
        EXPECT_EQ(Attribute(usbDevice / "manufacturer"), "Silicon Labs");
        EXPECT_EQ(Attribute(usbDevice / "product"), "CP2102 USB to UART Bridge Controller");
        // Any serial value passes, but the file must be present and not empty.
        EXPECT_FALSE(Attribute(usbDevice / "serial").empty());
        EXPECT_EQ(fs::read_symlink(root / "dev" / tty), ttyPath);
    }

    const testsupport::TempDir m_dir{"cradle-tree"};
    const fs::path root = m_dir.Path();
};

TEST_F(CradleTreeTest, TwoCradlesShareARootAndLeaveNothingBehind) {
    std::string error;
    ASSERT_TRUE(CreateCradleTree(root, 0, "/dev/pts/90", &error)) << error;
    ASSERT_TRUE(CreateCradleTree(root, 2, "/dev/pts/91", &error)) << error;
    ExpectCradle(0, "/dev/pts/90");
    ExpectCradle(2, "/dev/pts/91");
    // A tree for a number already in use is refused, and the error must name the tty.
    EXPECT_FALSE(CreateCradleTree(root, 2, "/dev/pts/92", &error));
    EXPECT_NE(error.find("ttyUSB2"), std::string::npos);

    RemoveCradleTree(root, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "sys/class/tty/ttyUSB0")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "dev/ttyUSB0")));
    ExpectCradle(2, "/dev/pts/91");

    RemoveCradleTree(root, 2);
    // Once the last cradle is gone, the shared directories go too, leaving the root empty.
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(CradleTreeTest, KeepsWhatOthersPutIntoTheSharedDirectories) {
    fs::create_directories(root / "sys/class/tty/ttyS0");
    ASSERT_TRUE(CreateCradleTree(root, 1, "/dev/pts/93"));
    RemoveCradleTree(root, 1);
    EXPECT_TRUE(fs::is_directory(root / "sys/class/tty/ttyS0"));
    // The foreign ttyS0 entry survives removal, while directories only the cradle needed, such as
    // sys/devices, are taken away.
    EXPECT_FALSE(fs::exists(root / "sys/devices"));
}

} // namespace
