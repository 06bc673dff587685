// The page "RDS": the text list with its file name, the search with its hit count, and the
// buttons that open, save, rebuild and play it.
#pragma once

#include "playback/PlayControl.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace quillon {

// What the page "RDS" needs of the window around it.
class TRdsPageHost {
public:
    // Opens the file chosen with "Öffnen".
    virtual void OpenFile(const QString& path) = 0;
    // "Aktualisieren": the list anew from the records; throws as the core does.
    virtual void BuildTextList() = 0;
    // The list's own file, which "Speichern" writes.
    virtual QString ListFileName() const = 0;
    // What "Abspielen" plays and how: the recording, the volume and the player. Also sets the
    // external players' wait.
    virtual TPlayRequest PrepareToPlay() = 0;

protected:
    ~TRdsPageHost() = default;
};

class TRdsPage : public QWidget {
    Q_OBJECT

public:
    // Builds the page around the window's play control; the window adds it to its pages. The
    // file dialogs belong to `dialogParent`, so that they show above it.
    TRdsPage(TRdsPageHost& host, TPlayControl& play, QWidget* dialogParent);

    // Replaces the list's text, in plain format.
    void ShowList(const QString& text);
    // Adds lines at the end of the list (Windows-1252, as the core gives them); a caret on the
    // last line goes along, one elsewhere stays.
    void AppendLines(const std::vector<std::string>& lines);
    // The list's lines as shown, without line breaks, as the core's text.
    std::vector<std::string> ListLines() const;
    // The list's whole text, and its first line.
    QString ListText() const;
    QString FirstListLine() const;
    // The list line that holds the start of the selection.
    QTextBlock CaretLine() const;
    // The selection's text.
    QString SelectedText() const;
    // The file shown above the list; the tooltip names it in full.
    void ShowFileName(const QString& name);
    void ShowFileLabel(const QString& name);
    void EnablePlay(bool enabled);
    void EnableFilter(bool enabled);
    // The search over the new list: old marks removed, hits marked and counted.
    void RepeatSearch();

    // What an opening changes on the page, to be put back when it fails.
    struct TShown {
        QPointer<QTextDocument> List; // a new list replaces the document
        QString FileLabel;
        QString FileTip;
        bool PlayEnabled = false;
        bool FilterEnabled = false;
    };
    TShown Shown() const;
    // Back to `shown`, unless the list shows another document by now; whether it went back.
    bool RestoreUnlessListShown(const TShown& shown);

    // "Abspielen": starts or stops the player at the caret line.
    void btnPlayClick();
    // The play button's caption after a page change.
    void RefreshPlayCaption();

signals:
    // "Abspielen" has been clicked and handled.
    void PlayClicked();
    // A right click on the list: the window's menu opens at `globalPos`.
    void PopupMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnOpenClick();
    void btnSaveClick();
    void btnSaveAsClick();
    void btnFilterClick();
    void btnCloseClick();
    // Writes the list's text to path unless the list is empty.
    void SaveTextFile(const QString& path);

    // Enter in the search field (key 13) runs the search; every other key is left alone.
    void edSearchKeyPress(char& key);
    void FindHits();
    void ClearHits();
    // Colours line n red; the caret goes to the line's start.
    void MarkLine(int n);
    // The hit count as the label shows it.
    void ShowHitCount();
    // Colours the given lines (red) or gives them back their plain format, and moves the
    // caret to the start of the last one.
    void PaintLines(const std::vector<int>& lines, bool red);
    // Puts the caret where a search left it; playback follows it there, also onto the line
    // that it follows already.
    void SetSearchCaret(const QTextCursor& caret);
    // Follows the caret to another line's time while the internal player has a graph.
    void RichEditSelectionChange();

    // Controls, named as their objectName.
    QPushButton* btnOpen;
    QPushButton* btnSave;
    QPushButton* btnSaveAs;
    QPushButton* btnFilter;
    QPushButton* btnPlay;
    QPushButton* btnClose;
    QLabel* lblFile;
    QPlainTextEdit* RichEdit;
    QLineEdit* edSearch;
    QLabel* lblAnz;
    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;

    TRdsPageHost& host_;
    TPlayControl& play_;
    std::vector<int> SearchHits; // the lines marked by the search
};

} // namespace quillon
