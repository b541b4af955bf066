/*
 * Creates the pager link's response event and installs its response decoder.
 */
#include "run/LinkProtocol.h"

#include "platform/Event.h"

#include <memory>

void CreateResponseEvent() {
    InstallResponseDecoder();
    g_hResponseEvent.Replace(std::make_shared<platform::Event>(platform::Event::Reset::Auto, false));
}
