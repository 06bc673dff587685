#include "app/ErrorBox.h"

#include "app/CoreText.h"
#include "core/AudioPids.h"
#include "core/FileError.h"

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
    } catch (const FileError& e) {
        // File errors quote native file names and system texts: UTF-8.
        ShowErrorBox(QString::fromUtf8(e.what()), parent);
    } catch (const ConversionError& e) {
        // Conversion errors quote the user's text as the core holds it: Windows-1252.
        ShowErrorBox(FromCore(e.what()), parent);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()), parent);
    }
}

} // namespace quillon
