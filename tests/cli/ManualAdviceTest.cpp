// The technician's manual and the runner give the same advice: the manual's message table must
// say, for every message, what the runner prints as the pager's condition and what to do.
#include "images/DefaultCodeplug.h"
#include "run/MessageAdvice.h"
#include "run/RunMessages.h"
#include "tests/cli/MessagesThatEndARun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The cell's text without its markup (code and bold).
std::string WithoutMarkup(std::string text) {
    std::erase(text, '`');
    std::erase(text, '*');
    return text;
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

TEST(ManualAdvice, TheManualsTableSaysWhatTheRunnerPrints) {
    std::ifstream manual(CORVANE_MANUAL_PATH);
    ASSERT_TRUE(manual) << CORVANE_MANUAL_PATH;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(manual, line);)
        if (line.starts_with("| `"))
            rows.push_back(Cells(line));

    for (const char* text : kMessagesThatEndARun) {
        const auto advice = AdviceFor(text);
        ASSERT_TRUE(advice.has_value()) << text;
        const std::string key = "`" + advice->heading;
        const std::vector<std::string>* row = nullptr;
        for (const auto& cells : rows)
            if (cells.size() >= 5 && cells[0].starts_with(key))
                row = &cells;
        ASSERT_NE(row, nullptr) << "no row for " << advice->heading;
        EXPECT_EQ(WithoutMarkup((*row)[3]), advice->condition) << advice->heading;
        EXPECT_EQ(WithoutMarkup((*row)[4]), advice->action) << advice->heading;
    }
}

} // namespace
