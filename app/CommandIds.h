#pragma once
// Numbers of the commands of the main window's menu, keys and toolbar. The menu actions carry
// them as their data, so a command keeps its number whichever widget issues it.

namespace app {

inline constexpr int ID_FILE_UPGRADE = 32773;
inline constexpr int ID_TOOLS_SYSTEM_SETUP = 32774;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

} // namespace app
