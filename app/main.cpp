// quillon [FILE]: the window. With "Nur eine Instanz zulassen" stored as on, a start while a
// window runs hands FILE to that window and ends once it is opened there.
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "core/Settings.h"

#include <QApplication>
#include <QByteArray>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringList>

namespace {

// For tests that drive the program as a process: QUILLON_TEST_LIST_FILE names a file that
// receives the list's text (UTF-8) after every opening.
void ReportListForTests(quillon::TfrmMain& window) {
    const QString reportFile = qEnvironmentVariable("QUILLON_TEST_LIST_FILE");
    if (reportFile.isEmpty()) return;
    QObject::connect(&window, &quillon::TfrmMain::OpenFileFinished, &window, [&window, reportFile] {
        QSaveFile out(reportFile);
        if (!out.open(QIODevice::WriteOnly)) return;
        out.write(window.RichEdit->toPlainText().toUtf8());
        out.commit();
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));

    const QStringList args = QApplication::arguments();
    const QString file = args.size() > 1 ? args.at(1) : QString();

    // The starting program's own setting decides, not the running window's check box.
    const bool instance = quillon::ReadInstance(quillon::TfrmMain::SettingsFile());
    if (quillon::PassToRunningInstance(file, instance)) return 0;

    quillon::TfrmMain window;
    window.CommandLineFile = file;
    ReportListForTests(window);
    window.FormCreate();

    quillon::TInstanceServer server([&window](const QString& path, std::function<void()> opened) {
        window.OpenWhenIdle(path, std::move(opened));
    });
    server.Listen();

    window.show();
    const int code = QApplication::exec();
    window.FormDestroy();
    return code;
}
