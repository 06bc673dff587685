// Helpers for driving the real window: answering modal boxes from a timer, reading the list,
// and writing small generated recordings.
#pragma once

#include "app/CutDetailView.h"
#include "app/CutPage.h"
#include "app/LevelOverview.h"
#include "app/MainWindow.h"
#include "app/OptionsPage.h"
#include "app/TimeField.h"
#include "core/rds/RdsData.h"
#include "core/titles/Titles.h"
#include "tools/rdsgen/RdsGen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {

// Answers the modal widgets that appear, in order, one function each. A modal widget that
// appears when no answer is left is recorded and closed, so that a test never hangs on it.
class ModalAnswerer {
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    void Then(Answer answer) { answers_.push_back(std::move(answer)); }

    // Titles of every modal widget seen, in order.
    QStringList Seen;
    // Widgets that appeared with no answer left, or that their answer left open.
    int Unexpected = 0;

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (w == last_) {
            // An answer that failed to close its widget: close it so that the test goes on.
            if (answered_.elapsed() > 5000) Close(w);
            return;
        }
        last_ = w;
        answered_.start();
        Seen.append(w->windowTitle());
        if (answers_.empty()) {
            Close(w);
            return;
        }
        // Answered from its own event, so that a box the answer opens is answered in turn.
        QTimer::singleShot(0, w, [w, answer = std::move(answers_.front())] { answer(w); });
        answers_.pop_front();
    }

    void Close(QWidget* w) {
        ++Unexpected;
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    }

    QTimer timer_;
    QElapsedTimer answered_;
    std::deque<Answer> answers_;
    QPointer<QWidget> last_;
};

// Clicks a standard button of a message box; records its text first.
inline ModalAnswerer::Answer ClickButton(QMessageBox::StandardButton button,
                                         QString* text = nullptr) {
    return [button, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        if (text) *text = box->text();
        box->button(button)->click();
    };
}

// A control of the window by its object name; null when there is none.
template <typename T> T* Find(const QObject& window, const char* name) {
    return window.findChild<T*>(QLatin1String(name));
}

// Shows a page by clicking its tab, as the user does.
inline void ClickTab(const QWidget& window, const char* pageName) {
    auto* pages = Find<QTabWidget>(window, "PageControl1");
    auto* tabs = pages->findChild<QTabBar*>();
    const int index = pages->indexOf(Find<QWidget>(window, pageName));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// The page "Optionen" of a window.
inline TOptionsPage& OptionsPage(const QWidget& window) {
    return *Find<TOptionsPage>(window, "TabSheet2");
}

// The page "Schnitt" of a window and its controls, found by their object names.
struct TCutControls {
    explicit TCutControls(const QWidget& window)
        : Page(window.findChild<TCutPage*>(QStringLiteral("TabSheet4"))),
          sgTitles(Find<QTableWidget>("sgTitles")), lblNoTitles(Find<QLabel>("lblNoTitles")),
          seStart(Find<TTimeField>("seStart")), btnStartBack(Find<QPushButton>("btnStartBack")),
          btnPlayStart(Find<QPushButton>("btnPlayStart")), seEnd(Find<TTimeField>("seEnd")),
          btnEndForward(Find<QPushButton>("btnEndForward")),
          btnPlayEnd(Find<QPushButton>("btnPlayEnd")), edArtist(Find<QLineEdit>("edArtist")),
          edTitle(Find<QLineEdit>("edTitle")), cbAlign(Find<QCheckBox>("cbAlign")),
          seAlign(Find<QSpinBox>("seAlign")), edFolder(Find<QLineEdit>("edFolder")),
          btnFolder(Find<QPushButton>("btnFolder")), btnAddTitle(Find<QPushButton>("btnAddTitle")),
          btnRemoveTitle(Find<QPushButton>("btnRemoveTitle")), btnCut(Find<QPushButton>("btnCut")),
          btnCancelCut(Find<QPushButton>("btnCancelCut")),
          pbOverview(Find<TLevelOverview>("pbOverview")), pbStart(Find<TCutDetailView>("pbStart")),
          pbEnd(Find<TCutDetailView>("pbEnd")) {}

    // The rows as the table shows them (the album is not shown).
    TTitleList Titles() const {
        TTitleList titles;
        for (int r = 0; r < sgTitles->rowCount(); ++r) {
            TTitle title;
            title.Start = ParsePlayTime(sgTitles->item(r, 0)->text()).value_or(-1);
            title.End = ParsePlayTime(sgTitles->item(r, 1)->text()).value_or(-1);
            title.Artist = sgTitles->item(r, 2)->text().toStdString();
            title.Title = sgTitles->item(r, 3)->text().toStdString();
            titles.push_back(title);
        }
        return titles;
    }
    // A cut runs while "Abbrechen" shows.
    bool IsCutting() const { return !btnCancelCut->isHidden(); }
    // The page has measured the recording's loudness in the background and shows it.
    bool WaitForLevels() const {
        return QTest::qWaitFor(
            [this] { return pbOverview->ShowsLevels() && !pbOverview->MeasuringPercent(); }, 10000);
    }
    TGraph* PreviewGraph() const { return Page->PreviewPlayer(); }

    TCutPage* Page;
    QTableWidget* sgTitles;
    QLabel* lblNoTitles;
    TTimeField* seStart;
    QPushButton* btnStartBack;
    QPushButton* btnPlayStart;
    TTimeField* seEnd;
    QPushButton* btnEndForward;
    QPushButton* btnPlayEnd;
    QLineEdit* edArtist;
    QLineEdit* edTitle;
    QCheckBox* cbAlign;
    QSpinBox* seAlign;
    QLineEdit* edFolder;
    QPushButton* btnFolder;
    QPushButton* btnAddTitle;
    QPushButton* btnRemoveTitle;
    QPushButton* btnCut;
    QPushButton* btnCancelCut;
    TLevelOverview* pbOverview;
    TCutDetailView* pbStart;
    TCutDetailView* pbEnd;

private:
    template <typename T> T* Find(const char* name) const {
        return Page->findChild<T*>(QLatin1String(name));
    }
};

// Clicks "Schneiden" on the page "Schnitt" and waits until the cut has ended and its message
// has been answered; whether it ended.
inline bool Cut(const TCutControls& page) {
    page.btnCut->click();
    return QTest::qWaitFor([&page] { return !page.IsCutting(); }, 60000);
}

inline QStringList ShownLines(const TfrmMain& window) {
    return Find<QPlainTextEdit>(window, "RichEdit")->toPlainText().split(u'\n');
}

// Puts the caret at the start of list line n.
inline void CaretTo(TfrmMain& w, int n) {
    QTextCursor c(Find<QPlainTextEdit>(w, "RichEdit")->document()->findBlockByNumber(n));
    Find<QPlainTextEdit>(w, "RichEdit")->setTextCursor(c);
}

// The first list line that starts with prefix; -1 when there is none.
inline int LineStarting(const TfrmMain& w, const QString& prefix) {
    const QStringList lines = ShownLines(w);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix)) return i;
    return -1;
}

inline bool LineIsRed(const TfrmMain& window, int n) {
    const QTextBlock block =
        Find<QPlainTextEdit>(window, "RichEdit")->document()->findBlockByNumber(n);
    if (!block.isValid() || block.length() <= 1) return false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().foreground().color() != QColor(255, 0, 0)) return false;
    return true;
}

// Zero-based numbers of the red lines.
inline std::vector<int> RedLines(const TfrmMain& window) {
    std::vector<int> red;
    const int count = Find<QPlainTextEdit>(window, "RichEdit")->document()->blockCount();
    for (int n = 0; n < count; ++n)
        if (LineIsRed(window, n)) red.push_back(n);
    return red;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

// A program whose RadioTexts (UTF-8) are sent once each, `spacingMs` apart from 1 s on.
inline rdsgen::TProgram TextProgram(const std::vector<std::string>& texts, std::uint16_t pid = 257,
                                    const std::string& name = {}, std::int64_t spacingMs = 2000) {
    rdsgen::TProgram program;
    program.Pid = pid;
    program.Name = name;
    std::int64_t t = 1000;
    for (const std::string& text : texts) {
        program.Events.push_back(rdsgen::RadioText(t, text));
        t += spacingMs;
    }
    return program;
}

inline rdsgen::TLength LengthFor(const rdsgen::TProgram& program) {
    rdsgen::TLength length;
    length.DurationMs = program.Events.empty() ? 2000 : program.Events.back().TimeMs + 2000;
    return length;
}

// The list lines the window shows with the designed options for the messages of one program.
inline QStringList ExpectedLines(const rdsgen::TResult& result, std::uint16_t pid = 0) {
    QStringList lines;
    for (const rdsgen::TSentMessage& m : result.Messages) {
        if (m.Kind != rdsgen::TEventKind::RadioText || m.Status != rdsgen::TStatus::Ok) continue;
        if (pid != 0 && m.Pid != pid) continue;
        TrdsData record;
        record.RadioText = m.Text;
        record.PlayTime = m.TimeMs;
        lines.append(QString::fromStdString(rdsgen::Utf8FromCp1252(LineText(record))));
    }
    return lines;
}

// The texts of the filter grid's rows, the blank new-entry row included.
inline QStringList GridTexts(const TfrmMain& w) {
    QStringList rows;
    const auto* grid = Find<QTableWidget>(w, "StringGrid");
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* item = grid->item(r, 0);
        rows.append(item ? item->text() : QString());
    }
    return rows;
}

inline QString Path(const QDir& dir, const QString& name) {
    return dir.filePath(name);
}

} // namespace quillon::test
