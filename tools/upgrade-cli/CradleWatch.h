#pragma once
// Which cradles the watching bench station (--watch) starts a run on, pass by pass of discovery.
// A cradle is due once when it is first found, present at the start or newly plugged in; it is
// due again only after it has gone (a pass did not find it, or found it under another device path)
// and come back, and not while its last run still goes on: a pager that stays in its cradle is
// never written twice. A cradle is known by its USB serial number, so that one plugged in again
// under another port number is still itself and never has two runs at once.
#include "tools/upgrade-cli/CradleList.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cli {

class CCradleWatch {
public:
    struct Due {
        CradleInfo cradle;
        std::string key; // the cradle's name in the watch
    };
    struct Pass {
        std::vector<Due> due;          // to start a run on now
        std::vector<std::string> gone; // the keys of the cradles gone since the last pass
    };

    // One pass of discovery found `present`. `running` says whether the cradle named `key` still
    // has a run going.
    Pass Seen(const std::vector<CradleInfo>& present, const std::function<bool(const std::string&)>& running);

private:
    struct Known {
        std::string serial;
        std::string key;
    };
    // Device path -> the cradle found there by the last pass.
    std::map<std::string, Known> m_present;
    // Key -> whether the cradle is due when it is found: it is new, or was missed since its run.
    std::map<std::string, bool> m_armed;
};

} // namespace cli
