// Which cradles the watching station starts a run on, pass after pass of discovery.
#include "tools/upgrade-cli/CradleWatch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using cli::CradleInfo;

// Builds a cradle whose port name and device path both come from the number, so Cradle(1, "A")
// gets port "ttyUSB1" and path "/dev/ttyUSB1". The serial is the only thing that tells kA0 from
// kB0 at the same path. Every cradle gets the same bridge description.
CradleInfo Cradle(int number, const std::string& serial) {
    const std::string port = "ttyUSB" + std::to_string(number);
    return {port, "CP2102 USB to UART Bridge Controller", serial, "/dev/" + port};
}

// One discovery pass: the cradles found, the answer the run-going callback gives for every cradle,
// and the ports expected as due and as gone, in order.
struct PassCase {
    std::vector<CradleInfo> present;
    bool runsGoing;                // every cradle's last run still goes on
    std::vector<std::string> due;  // the ports due in this pass
    std::vector<std::string> gone; // the ports whose cradle is gone (as the last pass found them)
};

struct WatchCase {
    const char* name;
    std::vector<PassCase> passes;
};

const CradleInfo kA0 = Cradle(0, "A");
const CradleInfo kA1 = Cradle(1, "A");
const CradleInfo kB0 = Cradle(0, "B");
const CradleInfo kB1 = Cradle(1, "B");
const CradleInfo kBare0 = Cradle(0, "");
const CradleInfo kBare1 = Cradle(1, "");
// Its fields match kA1's; the separate name marks the cases where two cradles share serial A.
const CradleInfo kTwin1 = Cradle(1, "A"); // another cradle with A's serial number

// Trace of the fourth case: pass 2 finds nothing, so A at ttyUSB0 is gone. In pass 3, A is back at
// ttyUSB1, but runs still go on, so it is not due. Pass 4 has the runs ended, so ttyUSB1 is due.
// Pass 5 has it staying, so nothing is due.
const WatchCase kCases[] = {
    {"present at the start: due once, never again while it stays",
     {{{kA0, kB1}, false, {"ttyUSB0", "ttyUSB1"}, {}},
      {{kA0, kB1}, false, {}, {}},
      {{kA0, kB1}, false, {}, {}}}},
    {"gone and back: due again",
     {{{kA0, kB1}, false, {"ttyUSB0", "ttyUSB1"}, {}},
      {{kB1}, false, {}, {"ttyUSB0"}},
      {{kA0, kB1}, false, {"ttyUSB0"}, {}}}},
    {"back under another number before a pass missed it: due again",
     {{{kA0}, false, {"ttyUSB0"}, {}}, {{kA1}, false, {"ttyUSB1"}, {"ttyUSB0"}}}},
    {"back while its last run still goes on: due once that run has ended",
     {{{kA0}, false, {"ttyUSB0"}, {}},
      {{}, true, {}, {"ttyUSB0"}},
      {{kA1}, true, {}, {}},
      {{kA1}, false, {"ttyUSB1"}, {}},
      {{kA1}, false, {}, {}}}},
    {"no serial number: known by its device path",
     {{{kBare0}, false, {"ttyUSB0"}, {}},
      {{kBare0}, false, {}, {}},
      {{kBare1}, false, {"ttyUSB1"}, {"ttyUSB0"}}}},
    {"another cradle at the same path is a new one",
     {{{kA0}, false, {"ttyUSB0"}, {}}, {{kB0}, false, {"ttyUSB0"}, {"ttyUSB0"}}}},
    {"twins with one serial number: each runs once",
     {{{kA0, kTwin1}, false, {"ttyUSB0", "ttyUSB1"}, {}}, {{kA0, kTwin1}, false, {}, {}}}},
    {"a twin plugged in later does not make the first due again",
     {{{kA0}, false, {"ttyUSB0"}, {}},
      {{kA0, kTwin1}, false, {"ttyUSB1"}, {}},
      {{kA0, kTwin1}, false, {}, {}}}},
};

TEST(CradleWatch, StartsEachCradleOncePerVisit) {
    for (const WatchCase& c : kCases) {
        // A new watch for each case, so what one case saw cannot make a cradle due or gone in the
        // next.
        cli::CCradleWatch watch;
        // Gone entries come back as keys, not ports, so the test maps each key to the port where
        // it was last due.
        std::map<std::string, std::string> portOfKey; // where each cradle was when it was due
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            const PassCase& p = c.passes[i];
            const cli::CCradleWatch::Pass pass =
                watch.Seen(p.present, [&p](const std::string&) { return p.runsGoing; });
            std::vector<std::string> due;
            for (const auto& d : pass.due)
                due.push_back(d.cradle.port);
            EXPECT_EQ(due, p.due) << c.name << ", pass " << i;
            std::vector<std::string> gone;
            for (const std::string& key : pass.gone)
                gone.push_back(portOfKey[key]);
            EXPECT_EQ(gone, p.gone) << c.name << ", pass " << i;
            // Recorded only after the gone check. In the renumbered case, the gone key must still
            // map to ttyUSB0 even if the same key is due at ttyUSB1 in that pass.
            for (const auto& d : pass.due)
                portOfKey[d.key] = d.cradle.port;
        }
    }
}

} // namespace
