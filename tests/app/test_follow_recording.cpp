// A recording that grows while the window has it open: the list, the RT+ table and the titles
// of the page "Schnitt" grow with it, and once it is finished the window shows what it shows for
// the finished file.
#include "WindowTestSupport.h"

#include "tests/support/Songs.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

namespace {

template <typename T> T* Find(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no widget %s", name);
    return child;
}

QString ListText(QWidget& w) {
    return Find<QPlainTextEdit>(w, "RichEdit")->toPlainText();
}

QStringList TableTexts(QTableWidget* table) {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            texts.append(table->item(r, c) ? table->item(r, c)->text() : QString());
    return texts;
}

// Chooses ItemTitle and ItemArtist for the RT+ table.
void ChooseTitleAndArtist(QWidget& w) {
    for (const auto& [box, type] :
         {std::pair{"ComboBox1", "ItemTitle"}, std::pair{"ComboBox2", "ItemArtist"}}) {
        auto* combo = Find<QComboBox>(w, box);
        combo->setCurrentIndex(combo->findText(QString::fromLatin1(type)));
    }
}

// The songs as a recording of 90 s.
QByteArray SongsMp2() {
    const auto data = rdsgen::MakeMp2(SongsProgram(), {90000, 0}).Data;
    return {reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())};
}

void Append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class FollowRecordingTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(settingsDir_.isValid());
        qputenv("QUILLON_INI", QFile::encodeName(settingsDir_.filePath("Quillon.ini")));
    }

    void growingRecordingIsFollowedUntilAnotherFileOpens() {
        QTemporaryDir dir;
        const QByteArray whole = SongsMp2();
        // The finished recording, as a window shows it.
        const QString finished = dir.filePath("finished.mp2");
        WriteAll(finished, whole);
        TfrmMain done;
        done.OpenFile(finished);
        ChooseTitleAndArtist(done);

        // The recording while it is written: 40 of 90 seconds, the second song running.
        const QString path = dir.filePath("growing.mp2");
        const qsizetype begun = whole.size() * 4 / 9;
        WriteAll(path, whole.left(begun));
        TfrmMain w;
        ModalAnswerer answerer;
        w.OpenFile(path);
        ChooseTitleAndArtist(w);
        auto* list = Find<QPlainTextEdit>(w, "RichEdit");
        auto* live = Find<QLabel>(w, "lblLive");
        auto* bar = Find<QProgressBar>(w, "ProgressBar");
        auto* titles = Find<QTableWidget>(w, "sgTitles");
        const int linesBefore = list->blockCount();
        QCOMPARE(titles->rowCount(), 2);
        QVERIFY(live->isHidden());
        // The caret on the last line: the view follows the new lines.
        list->moveCursor(QTextCursor::End);

        // The rest arrives in pieces cut anywhere.
        for (qsizetype at = begun; at < whole.size();) {
            const qsizetype n = std::min<qsizetype>(whole.size() - at, 37111);
            Append(path, whole.mid(at, n));
            at += n;
            QTest::qWait(30);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ListText(w), ListText(done), 10000);
        QVERIFY(list->blockCount() > linesBefore);
        QCOMPARE(list->textCursor().blockNumber(), list->blockCount() - 1);
        QVERIFY(!live->isHidden());
        QCOMPARE(live->text(), QStringLiteral("Aufnahme läuft"));
        QCOMPARE(bar->maximum(), 0); // busy
        QCOMPARE(TableTexts(Find<QTableWidget>(w, "StringGrid1")),
                 TableTexts(Find<QTableWidget>(done, "StringGrid1")));
        // The third song is still running: it lasts to the end read so far.
        QTRY_COMPARE_WITH_TIMEOUT(TableTexts(titles),
                                  TableTexts(Find<QTableWidget>(done, "sgTitles")), 5000);
        QCOMPARE(answerer.Unexpected, 0);

        // Another file: following stops.
        w.OpenFile(finished);
        QVERIFY(live->isHidden());
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(ListText(w), ListText(done));
    }

    void caretAboveTheEndStaysWhereItIs() {
        QTemporaryDir dir;
        const QByteArray whole = SongsMp2();
        const QString path = dir.filePath("growing.mp2");
        WriteAll(path, whole.left(whole.size() / 2));
        TfrmMain w;
        w.OpenFile(path);
        auto* list = Find<QPlainTextEdit>(w, "RichEdit");
        const int lines = list->blockCount();
        QVERIFY(lines >= 3);
        list->setTextCursor(QTextCursor(list->document()->findBlockByNumber(1)));
        Append(path, whole.mid(whole.size() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(list->blockCount() > lines, 5000);
        QCOMPARE(list->textCursor().blockNumber(), 1);
    }

private:
    QTemporaryDir settingsDir_;
};

QTEST_MAIN(FollowRecordingTest)
#include "test_follow_recording.moc"
