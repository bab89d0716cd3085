/*
 * Measures the available desktop of a widget's screen and applies PlaceStored's decision to the
 * widget.
 */
#include "ui/DesktopPlacement.h"

#include <QScreen>
#include <QWidget>

#include "ui/model/DockLayout.h"

namespace kiv {

TWindowRect DesktopOf(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  // Without a screen the rectangle is all zeros, and PlaceStored decides on that.
  if (screen == nullptr) return {};
  const QRect desktop = screen->availableVirtualGeometry();
  return {desktop.x(), desktop.y(), desktop.width(), desktop.height()};
}

void PlaceOnDesktop(QWidget& widget, const TWindowRect& stored) {
  const TPlacement placement = PlaceStored(stored, DesktopOf(widget));
  if (!placement.IsApplied) return;
  widget.resize(stored.Width, stored.Height);
  // Each axis is checked on its own: a stored left or top that does not lie on the desktop leaves
  // the widget's current coordinate for that axis.
  widget.move(placement.IsLeft ? stored.Left : widget.x(), placement.IsTop ? stored.Top : widget.y());
}

}  // namespace kiv
