#pragma once
// Where a window whose place and size were stored goes on the desktop as it is now. One
// rule for every window of the program (PlaceStored in ui/model/DockLayout), measured on
// one desktop: the available area of all screens together, so a window left on a second
// screen comes back there and one whose screen is gone stays where it can be reached.

#include "settings/AppData.h"

class QWidget;

namespace kiv {

// The desktop Widget's screen belongs to, as one rectangle; all zeros without a screen.
TWindowRect DesktopOf(const QWidget& widget);

// Resizes Widget to Stored and moves it to Stored's left and top where each lies on the
// desktop; nothing unless both width and height were stored.
void PlaceOnDesktop(QWidget& widget, const TWindowRect& stored);

}  // namespace kiv
