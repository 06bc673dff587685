// A row header without labels: a narrow strip beside a grid's rows whose borders the user
// drags to change a row's height, as a grid without fixed columns allows.
#pragma once

#include <QHeaderView>

namespace quillon {

class TRowSizeHeader : public QHeaderView {
public:
    explicit TRowSizeHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace quillon
