// The window and quillon-scan in one folder share its Quillon.ini: the options the window
// saves are the ones quillon-scan scans with when no --settings is given.
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace quillon;
using namespace quillon::test;

class SharedSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void scannerUsesTheOptionsTheWindowSaved() {
        // This test program stands in for the window in the program folder; the build puts it
        // in a folder of its own, and quillon-scan is copied beside it.
        const QString programDir = QCoreApplication::applicationDirPath();
        const QString ini = programDir + QStringLiteral("/Quillon.ini");
        const QString scanner = programDir + QStringLiteral("/quillon-scan");
        QFile::remove(ini);
        std::filesystem::copy_file(QUILLON_SCAN_BIN, scanner.toStdString(),
                                   std::filesystem::copy_options::overwrite_existing);
        struct RemoveIni {
            QString path;
            ~RemoveIni() { QFile::remove(path); }
        } removeIni{ini};
        qunsetenv("QUILLON_INI");

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.mp2"));
        const auto program =
            TextProgram({"Guten Morgen", "Guten Morgen", "Verkehr: A8 frei", "Wetter: sonnig"});
        rdsgen::WriteMp2(path.toStdString(), program, LengthFor(program));

        TfrmMain w;
        w.FormCreate();
        TOptions options;
        options.Successive = false;
        options.FilterList = {"Verkehr"};
        OptionsPage(w).ApplyOptions(options);
        Find<QPushButton>(w, "btnSaveOptions")->click();
        QVERIFY(QFile::exists(ini));

        ModalAnswerer answerer;
        w.OpenFile(path);
        const QStringList shown = ShownLines(w);
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[1].endsWith(QStringLiteral("    Guten Morgen")));
        QVERIFY(shown[2].endsWith(QStringLiteral("    Wetter: sonnig")));

        QProcess scan;
        scan.start(scanner, {path});
        QVERIFY(scan.waitForFinished(60000));
        QCOMPARE(scan.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(scan.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 shown);
    }
};

QTEST_MAIN(SharedSettingsTest)
#include "test_shared_settings.moc"
