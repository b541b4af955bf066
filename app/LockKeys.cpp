#include "app/LockKeys.h"

#include <QGuiApplication>

#ifdef CORVANE_HAVE_XKB
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros (None, KeyPress, Status, ...) clash with Qt names: it comes last.
#include <X11/XKBlib.h>
#endif

namespace app {

#ifdef CORVANE_HAVE_XKB
namespace {

// Bit of each LED in the indicator state, looked up once by the LED's name (-1: no such LED).
struct SIndicatorBits {
    int caps = -1;
    int num = -1;
    int scroll = -1;
};

int IndicatorBit(Display* display, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    int index = -1;
    if (atom == 0 || !XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr))
        return -1;
    return index >= 0 && index < 32 ? index : -1;
}

bool BitSet(unsigned state, int bit) {
    return bit >= 0 && (state & (1u << bit)) != 0;
}

} // namespace

SLockKeys ReadLockKeys() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr)
        return {};
    static const SIndicatorBits bits{IndicatorBit(display, "Caps Lock"), IndicatorBit(display, "Num Lock"),
                                     IndicatorBit(display, "Scroll Lock")};
    unsigned state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return {};
    return {BitSet(state, bits.caps), BitSet(state, bits.num), BitSet(state, bits.scroll)};
}

#else

SLockKeys ReadLockKeys() {
    return {};
}

#endif

} // namespace app
