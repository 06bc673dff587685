// "Schneiden" on the page "Schnitt" after the recording changed on the disk since its scan:
// refused with the message, nothing written; a recording that only grew is cut.
#include "WindowTestSupport.h"

#include "app/CutPage.h"
#include "tests/support/Songs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace quillon;
using namespace quillon::test;

// Each data row scans a fresh recording, alters the file behind the window's back and then cuts,
// so the rows differ only in the alteration and the expected message.
class CutChangedRecordingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("QUILLON_AUDIO_OUTPUT", "null"); }

    void refusesARecordingThatShrankOrChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("shrunk") << "shrink"
                                << "ist seit dem Einlesen kürzer geworden";
        QTest::newRow("changed") << "change"
                                 << "wurde seit dem Einlesen geändert";
        // An empty message marks the row whose cut must succeed.
        QTest::newRow("grown") << "grow"
                               << "";
    }
    void refusesARecordingThatShrankOrChanged() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QTemporaryDir dir;
        qputenv("QUILLON_INI", dir.filePath("Quillon.ini").toUtf8());
        const QString recording = dir.filePath("songs.mp2");
        rdsgen::WriteMp2(recording.toStdString(), SongsProgram(), {90000, 0});

        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        QCOMPARE(page.sgTitles->rowCount(), 3);
        // This folder does not exist yet, so its absence after a refused cut shows that nothing
        // was written.
        page.edFolder->setText(dir.filePath("Lieder"));

        QByteArray bytes = ReadAll(recording);
        if (change == QStringLiteral("shrink")) bytes.chop(1000);
        // Inverting one byte keeps the size, so the length alone cannot reveal this change.
        // Growing appends a copy of the first 100000 bytes and leaves the old ones untouched as a
        // prefix.
        if (change == QStringLiteral("change")) bytes[5000] = static_cast<char>(~bytes[5000]);
        if (change == QStringLiteral("grow")) bytes += bytes.left(100000);
        WriteAll(recording, bytes);
        // A change has a time of its own, however coarse the clock.
        const timespec later[2] = {{0, UTIME_OMIT},
                                   {w.State().RecordingStamp.ChangedNs / 1000000000 + 1, 0}};
        // Must follow WriteAll, which sets a modification time itself. The new time is the next
        // whole second after the window's stamp: 12.7 s becomes 13 s. The access time is left
        // alone.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(recording).constData(), later, 0), 0);

        ModalAnswerer answerer;
        QString text;
        // Queued before Cut, because the box appears while Cut is still running; with no answer
        // waiting, the answerer would close it and count it as unexpected.
        answerer.Then(ClickButton(QMessageBox::Ok, &text));
        QVERIFY(Cut(page));
        if (message.isEmpty()) {
            QVERIFY2(text.startsWith(QStringLiteral("3 Titel geschnitten")), qPrintable(text));
            QCOMPARE(QDir(dir.filePath("Lieder")).entryList(QDir::Files).size(), 3);
        } else {
            QVERIFY2(text.contains(message), qPrintable(text));
            QVERIFY(!QFileInfo::exists(dir.filePath("Lieder")));
        }
        // Catches a second box after the answered one, or one that its answer left open.
        QCOMPARE(answerer.Unexpected, 0);
    }
};

QTEST_MAIN(CutChangedRecordingTest)
#include "test_cut_changed_recording.moc"
