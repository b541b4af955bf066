#pragma once
// What the program says about itself: its title, product name and version data.

namespace app {

// The application title: the name of the program, and the caption of boxes that name none.
inline constexpr const char* kAppTitle = "Varevad Uvi";
// The product's full name: the main window's caption and the About box's first line.
inline constexpr const char* kProductName = "Corvane Varevad Uvi";
inline constexpr const char* kMakerName = "Brennix";
inline constexpr const char* kAppVersion = "1.0.0.1";
inline constexpr const char* kAppDescription = "Corvane Upgrade Application";

} // namespace app
