// Where windows go on the screens: their frames, and keeping a window on the available area of
// a screen (a position saved on a larger screen, or on one that is gone).
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace quillon {

// The frame of a top-level window around its inner geometry; none before its first showing.
QMargins FrameMargins(const QWidget* window);

// The outer rectangle `frame` moved onto `available`, and made no taller than it; a frame wider
// than it keeps its left edge at the area's left edge.
QRect KeepOnScreen(const QRect& frame, const QRect& available);

// Moves a top-level window onto the available area of the screen it overlaps most (the primary
// screen when it overlaps none), made shorter when it is taller than that area. Before its
// first showing a title bar of the style's height is allowed for.
void KeepWindowOnScreen(QWidget* window);

} // namespace quillon
