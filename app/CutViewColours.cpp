/*
 * Derives the cut pictures' colours from the widget palette, so they follow a light or dark theme.
 * Solid level shades are blended from base towards text; title, selection and quiet marks stay
 * translucent. OverColour computes what such a mark looks like over another colour.
 */
#include "app/CutViewColours.h"

namespace quillon {

// A share of 0 gives a, 1 gives b; alpha is ignored and the result is opaque.
QColor MixColours(const QColor& a, const QColor& b, double share) {
    const auto mix = [share](double x, double y) { return x + (y - x) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

QColor OverColour(const QColor& top, const QColor& below) {
    QColor opaque = top;
    opaque.setAlphaF(1);
    return MixColours(below, opaque, top.alphaF());
}

TCutViewColours TCutViewColours::From(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QColor highlight = palette.color(QPalette::Highlight);
    TCutViewColours c;
    c.Background = base;
    const auto translucent = [](QColor colour, double alpha) {
        colour.setAlphaF(static_cast<float>(alpha));
        return colour;
    };
    // With a white base and black text, 0.25 gives red, green and blue of 0.75, and 0.45 gives
    // 0.55.
    c.LevelLoud = MixColours(base, text, 0.25);
    c.LevelQuiet = MixColours(base, text, 0.45);
    c.Title = translucent(highlight, 0.25);
    c.Selected = translucent(highlight, 0.5);
    c.Edge = highlight;
    c.Cut = highlight;
    c.Quiet = translucent(highlight, 0.3);
    c.Play = palette.color(QPalette::Link);
    c.Text = text;
    c.Frame = palette.color(QPalette::Mid);
    return c;
}

} // namespace quillon
