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
    QColor Title;      // a checked title's span, translucent over the loudness
    QColor Selected;   // the selected title's span, translucent over the loudness
    QColor Edge;       // outlines of title spans
    QColor Cut;        // where the cut falls
    QColor Quiet;      // the quiet stretch the cut lies in, translucent over the loudness
    QColor Play;       // the position of a preview
    QColor Text;       // captions, RT+ ticks and lines
    QColor Frame;      // around a picture

    static TCutViewColours From(const QPalette& palette);
};

// a and b mixed: 0 gives a, 1 gives b.
QColor MixColours(const QColor& a, const QColor& b, double share);
// A colour with an alpha drawn over an opaque one.
QColor OverColour(const QColor& top, const QColor& below);

} // namespace quillon
