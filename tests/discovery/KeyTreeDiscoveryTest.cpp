// The methods of older systems, over in-memory OS facts and key trees, and the record list.
#include "platform/OsInfo.h"
#include "serial/RegistryPorts.h"
#include "serial/SerialDiscovery.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

class CFakeOs : public platform::OsInfo {
public:
    // The error defaults to 0, which makes every version query succeed with major version `major`,
    // minor version 0 and platform id `platformId`.
    CFakeOs(std::uint32_t major, std::uint32_t platformId, unsigned long error = 0)
        : m_info{major, 0, platformId}, m_error(error) {}
    // Both out-parameters are filled before returning, so a caller sees the error code and the
    // version fields even when the query fails because `m_error` is nonzero.
    bool QueryVersion(platform::OsVersionInfo& info, unsigned long& error) const override {
        error = m_error;
        info = m_info;
        return m_error == 0;
    }

private:
    platform::OsVersionInfo m_info;
    unsigned long m_error;
};

// One node of an in-memory key tree; subkeys enumerate in the order they were added.
struct SNode {
    // When false, `CFakeKey::OpenSubKey` returns null for this node, but `EnumSubKey` on its
    // parent still lists its name; the tests use this to make an open fail at a chosen depth.
    bool openable = true;
    // A vector of pairs keeps insertion order for `EnumSubKey`. The shared pointers let a
    // `CFakeKey` hold a node alive independently of the tree.
    std::vector<std::pair<std::string, std::shared_ptr<SNode>>> subkeys;
    std::map<std::string, std::string> values;

    // Finds the first child with exactly this name, or appends a new empty one. Comparison is
    // case-sensitive, so `*pnp0501` and `*PNP0501` become two separate children.
    SNode& Sub(const std::string& name) {
        for (auto& [subName, node] : subkeys) {
            if (subName == name)
                return *node;
        }
        return *subkeys.emplace_back(name, std::make_shared<SNode>()).second;
    }
    // A port instance: Enum\<enumerator>\<device>\<instance> with its values.
    SNode& Instance(const std::string& enumerator, const std::string& device, const std::string& instance,
                    std::map<std::string, std::string> instanceValues) {
        // Each `Sub` call reuses an existing level, so instances added under the same enumerator
        // and device share those nodes.
        SNode& node = Sub("Enum").Sub(enumerator).Sub(device).Sub(instance);
        // Replaces any values already on that instance rather than merging with them.
        node.values = std::move(instanceValues);
        return node;
    }
};

// A read-only key over an `SNode`, so discovery code can walk an in-memory tree through the
// `CRegistryKey` calls.
class CFakeKey : public CRegistryKey {
public:
    explicit CFakeKey(std::shared_ptr<const SNode> node) : m_node(std::move(node)) {}
    // Only the first child with the exact name is considered. An unknown name and an unopenable
    // child both give null.
    std::unique_ptr<CRegistryKey> OpenSubKey(const std::string& name) const override {
        for (const auto& [subName, node] : m_node->subkeys) {
            if (subName == name)
                return node->openable ? std::make_unique<CFakeKey>(node) : nullptr;
        }
        return nullptr;
    }
    // An index at or past the child count returns false, which is how enumeration is ended.
    bool EnumSubKey(std::size_t index, std::string& name) const override {
        if (index >= m_node->subkeys.size())
            return false;
        name = m_node->subkeys[index].first;
        return true;
    }
    // The value name must match exactly; a missing value leaves `value` untouched and returns
    // false.
    bool QueryValue(const std::string& name, std::string& value) const override {
        const auto it = m_node->values.find(name);
        if (it == m_node->values.end())
            return false;
        value = it->second;
        return true;
    }

private:
    std::shared_ptr<const SNode> m_node;
};

constexpr std::uint32_t kNt = platform::PLATFORM_ID_NT;
// A platform id other than NT; with it, discovery walks the `Enum` key tree, as the tests below
// show.
constexpr std::uint32_t kOldestFamily = 1;

class KeyTreeDiscovery : public ::testing::Test {
protected:
    void Discover(const platform::OsInfo& os, CSerInfoArray& list) {
        // The key is built from whatever `hklm` points to at call time, so tests that reassign
        // `hklm` get a fresh tree.
        DiscoverSerialPorts(list, SDiscoverySources{os, CFakeKey(hklm), "/nonexistent"});
    }
    CSerInfoArray DiscoverOldest() {
        CSerInfoArray list;
        Discover(CFakeOs(4, kOldestFamily), list);
        return list;
    }

    // Root of the fake tree; tests add instances through `Instance` before calling a `Discover`
    // helper.
    std::shared_ptr<SNode> hklm = std::make_shared<SNode>();
};

TEST_F(KeyTreeDiscovery, OldNtReleasesListSixteenNumberedPortsAndLeaveTheFlag) {
    // Runs once with the cradle flag clear and once with it set, to show the pass clears it either
    // way.
    for (const bool before : {false, true}) {
        CSerInfoArray list;
        if (before)
            list.MarkCradleAccepted(); // a pass starts from nothing
        Discover(CFakeOs(4, kNt), list);
        // `ASSERT` stops before the loop below could index past a short list.
        ASSERT_EQ(list.size(), 16u);
        for (int n = 1; n <= 16; ++n) {
            const std::string name = "COM" + std::to_string(n);
            // For n = 3 this expects `list[2]` to be `{"\\.\COM3", "COM3", "COM3", 0, "COM3"}`:
            // the device path prefixes the name, and the name also fills the friendly and
            // description fields.
            EXPECT_EQ(list[n - 1], (SSerInfo{"\\\\.\\" + name, name, name, 0, name}));
        }
        EXPECT_FALSE(list.CradleAccepted());
    }
}

TEST_F(KeyTreeDiscovery, SerialAndUsbPortInstancesAreListedAndAPortNameSeenAgainReplacesItsRecord) {
    // Only `*PNP0501` and `*PNP0500` under `ROOT`, matched with case, and any device under
    // `USBPORTS` give records; their friendly name falls back to the port name. USB records carry
    // 1 in the fourth field, `ROOT` records 0.
    hklm->Instance("ROOT", "*PNP0501", "0000",
                   {{"PORTNAME", "COM1"}, {"FRIENDLYNAME", "Communications Port (COM1)"}});
    hklm->Instance("ROOT", "*PNP0500", "0000", {{"PORTNAME", "COM2"}});
    hklm->Instance("ROOT", "*PNP0400", "0000", {{"PORTNAME", "LPT1"}});        // not a serial device id
    hklm->Instance("ROOT", "*pnp0501", "0000", {{"PORTNAME", "COM9"}});        // ids match with case
    hklm->Instance("ROOT", "*PNP0501", "0001", {{"FRIENDLYNAME", "No port"}}); // no PORTNAME
    hklm->Instance("USBPORTS", "VID_10C4", "0000", {{"PORTNAME", "COM3"}, {"FRIENDLYNAME", "(COM3)"}});
    // This second COM1 replaces the `ROOT` record in its first position. Its description stays
    // whole because the port name is not at the end.
    hklm->Instance("USBPORTS", "VID_0403", "0000",
                   {{"PORTNAME", "COM1"}, {"FRIENDLYNAME", "USB Port (COM1) B"}});
    hklm->Instance("usbports", "VID_0403", "0000", {{"PORTNAME", "COM7"}}); // enumerator matches with case
    const CSerInfoArray list = DiscoverOldest();

    const std::vector<SSerInfo> expected = {
        {"\\\\.\\COM1", "COM1", "USB Port (COM1) B", 1, "USB Port (COM1) B"},
        {"\\\\.\\COM2", "COM2", "COM2", 0, "COM2"},
        {"\\\\.\\COM3", "COM3", "(COM3)", 1, "(COM3)"},
    };
    // Compares order as well as content, so the replaced COM1 must stay first.
    EXPECT_EQ(std::vector<SSerInfo>(list.begin(), list.end()), expected);
    EXPECT_FALSE(list.CradleAccepted());
}

TEST_F(KeyTreeDiscovery, CompletionCutsTheDescriptionBeforeATrailingPortName) {
    // Only a description ending in a space and the bracketed port name, with nothing bracketed
    // before it, is cut. For example, "Communications Port (COM1)" becomes "Communications Port".
    // An empty friendly name gives the port name.
    const std::pair<const char*, const char*> cases[] = {
        {"Communications Port (COM1)", "Communications Port"},
        {"(COM1)", "(COM1)"},
        {"Port(COM1)", "Port(COM1)"},
        {"Port (COM1) spare", "Port (COM1) spare"},
        {"Port (A) (COM1)", "Port (A) (COM1)"},
        {"", "COM1"},
    };
    for (const auto& [friendly, description] : cases) {
        SCOPED_TRACE(friendly);
        // A fresh tree per case, so each pass sees one instance.
        hklm = std::make_shared<SNode>();
        hklm->Instance("ROOT", "*PNP0501", "0000", {{"PORTNAME", "COM1"}, {"FRIENDLYNAME", friendly}});
        const CSerInfoArray list = DiscoverOldest();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].description, description);
    }
}

TEST_F(KeyTreeDiscovery, AKeyThatCannotBeOpenedRaisesItsPathAndKeepsTheRecordsSoFar) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*spoil)(SNode& hklm);
        const char* message;
    };
    // At instance depth the message shortens the middle of the path to `...` and names only the
    // instance key.
    const Case cases[] = {
        {"Enum", [](SNode& root) { root.Sub("Enum").openable = false; }, "Could not read from HKLM\\Enum"},
        {"enumerator", [](SNode& root) { root.Sub("Enum").Sub("ACPI").openable = false; },
         "Could not read from HKLM\\Enum\\ACPI"},
        {"device", [](SNode& root) { root.Sub("Enum").Sub("ACPI").Sub("*PNP0501").openable = false; },
         "Could not read from HKLM\\Enum\\ACPI\\*PNP0501"},
        {"instance",
         [](SNode& root) { root.Sub("Enum").Sub("ACPI").Sub("*PNP0501").Sub("7").openable = false; },
         "Could not read from HKLM\\Enum\\...\\7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hklm = std::make_shared<SNode>();
        hklm->Instance("ROOT", "*PNP0501", "0000", {{"PORTNAME", "COM1"}});
        // `ROOT` was added first, so it enumerates before `ACPI` and its COM1 record is already
        // listed when the failing open is reached.
        c.spoil(*hklm);
        CSerInfoArray list;
        try {
            Discover(CFakeOs(4, kOldestFamily), list);
            ADD_FAILURE() << "no error raised";
        } catch (const CDiscoveryError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Only an unopenable `Enum` stops the pass before the `ROOT` record is listed.
        EXPECT_EQ(list.size(), c.what == std::string("Enum") ? 0u : 1u);
    }
}

TEST_F(KeyTreeDiscovery, OverlongNamesAndValuesAreUnreadable) {
    const std::string longName(128, 'x');
    // A 128-character `PORTNAME` makes this instance give no record.
    hklm->Instance("ROOT", "*PNP0501", "0000", {{"PORTNAME", longName}});
    // A 128-character `FRIENDLYNAME` is treated as absent, so the friendly name and description
    // fall back to `COM2`.
    hklm->Instance("ROOT", "*PNP0501", "0001", {{"PORTNAME", "COM2"}, {"FRIENDLYNAME", longName}});
    // A 128-character instance key ends the enumeration of this device's instances, so `0002`,
    // added after it, is never read.
    hklm->Instance("ROOT", "*PNP0501", longName, {{"PORTNAME", "COM3"}}); // ends the enumeration
    hklm->Instance("ROOT", "*PNP0501", "0002", {{"PORTNAME", "COM4"}});

    const CSerInfoArray list = DiscoverOldest();

    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (SSerInfo{"\\\\.\\COM2", "COM2", "COM2", 0, "COM2"}));
}

TEST_F(KeyTreeDiscovery, AFailedVersionQueryRaisesItsErrorCode) {
    CSerInfoArray list;
    // The record shows the list is emptied even when the pass throws.
    list.Add(SSerInfo{});
    try {
        // Error code 0x7b appears in the message as lowercase hex without a prefix.
        Discover(CFakeOs(10, kNt, 0x7b), list);
        ADD_FAILURE() << "no error raised";
    } catch (const CDiscoveryError& e) {
        EXPECT_STREQ(e.what(), "Could not get OS version. (err=7b)");
    }
    EXPECT_TRUE(list.empty());
}

TEST(SerInfoArray, AnIndexOutsideTheListThrows) {
    CSerInfoArray list;
    list.Add(SSerInfo{"p", "COM1", "", 0, ""});
    EXPECT_EQ(list[0].portName, "COM1");
    // The index is signed; -1, 1 (equal to the size) and 1000 all throw, for both reading and
    // `SetAt`.
    for (const std::ptrdiff_t index : {-1, 1, 1000}) {
        EXPECT_THROW(list[index], std::out_of_range) << index;
        EXPECT_THROW(list.SetAt(index, SSerInfo{}), std::out_of_range) << index;
    }
}

} // namespace
