#pragma once

// The anchor window of the start-up measurements: an ApplicationWindow of the main window's size
// (1280 × 800) with a tool bar of three buttons and a list of 100 rows, in Qt's own Fusion style,
// made by a plain engine. What the program's first frame costs beyond this is the program's.

namespace startupanchor {

inline constexpr char kWindowUrl[] = "qrc:/StartupAnchor/Main.qml";

// The program's controls set-up without its own style: the Fusion palette and the Fusion style.
// The program's style (FusionTweaks) is one of its own modules; it takes the controls this
// window uses (ApplicationWindow, ToolBar, Button, ItemDelegate) unchanged from Fusion.
void configureStyle();

// What the program sets beside its engine that costs nothing to match: the default locale and
// the native text rendering.
void configureText();

} // namespace startupanchor
