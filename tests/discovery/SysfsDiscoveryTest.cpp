// Discovery over device trees laid out like the kernel's, built in a temporary directory.
#include "serial/DevicePath.h"
#include "serial/SerialDiscovery.h"
#include "serial/SysfsPorts.h"
#include "tests/discovery/FakeSysfsTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class SysfsDiscovery : public ::testing::Test {
protected:
    CSerInfoArray Discover() {
        CSerInfoArray list;
        // The stale record and the set flag let each test see that a pass clears both before
        // listing.
        list.Add(SSerInfo{"stale", "stale", "stale", 1, "stale"}); // a pass starts from an empty list
        list.MarkCradleAccepted();                                 // and vouches for nothing yet
        DiscoverDeviceTreePorts(list, tree.Root());
        m_bCradleAccepted = list.CradleAccepted();
        return list;
    }

    static std::vector<std::string> PortNames(const CSerInfoArray& list) {
        std::vector<std::string> names;
        for (const SSerInfo& info : list)
            names.push_back(info.portName);
        return names;
    }

    // The device path discovery reports for a tty lies under the fake tree's root, not under the
    // real `/dev`.
    std::string Dev(const std::string& tty) const { return (tree.Root() / "dev" / tty).string(); }

    CFakeSysfsTree tree;
    bool m_bCradleAccepted = false; // what the last Discover said
};

TEST_F(SysfsDiscovery, OneCradleAmongOtherTtysGivesItsRecordAndClearsTheFlag) {
    // The virtual terminal and the platform serial port give no record; only the cradle does.
    tree.AddVirtualTerminal("tty0");
    tree.AddPlatformSerial("ttyS0");
    tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102());

    const CSerInfoArray list = Discover();

    ASSERT_EQ(list.size(), 1u);
    // For a bridge-bound port, the friendly name is a fixed bridge name followed by the port in
    // brackets, and the description is the USB product string. USB ports carry 1 in the fourth
    // field.
    EXPECT_EQ(list[0],
              (SSerInfo{Dev("ttyUSB0"), "ttyUSB0", "Silicon Labs CP210x USB to UART Bridge (ttyUSB0)", 1,
                        "CP2102 USB to UART Bridge Controller"}));
    EXPECT_TRUE(m_bCradleAccepted);
}

TEST_F(SysfsDiscovery, TwoCradlesComeInNaturalOrderAndOtherPortsStayOut) {
    tree.AddUsbSerial("ttyUSB10", 1, CFakeSysfsTree::Cp2102());
    // The FT232R on ttyUSB3 is left out.
    tree.AddUsbSerial("ttyUSB3", 2, CFakeSysfsTree::Ft232r());
    tree.AddUsbSerial("ttyUSB2", 3, CFakeSysfsTree::Cp2102());
    tree.AddPlatformSerial("ttyS0");

    // Natural order puts ttyUSB2 before ttyUSB10, where a plain string comparison would put "10"
    // first.
    EXPECT_EQ(PortNames(Discover()), (std::vector<std::string>{"ttyUSB2", "ttyUSB10"}));
    EXPECT_TRUE(m_bCradleAccepted);
}

TEST_F(SysfsDiscovery, PortsNotBoundToTheBridgeDriverAreNamedByTheirStringsAndSkipped) {
    CFakeSysfsTree::SUsbDevice generic = CFakeSysfsTree::Cp2102(); // same chip, another driver
    generic.driver = "usbserial_generic";
    CFakeSysfsTree::SUsbDevice bare = CFakeSysfsTree::Ft232r();
    bare.manufacturer.clear();
    bare.product.clear();
    tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Ft232r());
    tree.AddUsbSerial("ttyUSB1", 2, generic);
    tree.AddUsbSerial("ttyUSB2", 3, bare);
    tree.AddPlatformSerial("ttyS0");
    tree.AddVirtualTerminal("tty1");

    // `ListSysfsSerialPorts` keeps every serial port except the virtual terminal. Its friendly
    // name is manufacturer, product and bracketed port; a device with neither string gets its port
    // name for both texts. Platform ports carry 0.
    const std::vector<SSerInfo> expected = {
        {Dev("ttyS0"), "ttyS0", "ttyS0", 0, "ttyS0"},
        {Dev("ttyUSB0"), "ttyUSB0", "FTDI FT232R USB UART (ttyUSB0)", 1, "FT232R USB UART"},
        {Dev("ttyUSB1"), "ttyUSB1", "Silicon Labs CP2102 USB to UART Bridge Controller (ttyUSB1)", 1,
         "CP2102 USB to UART Bridge Controller"},
        {Dev("ttyUSB2"), "ttyUSB2", "ttyUSB2", 1, "ttyUSB2"},
    };
    EXPECT_EQ(ListSysfsSerialPorts(tree.Root()), expected);
    // No port here is bound to the bridge driver, so discovery lists none and clears the flag.
    EXPECT_TRUE(Discover().empty());
    EXPECT_FALSE(m_bCradleAccepted);
}

// A device's own USB strings end up in its friendly name: strings that spell the bridge's name and
// a port of their own must not make the run open another device file.
TEST_F(SysfsDiscovery, StringsThatImitateTheBridgeWithAnotherPortAreSkipped) {
    CFakeSysfsTree::SUsbDevice imitation{"ch341", "1a86", "7523", "Silicon Labs CP210x USB to UART",
                                         "Bridge(../../x)"};
    // This yields exactly the friendly name the bridge would get on ttyUSB1, so it is accepted.
    // Its device path still comes from where it was found.
    CFakeSysfsTree::SUsbDevice sameName{"ch341", "1a86", "7523", "Silicon Labs CP210x USB to UART", "Bridge"};
    tree.AddUsbSerial("ttyUSB0", 1, imitation);
    tree.AddUsbSerial("ttyUSB1", 2, sameName);

    const CSerInfoArray list = Discover();
    // Only a name whose port is the one it was found at counts, as the bridge's own does.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].portName, "ttyUSB1");
    EXPECT_EQ(list[0].devicePath, Dev("ttyUSB1"));
}

TEST_F(SysfsDiscovery, AnEntryThatCannotBeReadIsSkipped) {
    // The unreadable entry is skipped rather than ending the pass, so the cradle after it is still
    // listed.
    tree.AddLoopingEntry("ttyA0");
    tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102());

    EXPECT_EQ(PortNames(Discover()), (std::vector<std::string>{"ttyUSB0"}));
}

TEST_F(SysfsDiscovery, AnUnreadableTreeRaisesTheTextErrorWithErrno) {
    struct Case {
        const char* what;
        void (*spoil)(const std::filesystem::path& classDir);
        const char* message;
    };
    // The class directory is removed in one case and replaced by a regular file in the other. Each
    // case expects the same text with a different number in brackets.
    const Case cases[] = {
        {"missing", [](const auto& dir) { std::filesystem::remove_all(dir); },
         "SetupDiGetClassDevs failed. (err=2)"},
        {"a file",
         [](const auto& dir) {
             std::filesystem::remove_all(dir);
             // The temporary stream creates an empty file where the directory was.
             std::ofstream(dir.string());
         },
         "SetupDiGetClassDevs failed. (err=14)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeSysfsTree broken;
        c.spoil(broken.ClassDir());
        CSerInfoArray list;
        try {
            DiscoverDeviceTreePorts(list, broken.Root());
            ADD_FAILURE() << "no error raised";
        } catch (const CDiscoveryError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The no-throw form and the environment's root, which the program and the simulator rely on.
class SysrootDiscovery : public SysfsDiscovery {
protected:
    // Clearing the variable after each test keeps a root set here from reaching later tests.
    void TearDown() override { ::unsetenv("CORVANE_SYSROOT"); }
};

TEST_F(SysrootDiscovery, TheEnvironmentNamesTheRootOfTheDeviceTree) {
    ::unsetenv("CORVANE_SYSROOT");
    // With the variable unset, the root is `/` and device paths lie under the real `/dev`.
    EXPECT_EQ(SysRoot(), std::filesystem::path("/"));
    EXPECT_EQ(DevicePathForPort("ttyUSB0"), "/dev/ttyUSB0");

    tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102());
    ::setenv("CORVANE_SYSROOT", tree.Root().c_str(), 1);
    EXPECT_EQ(DevicePathForPort("ttyUSB0"), Dev("ttyUSB0"));

    CSerInfoArray list;
    // The no-throw form finds the tree only through the environment variable, since it takes no
    // root argument.
    ASSERT_TRUE(DiscoverSerialPortsNoThrow(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].devicePath, Dev("ttyUSB0"));
    EXPECT_TRUE(list.CradleAccepted());
}

TEST_F(SysrootDiscovery, NoThrowReportsTheErrorListsNothingAndCountsTheCradleAbsent) {
    std::filesystem::remove_all(tree.ClassDir());
    ::setenv("CORVANE_SYSROOT", tree.Root().c_str(), 1);
    CSerInfoArray list;
    list.Add(SSerInfo{});
    list.MarkCradleAccepted();

    // The returned result carries the error text instead of throwing, and the list and cradle flag
    // are still cleared.
    EXPECT_EQ(DiscoverSerialPortsNoThrow(list).Reason(), "SetupDiGetClassDevs failed. (err=2)");
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.CradleAccepted());
}

} // namespace
