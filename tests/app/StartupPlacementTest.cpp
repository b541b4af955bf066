/*
 * Table tests for the startup placement helpers. StartupOuterSize picks 690x670 for client heights
 * up to 570 and 570x530 from 571 up. CenteredOrigin centres a window in an area.
 */
#include "app/StartupPlacement.h"

#include <gtest/gtest.h>

using app::CenteredOrigin;
using app::StartupOuterSize;

TEST(StartupPlacement, ClientHeightChoosesTheOuterSize) {
    const struct {
        int clientHeight;
        QSize outer;
    } cases[] = {
        {0, {690, 670}}, {480, {690, 670}}, {570, {690, 670}}, {571, {570, 530}}, {1200, {570, 530}}};
    for (const auto& c : cases)
        EXPECT_EQ(StartupOuterSize(c.clientHeight), c.outer) << c.clientHeight;
}

TEST(StartupPlacement, CentresOnTheAreaAndKeepsALargerWindowInside) {
    const struct {
        QSize outer;
        QRect area;
        QPoint origin;
    } cases[] = {
        {{690, 670}, {0, 0, 1024, 768}, {167, 49}},
        {{570, 530}, {100, 50, 1000, 800}, {315, 185}}, // an area that does not start at 0
        {{690, 670}, {0, 0, 800, 600}, {55, 0}},        // taller than the area: top edge stays visible
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredOrigin(c.outer, c.area), c.origin) << c.area.width() << "x" << c.area.height();
}
