/*
 * Fits a window's outer rectangle onto a screen and moves the window there. KeepWindowOnScreen
 * adds the frame's margins to the window, picks the screen by overlapping area, lets KeepOnScreen
 * place the rectangle, and turns the result back into an inner height and a position.
 */
#include "app/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace quillon {

QMargins FrameMargins(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QRect KeepOnScreen(const QRect& frame, const QRect& available) {
    QRect placed = frame;
    placed.setHeight(std::min(frame.height(), available.height()));
    // Left and top come last so that they win: with columns 0 to 1919, a frame 2000 wide at x =
    // 100 goes to -80, then to 0.
    if (placed.right() > available.right()) placed.moveRight(available.right());
    if (placed.bottom() > available.bottom()) placed.moveBottom(available.bottom());
    if (placed.left() < available.left()) placed.moveLeft(available.left());
    if (placed.top() < available.top()) placed.moveTop(available.top());
    return placed;
}

void KeepWindowOnScreen(QWidget* window) {
    QMargins frame = FrameMargins(window);
    if (frame.isNull()) frame.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // pos() is the frame's top left corner, as move() takes it.
    const QRect outer(window->pos(), window->size().grownBy(frame));
    const QScreen* best = QGuiApplication::primaryScreen();
    int bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = outer.intersected(screen->availableGeometry());
        const int area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best == nullptr) return;
    const QRect placed = KeepOnScreen(outer, best->availableGeometry());
    // resize() takes the size without the frame: an outer height of 1040 with a top margin of 30
    // and no bottom one leaves 1010.
    if (placed.height() < outer.height())
        window->resize(window->width(), std::max(window->minimumHeight(),
                                                 placed.height() - frame.top() - frame.bottom()));
    window->move(placed.topLeft());
}

} // namespace quillon
