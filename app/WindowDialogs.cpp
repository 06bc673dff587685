#include "app/WindowDialogs.h"

#include "app/ScreenPlacement.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QMargins>
#include <QMessageBox>

namespace quillon {

bool AskRescan(QWidget* parent) {
    QMessageBox question(QMessageBox::Question, QStringLiteral("Frage"),
                         QStringLiteral("Textdatei existiert bereits. Neu scannen??"),
                         QMessageBox::Yes | QMessageBox::No, parent);
    question.setObjectName(QStringLiteral("RescanQuestion"));
    question.setDefaultButton(QMessageBox::No);
    question.setWindowModality(Qt::ApplicationModal);
    return question.exec() == QMessageBox::Yes;
}

bool RunFileDialog(QFileDialog* dialog) {
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    // A completion list that was up when the dialog closed is a window of its own and would
    // stay floating over the main window.
    const QList<QCompleter*> completers = dialog->findChildren<QCompleter*>();
    for (QCompleter* completer : completers)
        if (QAbstractItemView* popup = completer->popup()) popup->hide();
    return confirmed;
}

void CentreOn(QDialog* dialog, const QWidget* main) {
    QMargins frame = FrameMargins(dialog);
    if (frame.isNull()) frame = FrameMargins(main);
    const QSize outer = dialog->size().grownBy(frame);
    const QRect mainOuter = main->frameGeometry();
    // move() places the frame's top left corner.
    dialog->move(mainOuter.left() + mainOuter.width() / 2 - outer.width() / 2,
                 mainOuter.top() + mainOuter.height() / 2 - outer.height() / 2);
}

} // namespace quillon
