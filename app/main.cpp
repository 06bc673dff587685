// quillon [FILE]: the window. With "Nur eine Instanz zulassen" stored as on, a start while a
// window runs hands FILE to that window and ends once it is opened there.
#include "app/MainWindow.h"
#include "app/ProgramEnd.h"
#include "app/QtTranslations.h"
#include "app/SingleInstance.h"
#include "core/settings/Settings.h"

#include <QApplication>
#include <QByteArray>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage = R"(Usage: quillon [FILE]
Opens the Quillon window, which lists the RDS RadioText of DVB radio recordings.

FILE is a recording (.mp2, .ts) to scan or a saved list (.rds.txt) to show. While
a window runs (and "Nur eine Instanz zulassen" is on), FILE is handed to that window.

  -h, --help     show this help
  --version      show the version

Environment:
  QUILLON_INI    the settings file to use instead of Quillon.ini beside the
                 program (~/.config/Quillon/Quillon.ini when installed)
)";

// --help and --version answer on stdout without a window, and so without a display.
bool AnswerWithoutWindow(int argc, char* argv[]) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("quillon " QUILLON_VERSION);
        return true;
    }
    return false;
}

// For tests that drive the program as a process: QUILLON_TEST_LIST_FILE names a file that
// receives the list's text (UTF-8) after every opening.
void ReportListForTests(quillon::TfrmMain& window) {
    const QString reportFile = qEnvironmentVariable("QUILLON_TEST_LIST_FILE");
    if (reportFile.isEmpty()) return;
    QObject::connect(&window, &quillon::TfrmMain::OpenFileFinished, &window, [&window, reportFile] {
        QSaveFile out(reportFile);
        if (!out.open(QIODevice::WriteOnly)) return;
        const auto* list = window.findChild<QPlainTextEdit*>(QStringLiteral("RichEdit"));
        out.write(list->toPlainText().toUtf8());
        out.commit();
    });
}

} // namespace

int main(int argc, char* argv[]) {
    if (AnswerWithoutWindow(argc, argv)) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    quillon::InstallQtTranslations();
    // Lets the desktop match the window to its menu entry and icon (the Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillon.Quillon"));

    const QStringList args = QApplication::arguments();
    const QString file = args.size() > 1 ? args.at(1) : QString();

    // The starting program's own setting decides, not the running window's check box.
    const bool instance = quillon::ReadInstance(quillon::TfrmMain::SettingsFile());
    if (quillon::PassToRunningInstance(file, instance)) return 0;

    quillon::TfrmMain window(file);
    quillon::CloseOnTerminationSignals(window);
    quillon::SaveAtSessionEnd([&window] { window.FormDestroy(); });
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
