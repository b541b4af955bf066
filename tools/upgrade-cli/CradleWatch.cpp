#include "tools/upgrade-cli/CradleWatch.h"

#include <set>

namespace cli {

CCradleWatch::Pass CCradleWatch::Seen(const std::vector<CradleInfo>& present,
                                      const std::function<bool(const std::string&)>& running) {
    // A cradle still where the last pass found it keeps its name. A new one is named by its
    // serial number, or, without one or when a cradle present already carries it (bridges that
    // all leave the factory with one number), by its device path too.
    std::map<std::string, Known> found;
    std::set<std::string> taken;
    for (const CradleInfo& cradle : present)
        if (const auto it = m_present.find(cradle.devicePath);
            it != m_present.end() && it->second.serial == cradle.serialNumber) {
            found[cradle.devicePath] = it->second;
            taken.insert(it->second.key);
        }
    for (const CradleInfo& cradle : present) {
        if (found.count(cradle.devicePath) != 0)
            continue;
        std::string key = cradle.serialNumber.empty() ? "" : "serial " + cradle.serialNumber;
        if (key.empty() || taken.count(key) != 0)
            key =
                "path " + cradle.devicePath + (cradle.serialNumber.empty() ? "" : " " + cradle.serialNumber);
        found[cradle.devicePath] = {cradle.serialNumber, key};
        taken.insert(key);
    }

    // A cradle that left its device path has gone, even when a pass missed it gone: it is back
    // under another number.
    Pass pass;
    for (const auto& [path, known] : m_present)
        if (const auto now = found.find(path); now == found.end() || now->second.key != known.key) {
            m_armed[known.key] = true;
            pass.gone.push_back(known.key);
        }
    for (const CradleInfo& cradle : present) {
        const std::string& key = found[cradle.devicePath].key;
        const auto armed = m_armed.try_emplace(key, true).first;
        if (armed->second && !running(key)) {
            armed->second = false;
            pass.due.push_back({cradle, key});
        }
    }
    m_present = std::move(found);
    return pass;
}

} // namespace cli
