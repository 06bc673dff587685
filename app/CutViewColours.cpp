#include "app/CutViewColours.h"

namespace quillon {

QColor MixColours(const QColor& a, const QColor& b, double share) {
    const auto mix = [share](double x, double y) { return x + (y - x) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

TCutViewColours TCutViewColours::From(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QColor highlight = palette.color(QPalette::Highlight);
    TCutViewColours c;
    c.Background = base;
    c.LevelLoud = MixColours(base, text, 0.45);
    c.LevelQuiet = MixColours(base, text, 0.8);
    c.Title = MixColours(base, highlight, 0.25);
    c.Selected = MixColours(base, highlight, 0.55);
    c.Edge = highlight;
    c.Cut = highlight;
    c.Play = palette.color(QPalette::Link);
    c.Text = text;
    return c;
}

} // namespace quillon
