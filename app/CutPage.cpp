/*
 * Keeps an editable list of the titles of one recording, shows it as a table, time fields and
 * pictures, and cuts the checked rows. rows_, origins_ and the table's rows belong together by
 * index, so an insertion or removal must change all three. An edit goes from its field into the
 * selected TTitle, and the table is redrawn from there; signal blockers keep values set by the
 * code from counting as edits. ShowTitles starts a recording, GrowTitles follows it while it
 * grows, Clear empties the page. Measuring and cutting run as jobs whose end is handled here.
 */
#include "app/CutPage.h"

#include "app/CoreText.h"
#include "app/CutDetailView.h"
#include "app/CutJob.h"
#include "app/ErrorBox.h"
#include "app/LevelJob.h"
#include "app/LevelOverview.h"
#include "app/TimeField.h"
#include "app/WidgetNames.h"
#include "app/WindowDialogs.h"
#include "core/scan/Scan.h"
#include "core/titles/CutPoints.h"
#include "core/titles/TitleCut.h"
#include "playback/PlayControl.h"

#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>
#include <vector>

namespace quillon {

namespace {

enum TColumn { colStart, colEnd, colArtist, colTitle, colCount };

// A preview plays this long.
constexpr std::int64_t kPreviewMs = 5000;
constexpr std::int64_t kSecondMs = 1000;
// The detail views reach at least this far to either side of an edge.
constexpr std::int64_t kMinReachMs = 10000;
// How often the pictures follow a preview.
constexpr int kFollowMs = 50;
// How often the pictures show how far the loudness is measured.
constexpr qint64 kMeasuringShownMs = 200;
// The time fields' limit when the recording's length is not known.
constexpr std::int64_t kNoLengthMs = 100LL * 3600 * 1000 - 1;

QPushButton* NewButton(const char* name, const QString& caption, QWidget* parent) {
    return Named(new QPushButton(caption, parent), name);
}

QString PlayTimeText(std::int64_t ms) {
    return QString::fromStdString(TitleTimeText(ms));
}

// The cut leaves out a title whose start is not before its end.
bool IsCuttable(const TTitle& title) {
    // The red times, the pictures and the list of skipped titles all ask here, so that they agree.
    return title.Start < title.End;
}

// A row as the messages name it: its start and its name.
QString RowText(const TTitle& title) {
    return QStringLiteral("%1  %2").arg(PlayTimeText(title.Start),
                                        QString::fromStdString(TitleName(title)));
}

// The play times of the records with RT+.
std::vector<std::int64_t> RTPlusTimes(const TRecordList& records) {
    std::vector<std::int64_t> times;
    for (const TrdsData& record : records)
        if (record.HasRTPlus) times.push_back(record.PlayTime);
    return times;
}

// The time of a list line in milliseconds; none for lines without one.
std::optional<std::int64_t> LineMs(const QTextBlock& block) {
    const std::optional<TLineTime> time = GetLineTime(block.text());
    if (!time) return std::nullopt;
    return time->Milliseconds();
}

} // namespace

TCutPage::TCutPage(TCutPageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("TabSheet4"));

    sgTitles = Named(new QTableWidget(0, colCount, this), "sgTitles");
    lblNoTitles = Named(new QLabel(QStringLiteral("Diese Aufnahme nennt keine Titel über RT+. "
                                                  "\"Neuer Titel\" legt eine Zeile von Hand an: "
                                                  "von der Zeile unter dem Cursor auf der Seite "
                                                  "\"RDS\" bis zur nächsten Zeile."),
                                   this),
                        "lblNoTitles");
    lblNoTitles->setWordWrap(true);
    lblNoTitles->hide();
    sgTitles->setHorizontalHeaderLabels({QStringLiteral("Anfang"), QStringLiteral("Ende"),
                                         QStringLiteral("Interpret"), QStringLiteral("Titel")});
    sgTitles->verticalHeader()->hide();
    sgTitles->horizontalHeader()->setStretchLastSection(true);
    sgTitles->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgTitles->setSelectionMode(QAbstractItemView::SingleSelection);
    sgTitles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgTitles->setWordWrap(false);
    const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) +
                          4 * fontMetrics().averageCharWidth();
    // The start column also holds the check box, hence the additional width.
    sgTitles->setColumnWidth(colStart, timeWidth + 3 * fontMetrics().averageCharWidth());
    sgTitles->setColumnWidth(colEnd, timeWidth);
    sgTitles->setColumnWidth(colArtist, 12 * fontMetrics().averageCharWidth() * 2);

    lblStart = Named(new QLabel(QStringLiteral("Anfang"), this), "lblStart");
    seStart = Named(new TTimeField(this), "seStart");
    btnStartBack = NewButton("btnStartBack", QStringLiteral("−1 s"), this);
    btnStartForward = NewButton("btnStartForward", QStringLiteral("+1 s"), this);
    btnPlayStart = NewButton("btnPlayStart", QStringLiteral("Anfang anhören"), this);
    lblEnd = Named(new QLabel(QStringLiteral("Ende"), this), "lblEnd");
    seEnd = Named(new TTimeField(this), "seEnd");
    btnEndBack = NewButton("btnEndBack", QStringLiteral("−1 s"), this);
    btnEndForward = NewButton("btnEndForward", QStringLiteral("+1 s"), this);
    btnPlayEnd = NewButton("btnPlayEnd", QStringLiteral("Ende anhören"), this);
    for (TTimeField* field : {seStart, seEnd})
        field->setToolTip(QStringLiteral("Pfeile: ein Audio-Frame, Bild auf/ab: eine Sekunde"));
    lblArtist = Named(new QLabel(QStringLiteral("Interpret"), this), "lblArtist");
    edArtist = Named(new QLineEdit(this), "edArtist");
    lblTitle = Named(new QLabel(QStringLiteral("Titel"), this), "lblTitle");
    edTitle = Named(new QLineEdit(this), "edTitle");

    cbAlign = Named(new QCheckBox(QStringLiteral("An Pausen ausrichten"), this), "cbAlign");
    seAlign = Named(new QSpinBox(this), "seAlign");
    seAlign->setRange(kMinPauseSeconds, kMaxPauseSeconds);
    seAlign->setSuffix(QStringLiteral(" s"));
    seAlign->setToolTip(QStringLiteral("So weit sucht der Schnitt vor und nach jeder Grenze "
                                       "nach der leisesten Stelle"));
    lblFolder = Named(new QLabel(QStringLiteral("Zielordner"), this), "lblFolder");
    edFolder = Named(new QLineEdit(this), "edFolder");
    edFolder->setPlaceholderText(QStringLiteral("Ordner der Aufnahme"));
    btnFolder = NewButton("btnFolder", QStringLiteral("…"), this);
    btnFolder->setMaximumWidth(btnFolder->fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4);

    btnAddTitle = NewButton("btnAddTitle", QStringLiteral("Neuer Titel"), this);
    btnAddTitle->setToolTip(QStringLiteral("Von der Zeile unter dem Cursor auf der Seite "
                                           "\"RDS\" bis zur nächsten Zeile"));
    btnRemoveTitle = NewButton("btnRemoveTitle", QStringLiteral("Titel entfernen"), this);
    btnCut = NewButton("btnCut", QStringLiteral("Schneiden"), this);
    btnCancelCut = NewButton("btnCancelCut", QStringLiteral("Abbrechen"), this);
    btnCancelCut->hide();
    pbOverview = Named(new TLevelOverview(this), "pbOverview");
    pbStart = Named(new TCutDetailView(QStringLiteral("Anfang"), this), "pbStart");
    pbEnd = Named(new TCutDetailView(QStringLiteral("Ende"), this), "pbEnd");

    auto* fields = new QGridLayout;
    fields->addWidget(lblStart, 0, 0);
    fields->addWidget(seStart, 0, 1);
    fields->addWidget(btnStartBack, 0, 2);
    fields->addWidget(btnStartForward, 0, 3);
    fields->addWidget(btnPlayStart, 0, 4);
    fields->addWidget(lblEnd, 1, 0);
    fields->addWidget(seEnd, 1, 1);
    fields->addWidget(btnEndBack, 1, 2);
    fields->addWidget(btnEndForward, 1, 3);
    fields->addWidget(btnPlayEnd, 1, 4);
    // The views under the time fields, the start's on the left.
    auto* views = new QHBoxLayout;
    views->addWidget(pbStart);
    views->addWidget(pbEnd);
    fields->addLayout(views, 2, 0, 1, 6);
    fields->addWidget(lblArtist, 3, 0);
    fields->addWidget(edArtist, 3, 1, 1, 4);
    fields->addWidget(lblTitle, 4, 0);
    fields->addWidget(edTitle, 4, 1, 1, 4);
    fields->setColumnStretch(5, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(cbAlign);
    options->addWidget(seAlign);
    options->addSpacing(fontMetrics().averageCharWidth() * 2);
    options->addWidget(lblFolder);
    options->addWidget(edFolder, 1);
    options->addWidget(btnFolder);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddTitle);
    buttons->addWidget(btnRemoveTitle);
    buttons->addStretch(1);
    buttons->addWidget(btnCut);
    buttons->addWidget(btnCancelCut);

    auto* page = new QVBoxLayout(this);
    page->addWidget(sgTitles, 1);
    page->addWidget(lblNoTitles);
    page->addWidget(pbOverview);
    page->addLayout(fields);
    page->addLayout(options);
    page->addLayout(buttons);

    connect(sgTitles, &QTableWidget::itemSelectionChanged, this, &TCutPage::sgTitlesSelectCell);
    connect(seStart, &TTimeField::valueChanged, this, &TCutPage::seStartChange);
    connect(seEnd, &TTimeField::valueChanged, this, &TCutPage::seEndChange);
    connect(btnStartBack, &QPushButton::clicked, this,
            [this] { seStart->SetValue(seStart->Value() - kSecondMs); });
    connect(btnStartForward, &QPushButton::clicked, this,
            [this] { seStart->SetValue(seStart->Value() + kSecondMs); });
    connect(btnEndBack, &QPushButton::clicked, this,
            [this] { seEnd->SetValue(seEnd->Value() - kSecondMs); });
    connect(btnEndForward, &QPushButton::clicked, this,
            [this] { seEnd->SetValue(seEnd->Value() + kSecondMs); });
    // textEdited comes from typing alone and not from setText, so showing another title's names is
    // no edit.
    connect(edArtist, &QLineEdit::textEdited, this, &TCutPage::edArtistChange);
    connect(edTitle, &QLineEdit::textEdited, this, &TCutPage::edTitleChange);
    connect(btnPlayStart, &QPushButton::clicked, this, &TCutPage::btnPlayStartClick);
    connect(btnPlayEnd, &QPushButton::clicked, this, &TCutPage::btnPlayEndClick);
    connect(btnFolder, &QPushButton::clicked, this, &TCutPage::btnFolderClick);
    connect(btnAddTitle, &QPushButton::clicked, this, &TCutPage::btnAddTitleClick);
    connect(btnRemoveTitle, &QPushButton::clicked, this, &TCutPage::btnRemoveTitleClick);
    connect(btnCut, &QPushButton::clicked, this, &TCutPage::btnCutClick);
    connect(btnCancelCut, &QPushButton::clicked, this, &TCutPage::btnCancelCutClick);
    // A check mark changes what is cut.
    connect(sgTitles, &QTableWidget::itemChanged, this, &TCutPage::ShowPictures);
    connect(pbOverview, &TLevelOverview::TitleClicked, sgTitles, &QTableWidget::selectRow);
    // A time picked in a view goes into the time field, not straight into rows_. The field's
    // valueChanged then leads to seStartChange or seEndChange, which marks the edge as placed by
    // hand.
    connect(pbStart, &TCutDetailView::TimePicked, seStart, &TTimeField::SetValue);
    connect(pbEnd, &TCutDetailView::TimePicked, seEnd, &TTimeField::SetValue);
    for (TCutDetailView* view : {pbStart, pbEnd})
        connect(view, &TCutDetailView::PlayFrom, this,
                [this](std::int64_t ms) { Preview(ms, kPreviewMs); });
    previewTimer_.setInterval(kFollowMs);
    connect(&previewTimer_, &QTimer::timeout, this, &TCutPage::FollowPreview);

    // The defaults go in before the connections below are made; otherwise setting them would write
    // the settings file.
    const TCutSettings designed;
    cbAlign->setChecked(designed.AlignToPauses);
    seAlign->setValue(designed.PauseSeconds);
    EnableControls();
    connect(cbAlign, &QCheckBox::toggled, this, [this] {
        seAlign->setEnabled(cbAlign->isChecked());
        SaveSettings();
        ShowPictures();
    });
    connect(seAlign, &QSpinBox::valueChanged, this, [this] {
        SaveSettings();
        ShowPictures();
    });
    connect(edFolder, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the field merely loses the focus. isModified is true
        // after typing and reset by setText, so passing through the field saves nothing.
        if (edFolder->isModified()) SaveSettings();
        edFolder->setModified(false);
    });
}

// A cut that still runs is cancelled and waited for (TCutJob): the files in place stay. A
// measurement is stopped first, while the page can still take its signals.
TCutPage::~TCutPage() {
    levelJob_.reset();
}

// ---- Filling

void TCutPage::ShowTitles(const TRecordList& records, std::int64_t durationMs,
                          const QString& recording, std::uint16_t pid,
                          const TRecordingStamp& stamp) {
    StopPreview();
    // growing_ counts as a change even when the stamps are equal: GrowTitles has already set
    // stamp_ to the grown recording's, while levels_ still dates from before.
    if (recording != recording_ || pid != pid_ || stamp != stamp_ || growing_) {
        // Another recording, or the same one changed: its loudness is measured anew.
        ForgetLevels();
    }
    growing_ = false;
    recording_ = recording;
    pid_ = pid;
    stamp_ = stamp;
    durationMs_ = durationMs;
    rows_ = FindTitles(records, durationMs);
    // rows_ takes the user's edits from here on; found_ stays as the scan gave it, so that
    // GrowTitles can tell an untouched row from an edited one.
    found_ = rows_;
    origins_.clear();
    // The times as found, kept apart from the editable ones: the detail views go on showing them
    // after an edge has been moved.
    for (const TTitle& t : rows_) origins_.push_back({t.Start, t.End});
    rtPlusMs_ = RTPlusTimes(records);
    ShowRecordingPictures();
    const bool ts = recording.endsWith(QStringLiteral(".ts"));
    // Without a frame found: Layer II at 48 kHz, the rate of DVB radio.
    const TFrameClock clock =
        AudioFrameClock(NativePath(recording), ts ? pid : 0).value_or(TFrameClock{});
    for (TTimeField* field : {seStart, seEnd}) {
        // The old selection must not take the new range as an edit.
        const QSignalBlocker blocker(field);
        field->SetFrameClock(clock);
        field->SetRange(0, durationMs);
    }
    // After the ranges are set, since FillTable ends by putting values into the time fields.
    FillTable();
    // On a hidden page the measurement waits for showEvent, so a recording whose titles are never
    // looked at is not read for it.
    if (isVisible()) MeasureLevels();
}

void TCutPage::ShowRecordingPictures() {
    // The overview gets the levels first, because the detail views take their range from it.
    pbOverview->SetRecording(levels_, durationMs_, rtPlusMs_);
    for (TCutDetailView* view : {pbStart, pbEnd})
        view->SetLevels(levels_, pbOverview->LevelRange());
}

void TCutPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each showing; MeasureLevels returns at once when the present state is already
    // measured or being measured.
    MeasureLevels();
}

void TCutPage::MeasureLevels() {
    const bool ts = recording_.endsWith(QStringLiteral(".ts"));
    // Nothing to measure without a recording or, in a transport stream, without a PID. A growing
    // recording is left out as well, since its levels would be out of date at the next growth.
    if (recording_.isEmpty() || (ts && pid_ == 0) || growing_ || levelJob_ ||
        measuredStamp_ == stamp_)
        return;
    // The job's signals arrive queued; those of a job cancelled since are dropped.
    const std::uint64_t generation = ++levelGeneration_;
    levelJob_ = std::make_unique<TLevelJob>();
    connect(levelJob_.get(), &TLevelJob::Progress, this, [this, generation](int percent) {
        // Drawing the pictures costs more than a percent of a fast measurement: they show its
        // progress a few times a second.
        if (generation != levelGeneration_ || !levelJob_ ||
            measuringShown_.elapsed() < kMeasuringShownMs)
            return;
        measuringShown_.start();
        ShowMeasuring(percent);
    });
    // Both tests are needed. After ForgetLevels a Finished still queued meets a null levelJob_; if
    // a new job has been started since, levelJob_ is set again, but the old signal carries the
    // smaller generation and is dropped.
    connect(levelJob_.get(), &TLevelJob::Finished, this, [this, generation] {
        if (generation == levelGeneration_ && levelJob_) LevelsMeasured();
    });
    ShowMeasuring(0);
    // Started before the job, because the Progress handler reads its elapsed time. Percents that
    // arrive within the first 200 ms are not shown.
    measuringShown_.start();
    levelJob_->Start(NativePath(recording_), ts ? pid_ : 0);
}

void TCutPage::LevelsMeasured() {
    // The job's thread has ended with its last signal.
    const std::unique_ptr<TLevelJob> job = std::move(levelJob_);
    // Set even when the job brings no frames: a recording that cannot be measured is not tried
    // again at each showing of the page, but only once it has changed.
    measuredStamp_ = stamp_;
    frames_ = job->Frames();
    // Points at the table inside the frames but shares ownership of the whole, so a picture that
    // holds levels_ keeps the frames alive even after frames_ has been reset.
    levels_ = frames_ ? std::shared_ptr<const TLevelTable>(frames_, &frames_->Levels) : nullptr;
    ShowMeasuring(std::nullopt);
    ShowRecordingPictures();
    // The cut points are planned anew: until now they were planned with an empty table.
    ShowPictures();
}

// Does not take the old table away from the pictures, which hold it themselves; both callers give
// them new data afterwards.
void TCutPage::ForgetLevels() {
    levelJob_.reset();
    ShowMeasuring(std::nullopt);
    frames_.reset();
    levels_.reset();
    measuredStamp_.reset();
}

void TCutPage::ShowMeasuring(std::optional<int> percent) {
    pbOverview->SetMeasuring(percent);
    for (TCutDetailView* view : {pbStart, pbEnd}) view->SetMeasuring(percent);
}

// The frames if they describe the recording as it is now, else null. Before a measurement
// measuredStamp_ is empty and equals no stamp. After a growth stamp_ is new and growing_ set, so
// the older frames are not handed to the cut.
std::shared_ptr<const TScanFrames> TCutPage::CurrentFrames() const {
    return !growing_ && measuredStamp_ == stamp_ ? frames_ : nullptr;
}

// Takes over the titles of the grown recording without losing the user's edits. Titles are
// compared by index with found_, the result of the scan before. Suppose the last title ended at
// 600000 and now ends at 655000: if a row still equals the old title, it takes the new end; if the
// user has moved that row's end, no row equals it and the edit stays. Indexes beyond found_ are
// new titles and get rows of their own.
void TCutPage::GrowTitles(const TRecordList& records, std::int64_t durationMs,
                          const TRecordingStamp& stamp) {
    stamp_ = stamp;
    durationMs_ = durationMs;
    // The frames measured end where the recording ended then: the cut walks it itself.
    growing_ = true;
    // A measurement of the shorter recording is given up, but levels_ stays, so the pictures keep
    // the loudness known so far.
    levelJob_.reset();
    ShowMeasuring(std::nullopt);
    rtPlusMs_ = RTPlusTimes(records);
    ShowRecordingPictures();
    for (TTimeField* field : {seStart, seEnd}) {
        const QSignalBlocker blocker(field);
        field->SetRange(0, durationMs);
    }
    const TTitleList titles = FindTitles(records, durationMs);
    // Holds for all changes to the table below, including the selection; hence the explicit
    // sgTitlesSelectCell at the end.
    const QSignalBlocker blocker(sgTitles);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i < found_.size()) {
            if (titles[i] == found_[i]) continue;
            const auto row = std::find(rows_.begin(), rows_.end(), found_[i]);
            if (row == rows_.end()) continue; // edited or removed by the user
            const auto r = static_cast<std::size_t>(row - rows_.begin());
            *row = titles[i];
            origins_[r] = {titles[i].Start, titles[i].End};
            // Changes texts and colours but not the check mark, so a title the user has unchecked
            // stays unchecked.
            SetRow(static_cast<int>(r));
            continue;
        }
        const auto at = std::upper_bound(
            rows_.begin(), rows_.end(), titles[i].Start,
            [](std::int64_t start, const TTitle& row) { return start < row.Start; });
        // The index is taken before the insertion, which makes the iterator invalid, and then
        // serves origins_ and the table too.
        const auto r = static_cast<std::size_t>(at - rows_.begin());
        rows_.insert(at, titles[i]);
        origins_.insert(origins_.begin() + static_cast<std::ptrdiff_t>(r),
                        TRowOrigin{titles[i].Start, titles[i].End});
        InsertRow(static_cast<int>(r));
    }
    // The next growth is compared with this result, not with the first one.
    found_ = titles;
    sgTitlesSelectCell(); // the selected row's fields and views follow its new times
}

void TCutPage::Clear() {
    StopPreview();
    recording_.clear();
    pid_ = 0;
    durationMs_ = 0;
    rows_.clear();
    found_.clear();
    origins_.clear();
    ForgetLevels();
    growing_ = false;
    rtPlusMs_.clear();
    pbOverview->SetRecording(nullptr, 0, {});
    for (TCutDetailView* view : {pbStart, pbEnd}) view->SetLevels(nullptr, {});
    // Comes last, as it reads the emptied rows_ and, through EnableControls, the cleared
    // recording_.
    FillTable();
}

// Builds the table anew from rows_. Emptying it also drops the selection, so the closing call sets
// the fields back to an empty title and disables them.
void TCutPage::FillTable() {
    const QSignalBlocker blocker(sgTitles);
    sgTitles->clearContents();
    sgTitles->setRowCount(0);
    for (std::size_t i = 0; i < rows_.size(); ++i) InsertRow(static_cast<int>(i));
    sgTitlesSelectCell();
}

// rows_ must already hold the title at this index, because SetRow reads it. The callers block the
// table's signals: setting an item emits itemChanged, and ShowPictures would run while the table
// still has fewer rows than rows_.
void TCutPage::InsertRow(int row) {
    sgTitles->insertRow(row);
    auto* start = new QTableWidgetItem;
    start->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    start->setCheckState(Qt::Checked);
    sgTitles->setItem(row, colStart, start);
    for (const int column : {colEnd, colArtist, colTitle}) {
        auto* item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        sgTitles->setItem(row, column, item);
    }
    SetRow(row);
}

void TCutPage::SetRow(int row) {
    // Only a check mark set by the user counts as a change of the table (itemChanged).
    const QSignalBlocker blocker(sgTitles);
    const TTitle& title = rows_[static_cast<std::size_t>(row)];
    sgTitles->item(row, colStart)->setText(PlayTimeText(title.Start));
    sgTitles->item(row, colEnd)->setText(PlayTimeText(title.End));
    sgTitles->item(row, colArtist)->setText(QString::fromStdString(title.Artist));
    sgTitles->item(row, colTitle)->setText(QString::fromStdString(title.Title));
    // A row that the cut would leave out shows its times in red.
    const bool valid = IsCuttable(title);
    for (const int column : {colStart, colEnd}) {
        QTableWidgetItem* item = sgTitles->item(row, column);
        // An empty QVariant removes the colour, so a corrected row returns to the palette's own.
        item->setData(Qt::ForegroundRole, valid ? QVariant() : QVariant(QColor(Qt::red)));
        item->setToolTip(valid ? QString()
                               : QStringLiteral("Der Anfang liegt nicht vor dem Ende: "
                                                "die Zeile wird nicht geschnitten."));
    }
}

// Goes by the selection and not by the current cell, which can exist without being selected.
// Returns -1 without a selection; the callers check for it before they index rows_.
int TCutPage::SelectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = sgTitles->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void TCutPage::EnableControls() {
    const bool recording = !recording_.isEmpty();
    const bool row = SelectedRow() >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{
             seStart, btnStartBack, btnStartForward, btnPlayStart, seEnd, btnEndBack, btnEndForward,
             btnPlayEnd, edArtist, edTitle, btnRemoveTitle})
        w->setEnabled(row);
    btnAddTitle->setEnabled(recording);
    // Depends on job_, so whoever starts or ends a cut must change job_ before calling
    // EnableControls.
    btnCut->setEnabled(recording && !rows_.empty() && !job_);
    btnCancelCut->setVisible(job_ != nullptr);
    btnCancelCut->setEnabled(job_ != nullptr);
    lblNoTitles->setVisible(recording && rows_.empty());
    seAlign->setEnabled(cbAlign->isChecked());
}

// Copies in table order, so later edits do not reach a cut that is running. Checked rows whose
// start is not before their end are included; btnCutClick lists them for its message.
TTitleList TCutPage::CheckedTitles() const {
    TTitleList checked;
    for (int r = 0; r < sgTitles->rowCount(); ++r)
        if (sgTitles->item(r, colStart)->checkState() == Qt::Checked)
            checked.push_back(rows_[static_cast<std::size_t>(r)]);
    return checked;
}

// ---- The selected title

void TCutPage::sgTitlesSelectCell() {
    const int row = SelectedRow();
    // Without a selection an empty title is shown, which sets the times to 0 and clears the names.
    const TTitle shown = row >= 0 ? rows_[static_cast<std::size_t>(row)] : TTitle{};
    // Without the blockers, merely selecting a row would run seStartChange and seEndChange and
    // mark both edges as placed by hand, which takes them out of the pause search.
    const QSignalBlocker b1(seStart), b2(seEnd), b3(edArtist), b4(edTitle);
    seStart->SetValue(shown.Start);
    seEnd->SetValue(shown.End);
    edArtist->setText(QString::fromStdString(shown.Artist));
    edTitle->setText(QString::fromStdString(shown.Title));
    EnableControls();
    // Before ShowPictures, because ShowEdge moves the middle just when the edge would lie outside
    // the view. A newly selected title thus starts in the middle, while a later drag leaves the
    // picture where it is.
    pbStart->CentreOn(shown.Start);
    pbEnd->CentreOn(shown.End);
    ShowPictures();
}

// Also reached from the one-second buttons and from the start view, as they work through the
// field. origins_ is left alone, so the view goes on showing the RT+ time beside the new one.
void TCutPage::seStartChange() {
    const int row = SelectedRow();
    if (row < 0) return;
    // An edge placed by hand is cut exactly there.
    TTitle& title = rows_[static_cast<std::size_t>(row)];
    title.Start = seStart->Value();
    title.StartFixed = true;
    SetRow(row);
    ShowPictures();
}

void TCutPage::seEndChange() {
    const int row = SelectedRow();
    if (row < 0) return;
    TTitle& title = rows_[static_cast<std::size_t>(row)];
    title.End = seEnd->Value();
    title.EndFixed = true;
    SetRow(row);
    ShowPictures();
}

void TCutPage::edArtistChange() {
    const int row = SelectedRow();
    if (row < 0) return;
    // TTitle holds its names in UTF-8, hence toStdString and not ToCore, which gives Windows-1252.
    rows_[static_cast<std::size_t>(row)].Artist = edArtist->text().toStdString();
    SetRow(row);
}

void TCutPage::edTitleChange() {
    const int row = SelectedRow();
    if (row < 0) return;
    rows_[static_cast<std::size_t>(row)].Title = edTitle->text().toStdString();
    SetRow(row);
}

// ---- Previews

void TCutPage::btnPlayStartClick() {
    Preview(seStart->Value(), kPreviewMs);
}

void TCutPage::btnPlayEndClick() {
    // The last five seconds before the end, or fewer near the beginning: an end at 3000 plays from
    // 0 for 3000 ms.
    const std::int64_t from = std::max<std::int64_t>(0, seEnd->Value() - kPreviewMs);
    Preview(from, seEnd->Value() - from);
}

void TCutPage::Preview(std::int64_t fromMs, std::int64_t lengthMs) {
    if (recording_.isEmpty()) return;
    // What the list plays stops: one recording sounds at a time.
    host_.StopListPlayback();
    // The player is kept between previews of the same recording, so the file is not opened again
    // for each one.
    if (!previewGraph_ || previewGraph_->FileName() != recording_) {
        previewGraph_.reset();
        previewGraph_ = std::make_unique<TGraph>(recording_);
    }
    // As the play button: a recording the player cannot open plays nothing, silently; nor does
    // a transport stream without the chosen program, rather than another one.
    const bool ts = recording_.endsWith(QStringLiteral(".ts"));
    if (!previewGraph_->Valid() || (ts && !previewGraph_->SelectAudioPid(pid_))) {
        // If the timer still runs from an earlier preview, its next tick finds no player, takes
        // the position out of the pictures and stops.
        previewGraph_.reset();
        return;
    }
    previewGraph_->SetVolume(host_.PlayVolume());
    // The player stops at the end by its own position, however long it takes to start.
    previewGraph_->SetEndPosition(
        static_cast<double>(fromMs + std::max<std::int64_t>(lengthMs, 0)) / 1000.0);
    // The player counts in seconds, the page in milliseconds: a preview of 5000 ms from 20000 runs
    // from 20.0 to 25.0, and previewEndMs_ becomes 25000.
    previewGraph_->SetPosition(static_cast<double>(fromMs) / 1000.0);
    previewGraph_->SetState(2);
    previewEndMs_ = fromMs + std::max<std::int64_t>(lengthMs, 0);
    previewTimer_.start();
}

void TCutPage::StopPreview() {
    // The player goes first: FollowPreview then finds none, clears the position in the three
    // pictures and stops the timer.
    previewGraph_.reset();
    FollowPreview();
}

void TCutPage::FollowPreview() {
    // The player pauses by itself at the preview's end, give or take a poll.
    std::optional<std::int64_t> at;
    if (previewGraph_ && previewGraph_->State() == 2) {
        const auto ms =
            static_cast<std::int64_t>(std::llround(previewGraph_->GetPosition() * 1000));
        // The last 50 ms count as ended, since the player may come to rest slightly before the
        // exact end. With an end at 25000 a position of 24949 is still shown, 24950 no longer.
        if (ms < previewEndMs_ - kFollowMs) at = ms;
    }
    pbOverview->SetPlayPosition(at);
    pbStart->SetPlayPosition(at);
    pbEnd->SetPlayPosition(at);
    // Preview starts the timer again, so no ticks arrive while nothing plays.
    if (!at) previewTimer_.stop();
}

// ---- The pictures

void TCutPage::ShowPictures() {
    // Works everything out anew from rows_, the check marks and the settings, so it can be called
    // after any change to them.
    const int selected = SelectedRow();
    std::vector<bool> checked;
    for (int r = 0; r < sgTitles->rowCount(); ++r)
        checked.push_back(sgTitles->item(r, colStart)->checkState() == Qt::Checked);
    pbOverview->SetTitles(rows_, checked, selected);

    const bool aligned = cbAlign->isChecked();
    const std::int64_t adjustMs = std::int64_t{seAlign->value()} * kSecondMs;
    // A search range beyond the minimum widens the views, so that the whole stretch searched is in
    // sight: 4 s still gives a reach of 10000 ms, 15 s would give 15000.
    for (TCutDetailView* view : {pbStart, pbEnd}) view->SetReachMs(std::max(adjustMs, kMinReachMs));
    if (selected < 0) {
        pbStart->ShowEdge(std::nullopt);
        pbEnd->ShowEdge(std::nullopt);
        return;
    }
    // Where the cut of the checked rows falls, as "Schneiden" plans it.
    const TTitle& title = rows_[static_cast<std::size_t>(selected)];
    // For an unchecked row, or one the cut leaves out, the plan stays empty and both views say
    // that nothing is cut.
    const bool cut = checked[static_cast<std::size_t>(selected)] && IsCuttable(title);
    // Takes the same titles and the same search range as btnCutClick, with 0 for no search. If one
    // of the two places changes, the other must follow, or the marks no longer show where the
    // files are cut. Until the loudness is measured an empty table takes its place.
    const std::vector<TCutPoint> plan =
        cut ? PlanCuts(CheckedTitles(), aligned ? adjustMs : 0, levels_ ? *levels_ : TLevelTable())
            : std::vector<TCutPoint>();
    const TRowOrigin& origin = origins_[static_cast<std::size_t>(selected)];
    const auto edge = [&](std::int64_t ms, std::optional<std::int64_t> rtPlusMs, bool fixed) {
        TCutEdge e;
        e.FieldMs = ms;
        e.RtPlusMs = rtPlusMs;
        // The point is copied because plan ends with this call, while the view keeps its edge.
        // Without a point for this time Planned stays empty.
        if (const TCutPoint* point = FindCutPoint(plan, ms)) e.Planned = *point;
        e.Aligned = aligned;
        e.Fixed = fixed;
        return e;
    };
    pbStart->ShowEdge(edge(title.Start, origin.StartMs, title.StartFixed));
    pbEnd->ShowEdge(edge(title.End, origin.EndMs, title.EndFixed));
}

// ---- rows_ by hand

void TCutPage::btnAddTitleClick() {
    RunGuarded(window(), [this] {
        // From the caret line of the list to the next line with a later time.
        QTextBlock block = host_.ListCaretLine();
        TTitle title;
        // A caret line without a time starts the title at 0.
        title.Start = LineMs(block).value_or(0);
        title.End = durationMs_ > 0 ? durationMs_ : kNoLengthMs;
        for (block = block.next(); block.isValid(); block = block.next()) {
            const std::optional<std::int64_t> ms = LineMs(block);
            // Skips lines without a time and those at the same time or earlier. From a caret line
            // at 61000, followed by a line without a time, one at 61000 and one at 64500, the
            // title runs to 64500. If no later line comes, it runs to the end of the recording.
            if (ms && *ms > title.Start) {
                title.End = std::min(*ms, title.End);
                break;
            }
        }
        // A caret line past the recording's length would put the start behind the end. The row
        // then has no length and shows in red until the user sets its times.
        title.Start = std::min(title.Start, title.End);
        const auto at = std::upper_bound(
            rows_.begin(), rows_.end(), title.Start,
            [](std::int64_t start, const TTitle& row) { return start < row.Start; });
        const int row = static_cast<int>(at - rows_.begin());
        rows_.insert(at, title);
        // No RT+ time belongs to a row made by hand.
        origins_.insert(origins_.begin() + row, TRowOrigin{});
        // Inserting and selecting would otherwise run the handlers while the row is being built;
        // sgTitlesSelectCell is called once when all is in place.
        const QSignalBlocker blocker(sgTitles);
        InsertRow(row);
        sgTitles->selectRow(row);
        sgTitlesSelectCell();
    });
}

void TCutPage::btnRemoveTitleClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    // found_ keeps the title, so GrowTitles finds no row equal to it and does not bring it back
    // when the recording grows.
    rows_.erase(rows_.begin() + row);
    origins_.erase(origins_.begin() + row);
    {
        const QSignalBlocker blocker(sgTitles);
        sgTitles->removeRow(row);
        // The row that moves up is selected, or the new last one if the last was removed: of three
        // rows, removing row 2 selects row 1. When none is left, the fields are emptied and
        // disabled.
        if (row < sgTitles->rowCount())
            sgTitles->selectRow(row);
        else if (row > 0)
            sgTitles->selectRow(row - 1);
    }
    sgTitlesSelectCell();
}

// ---- Cutting

QString TCutPage::TargetFolder() const {
    return FromNativePath(CutTargetFolder(NativePath(edFolder->text().trimmed()),
                                          NativePath(QFileInfo(recording_).absolutePath())));
}

void TCutPage::btnFolderClick() {
    // At the folder the files would go to, or the nearest one of its parents that exists.
    QString start = TargetFolder();
    // Ends at the root, whose path is itself. If of "/a/b/c" just "/a" exists, the dialog opens at
    // "/a".
    while (!QFileInfo(start).isDir() && QFileInfo(start).path() != start)
        start = QFileInfo(start).path();
    QFileDialog dialog(window(), QStringLiteral("Zielordner"));
    dialog.setDirectory(start);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!RunFileDialog(&dialog)) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    edFolder->setText(QDir::toNativeSeparators(chosen.front()));
    // setText does not emit editingFinished, so the choice is saved here.
    SaveSettings();
}

void TCutPage::btnCutClick() {
    if (recording_.isEmpty() || job_) return;
    StopPreview();
    TCutOptions options;
    options.Folder = NativePath(TargetFolder());
    options.Pid = pid_;
    options.AdjustMs = cbAlign->isChecked() ? std::int64_t{seAlign->value()} * kSecondMs : 0;
    options.Scanned = stamp_;
    const TTitleList titles = CheckedTitles();
    // Kept for the closing message: the user can edit the folder and the rows while the cut runs,
    // and the message must name what this cut used.
    jobFolder_ = TargetFolder();
    jobSkipped_.clear();
    std::copy_if(titles.begin(), titles.end(), std::back_inserter(jobSkipped_),
                 [](const TTitle& t) { return !IsCuttable(t); });
    host_.ShowCutProgress(0);
    if (titles.empty()) {
        ShowCutOutcome({}, {});
        return;
    }
    // The cut runs on a thread of its own: the window stays responsive and "Abbrechen" works.
    job_ = std::make_unique<TCutJob>();
    // Connected before Start, so that no signal of a short cut is missed.
    connect(job_.get(), &TCutJob::Progress, this,
            [this](int percent) { host_.ShowCutProgress(percent); });
    connect(job_.get(), &TCutJob::Finished, this, &TCutPage::CutFinished);
    // Frames not measured yet: the cut measures them itself, to the same cut points.
    job_->Start(NativePath(recording_), titles, std::move(options), CurrentFrames());
    // After job_ is set, so that "Schneiden" is disabled and "Abbrechen" appears.
    EnableControls();
}

void TCutPage::btnCancelCutClick() {
    if (!job_) return;
    // Just asks the cut to stop. job_ stays until CutFinished, which also reports what was cut
    // before the stop, so no second cut can start in between.
    job_->Cancel();
    btnCancelCut->setEnabled(false);
}

void TCutPage::CutFinished() {
    // The job's thread has ended with its last signal.
    const std::unique_ptr<TCutJob> job = std::move(job_);
    // job_ is empty by now, so "Schneiden" becomes available again. The local pointer keeps the
    // report alive until the message box has been closed.
    EnableControls();
    host_.ShowCutProgress(100);
    ShowCutOutcome(job->Report(), job->Error());
}

void TCutPage::ShowCutOutcome(const TCutReport& report, std::exception_ptr error) {
    // An error before any title was done: only the error, as for every file error.
    if (error && report.Written.empty() && report.Failures.empty()) {
        RunGuarded(window(), [&error] { std::rethrow_exception(error); });
        return;
    }
    QString text = QStringLiteral("%1 Titel geschnitten.\nZielordner: %2")
                       .arg(report.Written.size())
                       .arg(QDir::toNativeSeparators(jobFolder_));
    if (error) {
        try {
            // Rethrowing is the way to reach the message behind an exception_ptr.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text += QStringLiteral("\n\nDer Schnitt hat vorzeitig aufgehört: %1")
                        .arg(QString::fromUtf8(e.what()));
        }
    }
    if (report.Cancelled)
        text += QStringLiteral("\n\nAbgebrochen: die übrigen Titel sind nicht geschnitten.");
    if (!report.Failures.empty()) {
        text += QStringLiteral("\n\n%1 Titel nicht geschnitten:").arg(report.Failures.size());
        // Both texts go into one arg call, which fills the places together; with two calls a "%2"
        // inside a title's name would be taken for a place to fill.
        for (const TCutFailure& failure : report.Failures)
            text += QStringLiteral("\n%1: %2")
                        .arg(RowText(failure.Title), QString::fromStdString(failure.Message));
    }
    if (!jobSkipped_.empty()) {
        text += QStringLiteral("\n\n%1 Titel übersprungen, weil der Anfang nicht vor dem Ende "
                               "liegt:")
                    .arg(jobSkipped_.size());
        for (const TTitle& title : jobSkipped_) text += u'\n' + RowText(title);
    }
    // An information box appears when everything went through. Of three checked titles, one with
    // its start after its end already makes it a warning, even if the other two were cut.
    const bool whole = !error && report.Complete() && jobSkipped_.empty();
    QMessageBox box(whole ? QMessageBox::Information : QMessageBox::Warning,
                    QStringLiteral("Quillon"), text, QMessageBox::Ok, window());
    box.setObjectName(QStringLiteral("CutDoneBox"));
    box.exec();
}

// ---- Settings

void TCutPage::LoadSettings(const std::string& iniPath) {
    const TCutSettings settings = LoadCutSettings(iniPath);
    // Loading must not write the same values straight back to the file. The blocked toggled
    // handler would also have set seAlign's state, which EnableControls does instead.
    const QSignalBlocker b1(cbAlign), b2(seAlign), b3(edFolder);
    cbAlign->setChecked(settings.AlignToPauses);
    seAlign->setValue(settings.PauseSeconds);
    edFolder->setText(FromNativePath(settings.TargetFolder));
    EnableControls();
}

TCutSettings TCutPage::ReadSettings() const {
    TCutSettings settings;
    settings.AlignToPauses = cbAlign->isChecked();
    settings.PauseSeconds = seAlign->value();
    settings.TargetFolder = NativePath(edFolder->text().trimmed());
    return settings;
}

// Writes all three settings together, whichever of them has changed.
void TCutPage::SaveSettings() {
    RunGuarded(window(), [this] { SaveCutSettings(host_.SettingsPath(), ReadSettings()); });
}

} // namespace quillon
