// The colours of the pictures on the page "Schnitt", taken from the palette's roles so that
// they read on light and dark palettes alike.
#pragma once

#include <QColor>
#include <QPalette>

namespace quillon {

struct TCutViewColours {
    QColor Background; // behind everything
    QColor LevelLoud;  // the loudest frame of a column
    QColor LevelQuiet; // the quietest frame of a column
    QColor Title;      // a checked title's span
    QColor Selected;   // the selected title's span
    QColor Edge;       // outlines of title spans
    QColor Cut;        // where the cut falls, and its quiet stretch (translucent)
    QColor Play;       // the position of a preview
    QColor Text;       // captions, RT+ ticks and lines

    static TCutViewColours From(const QPalette& palette);
};

// a and b mixed: 0 gives a, 1 gives b.
QColor MixColours(const QColor& a, const QColor& b, double share);

} // namespace quillon
