/*
 * Shows the text list in RichEdit and ties it to files, search and playback. The host opens files,
 * builds the list and names the file for "Speichern"; the page writes the list itself. Each
 * ShowList puts in a new document, and Shown and RestoreUnlessListShown use the document to tell
 * whether the same list still stands. Caret and selection changes are passed to play_ unless
 * RichEdit's signals are blocked. Search hits are kept as line numbers in SearchHits and painted
 * by PaintLines, which also moves the caret and so lets playback follow.
 */
#include "app/RdsPage.h"

#include "app/CoreText.h"
#include "app/ErrorBox.h"
#include "app/WidgetNames.h"
#include "app/WindowDialogs.h"
#include "core/files/TextFile.h"
#include "core/text/Search.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace quillon {

TRdsPage::TRdsPage(TRdsPageHost& host, TPlayControl& play, QWidget* dialogParent)
    : host_(host), play_(play) {
    setObjectName(QStringLiteral("TabSheet1"));

    btnOpen = Named(new QPushButton(QStringLiteral("Öffnen"), this), "btnOpen");
    btnSave = Named(new QPushButton(QStringLiteral("Speichern"), this), "btnSave");
    btnSaveAs = Named(new QPushButton(QStringLiteral("Speichern als"), this), "btnSaveAs");
    btnFilter = Named(new QPushButton(QStringLiteral("Aktualisieren"), this), "btnFilter");
    // Stays disabled until EnableFilter or a restored state enables it; btnPlay likewise with
    // EnablePlay.
    btnFilter->setEnabled(false);
    btnPlay = Named(new QPushButton(QStringLiteral("Abspielen"), this), "btnPlay");
    btnPlay->setEnabled(false);
    btnClose = Named(new QPushButton(QStringLiteral("Schließen"), this), "btnClose");

    lblFile = Named(new QLabel(this), "lblFile");
    // Otherwise QLabel would guess the format, and a file name containing tags could be shown as
    // markup.
    lblFile->setTextFormat(Qt::PlainText);
    // A long name is cut by the label; its tooltip shows it in full.
    lblFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    RichEdit = Named(new QPlainTextEdit(this), "RichEdit");
    RichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);

    edSearch = Named(new QLineEdit(this), "edSearch");
    edSearch->installEventFilter(this);
    lblAnz = Named(new QLabel(QStringLiteral("0 Fundstellen"), this), "lblAnz");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnOpen, btnSave, btnSaveAs, btnFilter, btnPlay}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* search = new QHBoxLayout;
    search->addWidget(edSearch, 3);
    search->addWidget(lblAnz, 2);

    auto* page = new QVBoxLayout(this);
    page->addLayout(buttons);
    page->addWidget(lblFile);
    page->addWidget(RichEdit, 1);
    page->addLayout(search);

    // Both dialogs are children of `dialogParent`, not of the page, so they live as long as that
    // widget does.
    OpenDialog = Named(new QFileDialog(dialogParent), "OpenDialog");
    OpenDialog->setNameFilter(QStringLiteral("mp2 Audiodatei (*.mp2)"));
    SaveDialog = Named(new QFileDialog(dialogParent), "SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setDefaultSuffix(QStringLiteral("txt"));

    connect(btnOpen, &QPushButton::clicked, this, &TRdsPage::btnOpenClick);
    connect(btnSave, &QPushButton::clicked, this, &TRdsPage::btnSaveClick);
    connect(btnSaveAs, &QPushButton::clicked, this, &TRdsPage::btnSaveAsClick);
    connect(btnFilter, &QPushButton::clicked, this, &TRdsPage::btnFilterClick);
    connect(btnPlay, &QPushButton::clicked, this, &TRdsPage::btnPlayClick);
    // Connected after btnPlayClick and therefore run after it, as Qt calls slots in the order of
    // their connection.
    connect(btnPlay, &QPushButton::clicked, this, &TRdsPage::PlayClicked);
    connect(btnClose, &QPushButton::clicked, this, &TRdsPage::btnCloseClick);
    connect(RichEdit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit PopupMenuRequested(RichEdit->mapToGlobal(pos)); });
    // Extending a selection sends both this signal and the next, so play_ can be told of the same
    // line twice.
    connect(RichEdit, &QPlainTextEdit::cursorPositionChanged, this,
            &TRdsPage::RichEditSelectionChange);
    connect(RichEdit, &QPlainTextEdit::selectionChanged, this, &TRdsPage::RichEditSelectionChange);
}

// Sees the keys of edSearch before the line edit does. Return and the keypad's Enter are both
// passed on as 13; edSearchKeyPress sets the character to 0 when it has used it, and the event
// then ends here.
bool TRdsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            char c = 13;
            edSearchKeyPress(c);
            if (c == 0) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- What the window shows and reads

void TRdsPage::ShowList(const QString& text) {
    // A new document, filled before the list shows it: laid out once instead of block by
    // block, and free of the old list's search marks and undo steps.
    auto* doc = new QTextDocument(RichEdit);
    // QPlainTextEdit accepts only documents with this kind of layout, so it has to be set before
    // setDocument.
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(RichEdit->font());
    doc->setPlainText(text);
    RichEdit->setDocument(doc); // deletes the previous document, a child of RichEdit too
}

void TRdsPage::AppendLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    QTextDocument* doc = RichEdit->document();
    // Read before the insert: a caret in block 9 of 10 is on the last line and will follow.
    // Afterwards the block count no longer tells where the caret stood.
    const bool follow = RichEdit->textCursor().blockNumber() == doc->blockCount() - 1;
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.setCharFormat(QTextCharFormat()); // not the red of a search hit on the last line
    // The line break goes in front of each line, so the list gets no blank line at its end. Adding
    // "b" and "c" to "a" gives three lines, and the first line of an empty list gets no break.
    for (const std::string& line : lines)
        end.insertText((doc->isEmpty() ? QString() : QStringLiteral("\n")) + FromCore(line));
    if (follow) {
        // Not a move of the user's: playback does not follow it.
        const QSignalBlocker blocker(RichEdit);
        RichEdit->moveCursor(QTextCursor::End);
        // Back to the start of the line, so that a long last line does not leave the view scrolled
        // to the right.
        RichEdit->moveCursor(QTextCursor::StartOfBlock);
        RichEdit->ensureCursorVisible();
    }
}

std::vector<std::string> TRdsPage::ListLines() const {
    return ToCoreLines(RichEdit->toPlainText());
}

QString TRdsPage::ListText() const {
    return RichEdit->toPlainText();
}

// Even an empty document has one block, so an empty list gives an empty string.
QString TRdsPage::FirstListLine() const {
    return RichEdit->document()->firstBlock().text();
}

QTextBlock TRdsPage::CaretLine() const {
    return RichEdit->document()->findBlock(RichEdit->textCursor().selectionStart());
}

// A selection over several lines has U+2029 between them, not a newline.
QString TRdsPage::SelectedText() const {
    return RichEdit->textCursor().selectedText();
}

void TRdsPage::ShowFileName(const QString& name) {
    lblFile->setText(name);
    lblFile->setToolTip(name);
}

// Leaves the tooltip as it is, so label and tooltip can differ; Shown therefore keeps both.
void TRdsPage::ShowFileLabel(const QString& name) {
    lblFile->setText(name);
}

void TRdsPage::EnablePlay(bool enabled) {
    btnPlay->setEnabled(enabled);
}

void TRdsPage::EnableFilter(bool enabled) {
    btnFilter->setEnabled(enabled);
}

// Clearing comes first because FindHits appends to SearchHits: without it, repeating a search with
// 3 hits would show 6.
void TRdsPage::RepeatSearch() {
    ClearHits();
    FindHits();
    ShowHitCount();
}

TRdsPage::TShown TRdsPage::Shown() const {
    return {RichEdit->document(), lblFile->text(), lblFile->toolTip(), btnPlay->isEnabled(),
            btnFilter->isEnabled()};
}

// Puts label and buttons back only while the document is the one in `shown`. Lines added by
// AppendLines do not change that, a ShowList does; then nothing is touched and the result is
// false.
bool TRdsPage::RestoreUnlessListShown(const TShown& shown) {
    if (shown.List.isNull() || RichEdit->document() != shown.List) return false;
    lblFile->setText(shown.FileLabel);
    lblFile->setToolTip(shown.FileTip);
    btnPlay->setEnabled(shown.PlayEnabled);
    btnFilter->setEnabled(shown.FilterEnabled);
    return true;
}

// ---- Files

void TRdsPage::btnOpenClick() {
    // Replaces the filter set in the constructor each time the dialog opens.
    OpenDialog->setNameFilter(QStringLiteral("Audiodatei (*.mp2 *.aac *.ts *.rds.txt)"));
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    if (!RunFileDialog(OpenDialog)) return;
    const QStringList files = OpenDialog->selectedFiles();
    if (!files.isEmpty()) host_.OpenFile(files.front());
}

void TRdsPage::btnFilterClick() {
    RunGuarded(window(), [this] { host_.BuildTextList(); });
}

// The namespace is needed because this member hides the free function of the same name. Errors are
// left to the callers, which run it inside RunGuarded.
void TRdsPage::SaveTextFile(const QString& path) {
    // An empty list gives no lines, and the core then writes nothing.
    quillon::SaveTextFile(NativePath(path), ListLines());
}

void TRdsPage::btnSaveClick() {
    RunGuarded(window(), [this] { SaveTextFile(host_.ListFileName()); });
}

void TRdsPage::btnSaveAsClick() {
    if (RichEdit->document()->isEmpty()) return;
    SaveDialog->setWindowTitle(QStringLiteral("Save to File: "));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix, such as "abend", becomes "abend.rds.txt".
    SaveDialog->setDefaultSuffix(QStringLiteral("rds.txt"));
    SaveDialog->setNameFilter(QStringLiteral("RDS-Textdatei (*.rds.txt)"));
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!RunFileDialog(SaveDialog)) return;
    const QStringList files = SaveDialog->selectedFiles();
    if (files.isEmpty()) return;
    RunGuarded(window(), [&] { SaveTextFile(files.front()); });
}

void TRdsPage::btnCloseClick() {
    // Closes the whole window that holds the page, not just the page.
    window()->close();
}

// ---- Search

void TRdsPage::edSearchKeyPress(char& key) {
    if (key != 13) return;
    key = 0;
    RepeatSearch();
}

void TRdsPage::FindHits() {
    // The numbers index the lines of ListLines and are used as block numbers in PaintLines, so a
    // line of text and a block have to stay the same thing.
    const std::vector<int> hits = quillon::FindHits(ListLines(), ToCore(edSearch->text()));
    SearchHits.insert(SearchHits.end(), hits.begin(), hits.end());
    PaintLines(hits, true);
}

void TRdsPage::ClearHits() {
    if (SearchHits.empty()) return;
    // The marks go before the numbers do, since SearchHits is what tells which lines to reset.
    PaintLines(SearchHits, false);
    SearchHits.clear();
}

// The line is not entered in SearchHits: it is not counted, and ClearHits does not reset it unless
// it is also a hit.
void TRdsPage::MarkLine(int n) {
    PaintLines({n}, true);
}

void TRdsPage::ShowHitCount() {
    lblAnz->setText(QString::number(SearchHits.size()) + QStringLiteral(" Fundstelle(n)"));
}

void TRdsPage::PaintLines(const std::vector<int>& lines, bool red) {
    QTextDocument* doc = RichEdit->document();
    QTextCharFormat redFormat;
    redFormat.setForeground(QColor(255, 0, 0));

    // One edit block: the document is laid out once, and the marks are one undo step.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    int lastStart = -1;
    for (const int n : lines) {
        const QTextBlock block = doc->findBlockByNumber(n);
        if (!block.isValid()) continue; // a line number of a list since rebuilt
        cursor.setPosition(block.position());
        // A block's length includes its separator. "abc" at position 10 has length 4, so the
        // selection runs from 10 to 13.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        // Marking adds only the colour, while unmarking replaces the whole character format with
        // the default one.
        if (red)
            cursor.mergeCharFormat(redFormat);
        else
            cursor.setCharFormat(QTextCharFormat());
        lastStart = block.position();
    }
    cursor.endEditBlock();

    // The caret ends at the start of the last line handled, without a selection.
    if (lastStart >= 0) {
        // This also happens when marks are removed: if a new search finds nothing, the caret stays
        // on the last of the old hits.
        QTextCursor caret(doc);
        caret.setPosition(lastStart);
        SetSearchCaret(caret);
    }
}

// ---- Playback

void TRdsPage::btnPlayClick() {
    if (!btnPlay->isEnabled()) return;
    // The host prepares the request first, then the page adds what only its controls know.
    TPlayRequest request = host_.PrepareToPlay();
    request.CaretLine = CaretLine().text();
    request.Caption = btnPlay->text();
    // The button's text goes in with the request and comes back as the new caption. If PlayClick
    // throws, the old caption stays.
    RunGuarded(window(), [&] { btnPlay->setText(play_.PlayClick(request)); });
}

void TRdsPage::RefreshPlayCaption() {
    btnPlay->setText(play_.RefreshedCaption(btnPlay->text()));
}

void TRdsPage::RichEditSelectionChange() {
    const QTextBlock block = CaretLine();
    RunGuarded(window(), [&] { play_.SelectionChange(block.blockNumber(), block.text()); });
}

void TRdsPage::SetSearchCaret(const QTextCursor& caret) {
    // Done before the caret moves, because setTextCursor can itself send the signal that reaches
    // play_.
    play_.ForgetSeekLine();
    RichEdit->setTextCursor(caret);
    // A caret that stood there already has sent no signal; nothing has followed it yet.
    RichEditSelectionChange();
}

} // namespace quillon
