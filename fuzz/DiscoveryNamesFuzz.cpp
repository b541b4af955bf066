// Discovery's name handling over arbitrary tty names, drivers and USB strings. Each input becomes
// a device tree in a scratch directory (USB ports with their manufacturer and product strings,
// built-in ports, virtual terminals), and one discovery pass runs over it. Checked:
//   - every port with a device behind it is listed once, named and described from its strings as
//     a reference built here says, with its device file below the tree's dev/;
//   - discovery accepts exactly the ports whose friendly name begins with a cradle bridge name
//     before its "(" and whose "(...)" names the port itself, keeps the port's own name and
//     device file for them, and says it accepted a cradle exactly when it accepts one. A USB device
//     names itself: its strings must never steer the tool to another device file.
//
// Input: port records separated by 0x1E, fields by 0x1F: kind ('u' USB, 'p' built-in, 'v'
// virtual) followed by the USB driver name, tty name, manufacturer, product.
#include "fuzz/ScratchDir.h"
#include "platform/OsInfo.h"
#include "serial/DevicePath.h"
#include "serial/RegistryPorts.h"
#include "serial/SerialDiscovery.h"
#include "serial/SysfsPorts.h"
#include "tests/discovery/FakeSysfsTree.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxPorts = 6;
constexpr std::size_t kMaxField = 160; // a sysfs attribute is read in one piece of 512 bytes

struct SPortPlan {
    char kind = 'u';
    std::string driver;
    std::string tty;
    std::string manufacturer;
    std::string product;
};

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool IsFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() <= kMaxField;
}

// What the port's sysfs attribute reads back as: the first line without trailing white space.
std::string AttributeText(std::string text) {
    if (const auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

class CFakeOs final : public platform::OsInfo {
public:
    bool QueryVersion(platform::OsVersionInfo& info, unsigned long&) const override {
        info = {10, 0, platform::PLATFORM_ID_NT};
        return true;
    }
};

struct SExpected {
    std::string friendlyName;
    std::string description;
    int isUsb = 0;
    bool cradle = false;
};

SExpected Expect(const SPortPlan& plan) {
    SExpected e;
    e.isUsb = plan.kind == 'u' ? 1 : 0;
    const std::string manufacturer = e.isUsb ? AttributeText(plan.manufacturer) : "";
    const std::string product = e.isUsb ? AttributeText(plan.product) : "";
    if (e.isUsb && plan.driver == "cp210x") {
        e.friendlyName = "Silicon Labs CP210x USB to UART Bridge (" + plan.tty + ")";
    } else {
        std::string device = manufacturer;
        if (!product.empty())
            device += (device.empty() ? "" : " ") + product;
        e.friendlyName = device.empty() ? plan.tty : device + " (" + plan.tty + ")";
    }
    e.description = product.empty() ? e.friendlyName : product;

    static constexpr std::array<std::string_view, 4> kBridgeNames = {
        "CP210x USB to UART Bridge Controller ", "CP210x USB to UART Bridge Controller",
        "Silicon Labs CP210x USB to UART Bridge ", "Silicon Labs CP210x USB to UART Bridge"};
    const std::string_view name = e.friendlyName;
    const std::size_t open = name.find('(');
    if (open != std::string_view::npos) {
        const std::string_view before = name.substr(0, open);
        const bool bridge = std::find(kBridgeNames.begin(), kBridgeNames.end(), before) != kBridgeNames.end();
        const std::size_t close = name.find(')', open);
        const std::string_view inside =
            name.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
        e.cradle = bridge && inside == plan.tty;
    }
    return e;
}

[[noreturn]] void Broken(const char* what, const std::string& tty) {
    std::fprintf(stderr, "discovery invariant broken for tty \"%s\": %s\n", tty.c_str(), what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const testsupport::TempDir scratch("corvane-fuzz-sys", fuzzsupport::ScratchBase());
    ::setenv("TMPDIR", scratch.Path().c_str(), 1); // the fake trees go there
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<SPortPlan> plans;
    std::set<std::string> names;
    for (const std::string& record : Split(input, '\x1E')) {
        if (plans.size() == kMaxPorts)
            break;
        std::vector<std::string> fields = Split(record, '\x1F');
        fields.resize(4);
        SPortPlan plan;
        plan.kind = fields[0].empty() ? 'u' : fields[0][0];
        if (plan.kind != 'u' && plan.kind != 'p' && plan.kind != 'v')
            continue;
        plan.driver = fields[0].size() > 1 ? fields[0].substr(1) : "cp210x";
        if (!IsFileName(plan.driver))
            plan.driver = "usbserial_generic";
        plan.tty = fields[1];
        plan.manufacturer = fields[2].substr(0, kMaxField);
        plan.product = fields[3].substr(0, kMaxField);
        if (!IsFileName(plan.tty) || !names.insert(plan.tty).second)
            continue;
        plans.push_back(plan);
    }

    CFakeSysfsTree tree;
    int usbNumber = 0;
    for (const SPortPlan& plan : plans) {
        if (plan.kind == 'u')
            tree.AddUsbSerial(plan.tty, ++usbNumber,
                              {plan.driver, "10c4", "ea60", plan.manufacturer, plan.product});
        else if (plan.kind == 'p')
            tree.AddPlatformSerial(plan.tty);
        else
            tree.AddVirtualTerminal(plan.tty);
    }

    // The enumeration: every port with a device, named from its strings.
    const std::vector<SSerInfo> listed = ListSysfsSerialPorts(tree.Root());
    std::map<std::string, SExpected> expected;
    for (const SPortPlan& plan : plans)
        if (plan.kind != 'v')
            expected.emplace(plan.tty, Expect(plan));
    if (listed.size() != expected.size())
        Broken("the enumeration lists another number of ports", "");
    for (const SSerInfo& port : listed) {
        const auto it = expected.find(port.portName);
        if (it == expected.end())
            Broken("a port listed that is not in the tree, or listed twice", port.portName);
        const SExpected& e = it->second;
        if (port.friendlyName != e.friendlyName)
            Broken("friendly name differs from its strings", port.portName);
        if (port.description != e.description)
            Broken("description differs from its strings", port.portName);
        if (port.isUsb != e.isUsb)
            Broken("USB flag wrong", port.portName);
        if (port.devicePath != DevicePathForPort(port.portName, tree.Root()))
            Broken("device file is not the port's own", port.portName);
        expected.erase(it);
    }

    // The discovery pass: only cradles, under their own names.
    const CFakeOs os;
    CSerInfoArray cradles;
    DiscoverSerialPorts(cradles, SDiscoverySources{os, EmptyRegistry(), tree.Root()});
    std::size_t wantedCradles = 0;
    for (const SSerInfo& port : listed) {
        const SExpected e = Expect(*std::find_if(plans.begin(), plans.end(),
                                                 [&](const SPortPlan& s) { return s.tty == port.portName; }));
        if (!e.cradle)
            continue;
        ++wantedCradles;
        const auto found = std::find_if(cradles.begin(), cradles.end(),
                                        [&](const SSerInfo& c) { return c.devicePath == port.devicePath; });
        if (found == cradles.end())
            Broken("a cradle port was not accepted", port.portName);
        if (found->portName != port.portName || found->friendlyName != port.friendlyName)
            Broken("an accepted cradle lost its own name", port.portName);
    }
    if (cradles.size() != wantedCradles)
        Broken("a port that is not a cradle under its own name was accepted",
               cradles.empty() ? std::string() : cradles[0].portName);
    for (const SSerInfo& cradle : cradles)
        if (cradle.devicePath != DevicePathForPort(cradle.portName, tree.Root()))
            Broken("an accepted cradle's name leads to another device file", cradle.portName);
    if (cradles.CradleAccepted() != (wantedCradles != 0))
        Broken("the list does not say whether a cradle was accepted", "");
    return 0;
}
