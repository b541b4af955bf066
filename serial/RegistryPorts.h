#pragma once
// Port discovery on the oldest system family: the ports are read from the hardware key tree
// under Enum (serial enumerators *PNP0500/*PNP0501 and the USB ports enumerator). The key tree is
// reached through CRegistryKey, a read-only view that real systems and tests both provide.
#include <cstddef>
#include <memory>
#include <string>

class CSerInfoArray;

// A read-only key of a hierarchical key store. Destroying the object closes the key.
class CRegistryKey {
public:
    virtual ~CRegistryKey() = default;
    // The subkey `name`, or null when it cannot be opened.
    virtual std::unique_ptr<CRegistryKey> OpenSubKey(const std::string& name) const = 0;
    // The name of subkey number `index` (0 upwards); false past the last one or on failure.
    virtual bool EnumSubKey(std::size_t index, std::string& name) const = 0;
    // The text value `name`; false when it is absent or cannot be read.
    virtual bool QueryValue(const std::string& name, std::string& value) const = 0;
};

// A key store without keys: this platform has no hardware key tree.
const CRegistryKey& EmptyRegistry();

// Appends the ports found under localMachine\Enum. A port name already in the list replaces
// that record instead of adding a second one.
// Throws CDiscoveryError when a key on the way cannot be opened.
void AppendRegistryPorts(const CRegistryKey& localMachine, CSerInfoArray& list);
