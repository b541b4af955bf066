// A cradle counts only once udev has finished with it and two idle checks agree; the port chosen in
// System Configuration follows its cradle to another port name.
#include "serial/CradlePresence.h"
#include "serial/PortChoice.h"
#include "serial/SerialDiscovery.h"
#include "serial/SysfsPorts.h"
#include "tests/discovery/FakeSysfsTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SettledCradle : public ::testing::Test {
protected:
    std::vector<std::string> Discover() { return Discover(tree, m_choice, &m_bCradleAccepted); }
    static std::vector<std::string> Discover(const CFakeSysfsTree& in, SPortChoice& choice,
                                             bool* cradleAccepted = nullptr) {
        CSerInfoArray list;
        DiscoverDeviceTreePorts(list, in.Root(), &choice);
        if (cradleAccepted)
            *cradleAccepted = list.CradleAccepted();
        std::vector<std::string> names;
        for (const SSerInfo& info : list)
            names.push_back(info.portName);
        return names;
    }

    void Choose(const std::string& port) { Choose(tree, m_choice, port); }
    static void Choose(const CFakeSysfsTree& in, SPortChoice& choice, const std::string& port) {
        choice.m_bPortChosen = 1;
        choice.m_bAutoSelectPort = 0;
        choice.m_strChosenPort.Set(port);
        choice.m_strChosenSerial.Set(UsbSerialNumber(port, in.Root()));
    }

    CFakeSysfsTree tree;
    SPortChoice m_choice;           // what System Configuration left
    bool m_bCradleAccepted = false; // what the last Discover() said
};

// brltty and ModemManager open a new port within its first second: until udev is done the
// cradle is neither listed nor counted.
TEST_F(SettledCradle, ACradleUdevHasNotFinishedWithIsNotThereYet) {
    tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102(), false);
    EXPECT_TRUE(Discover().empty());
    EXPECT_FALSE(m_bCradleAccepted);

    tree.Settle("ttyUSB0");
    EXPECT_EQ(Discover(), (std::vector<std::string>{"ttyUSB0"}));
    EXPECT_TRUE(m_bCradleAccepted);
}

TEST_F(SettledCradle, TheSerialNumberIsTheCradlesWhateverItsPortName) {
    tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102());
    tree.AddUsbSerial("ttyUSB1", 2, CFakeSysfsTree::Cp2102());
    tree.AddPlatformSerial("ttyS0");
    EXPECT_EQ(UsbSerialNumber("ttyUSB0", tree.Root()), CFakeSysfsTree::SerialOf(1));
    EXPECT_EQ(UsbSerialNumber("ttyUSB1", tree.Root()), CFakeSysfsTree::SerialOf(2));
    for (const char* none : {"ttyS0", "ttyUSB7", "", "../ttyUSB0"})
        EXPECT_EQ(UsbSerialNumber(none, tree.Root()), "") << none;
}

// A replug while the old port is still held comes back under the next number; another cradle may
// meanwhile sit on the old name. The choice goes with the cradle, not with the name.
TEST_F(SettledCradle, TheChosenPortFollowsItsCradleToANewName) {
    struct Case {
        const char* name;
        bool otherCradleOnOldName;
    };
    for (const Case& c : {Case{"old name gone", false}, Case{"old name taken by another", true}}) {
        SCOPED_TRACE(c.name);
        CFakeSysfsTree machine;
        SPortChoice choice;
        machine.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102());
        machine.AddUsbSerial("ttyUSB3", 4, CFakeSysfsTree::Cp2102());
        Discover(machine, choice);
        Choose(machine, choice, "ttyUSB0");
        ASSERT_EQ(choice.m_strChosenSerial.Get(), CFakeSysfsTree::SerialOf(1));

        machine.Remove("ttyUSB0", 1);
        machine.AddUsbSerial("ttyUSB1", 1, CFakeSysfsTree::Cp2102());
        if (c.otherCradleOnOldName)
            machine.AddUsbSerial("ttyUSB0", 2, CFakeSysfsTree::Cp2102());
        EXPECT_EQ(Discover(machine, choice).size(), c.otherCradleOnOldName ? 3u : 2u);
        EXPECT_EQ(choice.m_strChosenPort.Get(), "ttyUSB1");
    }
}

TEST_F(SettledCradle, AChosenCradleThatStaysKeepsItsPortAndAMissingOneChangesNothing) {
    tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102());
    tree.AddUsbSerial("ttyUSB1", 2, CFakeSysfsTree::Cp2102());
    Choose("ttyUSB1");
    Discover();
    EXPECT_EQ(m_choice.m_strChosenPort.Get(), "ttyUSB1");
    tree.Remove("ttyUSB1", 2);
    Discover();
    EXPECT_EQ(m_choice.m_strChosenPort.Get(), "ttyUSB1"); // nothing to follow it to
}

TEST(CradlePresence, ChangesOnlyWhenTwoChecksInARowAgree) {
    struct Case {
        std::vector<bool> found;
        std::vector<bool> present;
    };
    const Case cases[] = {
        {{true}, {false}},
        {{true, true}, {false, true}},
        {{true, false, true, false}, {false, false, false, false}},
        {{true, true, false, true, false, false}, {false, true, true, true, true, false}},
        {{false, false, true, true, true}, {false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        CCradlePresence presence;
        std::vector<bool> seen;
        for (bool found : c.found)
            seen.push_back(presence.Update(found));
        EXPECT_EQ(seen, c.present) << ::testing::PrintToString(c.found);
    }
}

} // namespace
