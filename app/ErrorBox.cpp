#include "app/ErrorBox.h"

#include <QMessageBox>

#include <exception>

namespace quillon {

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

void ShowErrorBox(const QString& message, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillon"), ErrorBoxText(message),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

void RunGuarded(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        // The core's messages are UTF-8: they quote native file names and system texts.
        ShowErrorBox(QString::fromUtf8(e.what()), parent);
    }
}

} // namespace quillon
