// The window and its settings file: loading at creation (defaults, odd values, the position),
// "Speichern" on the options page, what the exit writes, and failing writes.
#include "WindowTestSupport.h"

#include "core/settings/IniFile.h"
#include "core/settings/Settings.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

namespace {

QString UseIni(const QTemporaryDir& dir, const QString& name = QStringLiteral("Quillon.ini")) {
    const QString path = dir.filePath(name);
    qputenv("QUILLON_INI", QFile::encodeName(path));
    return path;
}

// The options as the controls hold them, with the filter entries as they would be stored.
TOptions Shown(const TfrmMain& w) {
    TOptions o = OptionsPage(w).ReadOptions();
    o.FilterList = OptionsPage(w).StoredFilterEntries();
    return o;
}

QStringList Sections(const QString& ini) {
    QStringList names;
    for (const std::string& s : TIniFile(ini.toStdString()).ReadSections())
        names.append(QString::fromStdString(s));
    return names;
}

QString Value(const QString& ini, const char* section, const char* key) {
    return QString::fromStdString(TIniFile(ini.toStdString()).ReadString(section, key, "<none>"));
}

// Both external players where the start looks for them, so that a stored choice of either
// stays as it is; PATH as it was afterwards.
class PlayersOnPath {
public:
    PlayersOnPath() : path_(qgetenv("PATH")) {
        for (const char* name : {"mpv", "vlc"}) {
            QFile player(dir_.filePath(QLatin1String(name)));
            if (player.open(QIODevice::WriteOnly)) player.write("#!/bin/sh\n");
            player.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(dir_.path()));
    }
    ~PlayersOnPath() { qputenv("PATH", path_); }
    PlayersOnPath(const PlayersOnPath&) = delete;
    PlayersOnPath& operator=(const PlayersOnPath&) = delete;

private:
    QTemporaryDir dir_;
    QByteArray path_;
};

// Every option away from its designed state, and entries that test the storage.
TOptions Unusual() {
    TOptions o;
    o.UseFilterlist = false;
    o.Successive = false;
    o.AutoSave = true;
    o.MatchCase = true;
    o.WriteFilename = true;
    o.Instance = false;
    o.AutoSaveOptions = false;
    o.Similar = true;
    o.SimilarPos = 40;
    o.AutoFilter = false;
    o.AutoFilterPos = 15;
    o.Minute = 95;
    o.OnlyAuto = true;
    o.Volume = 55;
    o.Player = 1;
    o.FilterList = {"Werbung", "   ", "  Verkehr  ", "\xC4rger = \"x\"", "[Studio]"};
    return o;
}

} // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // No file: every control as designed, the window centred; the first exit creates the file
    // with the position and the options, and without "sleeptime".
    void firstStart() {
        QTemporaryDir dir;
        const QString ini = UseIni(dir);
        TfrmMain w;
        w.FormCreate();

        QCOMPARE(Shown(w), TOptions{});
        QCOMPARE(GridTexts(w), QStringList({""}));
        QCOMPARE(w.State().SleepTime, 700);
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
        QVERIFY(!Find<QAction>(w, "pmFront")->isChecked());
        const QPoint centre = w.screen()->availableGeometry().center();
        QVERIFY2((w.frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(w.x()).arg(w.y())));

        w.FormDestroy();
        QCOMPARE(Sections(ini), QStringList({"Position", "Options"}));
        QCOMPARE(Value(ini, "Position", "X"), QString::number(w.x()));
        QCOMPARE(Value(ini, "Position", "H"), QString::number(w.height()));
        QCOMPARE(Value(ini, "Position", "AlwaysOnTop"), QStringLiteral("0"));
        QCOMPARE(Value(ini, "Options", "sleeptime"), QStringLiteral("<none>"));
        QCOMPARE(LoadOptions(ini.toStdString()), TOptions{});
    }

    void positionOnly_data() {
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<int>("storedH");
        QTest::addColumn<bool>("asStored");
        QTest::addColumn<int>("height"); // -1: as tall as the screen allows
        QTest::newRow("as stored") << QPoint(40, 50) << 500 << true << 500;
        QTest::newRow("below the minimum") << QPoint(40, 50) << 300 << true << 450;
        QTest::newRow("saved on a larger screen") << QPoint(2500, 1300) << 500 << false << 500;
        QTest::newRow("left of and above the screen") << QPoint(-900, -700) << 500 << false << 500;
        QTest::newRow("taller than the screen") << QPoint(40, 50) << 3000 << false << -1;
    }
    // A file with only "Position": designed options, the stored place, height and stay-on-top;
    // a place off the screen comes back onto it.
    void positionOnly() {
        QFETCH(QPoint, stored);
        QFETCH(int, storedH);
        QFETCH(bool, asStored);
        QFETCH(int, height);
        QTemporaryDir dir;
        const QString ini = UseIni(dir);
        WriteAll(ini, QStringLiteral("[Position]\r\nX=%1\r\nY=%2\r\nH=%3\r\nAlwaysOnTop=1\r\n")
                          .arg(stored.x())
                          .arg(stored.y())
                          .arg(storedH)
                          .toLatin1());
        TfrmMain w;
        w.FormCreate();

        const QRect available = w.screen()->availableGeometry();
        if (asStored) QCOMPARE(w.pos(), stored);
        QVERIFY2(available.contains(QRect(w.pos(), w.size())),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                .arg(w.x())
                                .arg(w.y())
                                .arg(w.width())
                                .arg(w.height())
                                .arg(available.width())
                                .arg(available.height())));
        if (height >= 0)
            QCOMPARE(w.height(), height);
        else
            QVERIFY(w.height() < storedH && w.height() >= w.minimumHeight());
        QVERIFY(Find<QAction>(w, "pmFront")->isChecked());
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w.acceptDrops());
        QCOMPARE(Shown(w), TOptions{});
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
    }

    // Values as a hand-edited file may hold them; the controls keep them in range, and the
    // change events that loading fires leave nothing marked unsaved.
    void oddValues() {
        QTemporaryDir dir;
        const QString ini = UseIni(dir);
        WriteAll(ini, "[Options]\r\nPlayer=7\r\nSimilarPos=250\r\nMinute=dreissig\r\n"
                      "UseFilterlist=2\r\nAutoSave=2\r\nAutoFilterPos=0x20\r\nVolume=-5\r\n"
                      "Successive=0\r\nsleeptime=1500\r\n"
                      "[Filterlist]\r\n0=  Werbung  \r\n1=Verkehr\r\n3=verloren\r\n");
        TfrmMain w;
        w.FormCreate();

        QVERIFY(Find<QRadioButton>(w, "rbIntern")->isChecked());
        QCOMPARE(Find<QSlider>(w, "tbSimilar")->value(), 100);
        QCOMPARE(Find<QSpinBox>(w, "seMinute")->value(), 30);
        QVERIFY(Find<QCheckBox>(w, "cbFilterlist")->isChecked());
        QVERIFY(Find<QCheckBox>(w, "cbAutoSave")->isChecked());
        QVERIFY(!Find<QCheckBox>(w, "cbHide")->isChecked());
        QCOMPARE(Find<QSlider>(w, "tbAutoFilter")->value(), 32);
        QCOMPARE(Find<QSlider>(w, "tbVolume")->value(), 0);
        QCOMPARE(w.State().SleepTime, 1500);
        QCOMPARE(GridTexts(w), QStringList({"Werbung", "Verkehr", ""}));
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
    }

    // "Speichern" stores every control and the filter entries (not the blank rows); a new
    // window loads them back as they were.
    void saveAndLoadBack() {
        QTemporaryDir dir;
        const QString ini = UseIni(dir);
        const PlayersOnPath players; // Unusual() chooses an external player
        TfrmMain w;
        w.FormCreate();
        TOptions options = Unusual();
        OptionsPage(w).ApplyOptions(options);
        // An emptied row before the blank last one is not stored.
        Find<QTableWidget>(w, "StringGrid")->item(1, 0)->setText(QString());
        options.FilterList.erase(options.FilterList.begin() + 1);
        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());

        Find<QPushButton>(w, "btnSaveOptions")->click();
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
        QCOMPARE(Sections(ini), QStringList({"Options", "Filterlist"}));
        QCOMPARE(Value(ini, "Filterlist", "3"), QStringLiteral("[Studio]"));
        QCOMPARE(Value(ini, "Filterlist", "4"), QStringLiteral("<none>"));
        QCOMPARE(Value(ini, "Options", "sleeptime"), QStringLiteral("<none>"));

        TfrmMain again;
        again.FormCreate();
        QCOMPARE(Shown(again), options);
        QCOMPARE(GridTexts(again).size(), 5);
        QVERIFY(!Find<QPushButton>(again, "btnSaveOptions")->isEnabled());

        // Blanks-only entries and those behind them survive too.
        options = Unusual();
        OptionsPage(again).ApplyOptions(options);
        // Only the grid differs, which enables nothing: a check box clicked on and off does.
        Find<QCheckBox>(again, "cbHide")->click();
        Find<QCheckBox>(again, "cbHide")->click();
        Find<QPushButton>(again, "btnSaveOptions")->click();
        TfrmMain third;
        third.FormCreate();
        QCOMPARE(Shown(third), options);
    }

    // With "Optionen automatisch speichern" unchecked the exit writes only the position, so
    // the box is checked again at the next start; pressing "Speichern" stores it unchecked.
    void exitWithoutAutoSave() {
        QTemporaryDir dir;
        const QString ini = UseIni(dir);
        {
            TfrmMain w;
            w.FormCreate();
            Find<QCheckBox>(w, "cbAutoSaveOptions")->setChecked(false);
            Find<QCheckBox>(w, "cbMatchCase")->setChecked(true);
            w.FormDestroy();
        }
        QCOMPARE(Sections(ini), QStringList({"Position"}));
        {
            TfrmMain w;
            w.FormCreate();
            QVERIFY(Find<QCheckBox>(w, "cbAutoSaveOptions")->isChecked());
            QVERIFY(!Find<QCheckBox>(w, "cbMatchCase")->isChecked());
            Find<QCheckBox>(w, "cbAutoSaveOptions")->setChecked(false);
            Find<QPushButton>(w, "btnSaveOptions")->click();
            Find<QCheckBox>(w, "cbMatchCase")->setChecked(true);
            w.FormDestroy();
        }
        QCOMPARE(Value(ini, "Options", "AutoSaveOptions"), QStringLiteral("0"));
        QCOMPARE(Value(ini, "Options", "MatchCase"), QStringLiteral("0"));
        TfrmMain w;
        w.FormCreate();
        QVERIFY(!Find<QCheckBox>(w, "cbAutoSaveOptions")->isChecked());
    }

    // The stay-on-top mark is stored by the exit only, not by "Speichern".
    void stayOnTopStoredAtExit() {
        QTemporaryDir dir;
        const QString ini = UseIni(dir);
        {
            TfrmMain w;
            w.FormCreate();
            Find<QAction>(w, "pmFront")->trigger();
            Find<QCheckBox>(w, "cbHide")->setChecked(false);
            Find<QPushButton>(w, "btnSaveOptions")->click();
            QCOMPARE(Value(ini, "Position", "AlwaysOnTop"), QStringLiteral("<none>"));
            w.FormDestroy();
        }
        QCOMPARE(Value(ini, "Position", "AlwaysOnTop"), QStringLiteral("1"));
        TfrmMain w;
        w.FormCreate();
        QVERIFY(Find<QAction>(w, "pmFront")->isChecked());
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // A file that cannot be written: "Speichern" shows the error and stays enabled; the exit
    // stops at the failing position and does not try the options.
    void unwritableFile() {
        QTemporaryDir dir;
        WriteAll(dir.filePath("datei"), "kein Ordner");
        const QString ini = UseIni(dir, QStringLiteral("datei/Quillon.ini"));
        TfrmMain w;
        w.FormCreate();
        Find<QCheckBox>(w, "cbSimilar")->setChecked(true);

        QString text;
        ModalAnswerer answerer;
        answerer.Then(ClickButton(QMessageBox::Ok, &text));
        Find<QPushButton>(w, "btnSaveOptions")->click();
        QCOMPARE(text,
                 QStringLiteral("In %1 kann nicht geschrieben werden. Not a directory.").arg(ini));
        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());

        answerer.Then(ClickButton(QMessageBox::Ok));
        w.FormDestroy();
        QCOMPARE(answerer.Seen.size(), 2);
        QCOMPARE(answerer.Unexpected, 0);
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "test_settings_window.moc"
