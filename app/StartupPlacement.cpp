/*
 * Chooses the main window's first outer size from its client height, and centres a window on an
 * area, clamping it so that a window larger than the area keeps its top-left corner inside.
 */
#include "app/StartupPlacement.h"

#include <algorithm>

namespace app {
namespace {

constexpr int kSmallClientMaxHeight = 570;
constexpr QSize kLargeOuterSize{690, 670};
constexpr QSize kSmallOuterSize{570, 530};

} // namespace

QSize StartupOuterSize(int clientHeight) {
    return clientHeight <= kSmallClientMaxHeight ? kLargeOuterSize : kSmallOuterSize;
}

QPoint CenteredOrigin(QSize outer, const QRect& area) {
    const auto place = [](int start, int span, int size) {
        // Example: start 0, span 1000, size 690 gives centred 155, and max(0, min(155, 310)) keeps
        // 155.
        const int centred = start + (span - size) / 2;
        // A window larger than the area keeps its top-left corner visible.
        return std::max(start, std::min(centred, start + span - size));
    };
    return {place(area.left(), area.width(), outer.width()),
            place(area.top(), area.height(), outer.height())};
}

} // namespace app
