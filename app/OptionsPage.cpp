/*
 * Builds the page with the program's options and turns its controls into a TOptions and back. The
 * controls themselves hold the values: ReadOptions collects them at each call, and ApplyOptions
 * sets them, which runs the same change handlers as a click. Those handlers enable "Speichern",
 * and a volume change also goes to the host at once. The filter list lives in a one-column grid
 * whose last row stays blank for the next entry: typing adds rows through the cell delegate, and
 * moving to another cell removes emptied ones. gridBusy_ keeps a rebuild or a removal from
 * starting another removal.
 */
#include "app/OptionsPage.h"

#include "app/CoreText.h"
#include "app/ErrorBox.h"
#include "app/WidgetNames.h"
#include "core/settings/Settings.h"
#include "core/text/TextList.h"
#include "playback/PlayControl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace quillon {

namespace {

QCheckBox* NewCheckBox(const char* name, const QString& caption, bool checked, QWidget* parent) {
    auto* box = Named(new QCheckBox(caption, parent), name);
    box->setChecked(checked);
    return box;
}

QSlider* NewSlider(const char* name, int position, QWidget* parent) {
    auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
    // The range comes before the value, because setValue clamps to the range in force: with Qt's
    // default maximum of 99, a start position of 100 would end as 99.
    slider->setRange(0, 100);
    slider->setValue(position);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

QRadioButton* NewRadioButton(const char* name, const QString& caption, const QString& hint,
                             bool enabled, bool checked, QWidget* parent) {
    auto* button = Named(new QRadioButton(caption, parent), name);
    button->setToolTip(hint);
    button->setEnabled(enabled);
    button->setChecked(checked);
    return button;
}

// A cell without an item reads as empty text, so callers need not tell a missing item from a blank
// one.
QString CellText(const QTableWidget* grid, int row) {
    const QTableWidgetItem* item = grid->item(row, 0);
    return item ? item->text() : QString();
}

// The row must exist already. An existing item is reused; a new one belongs to the grid from
// setItem on.
void SetCellText(QTableWidget* grid, int row, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, 0))
        item->setText(text);
    else
        grid->setItem(row, 0, new QTableWidgetItem(text));
}

void AppendBlankRow(QTableWidget* grid) {
    // The old row count is the index of the new last row: with 3 rows (0 to 2), the blank one is
    // inserted at 3.
    const int row = grid->rowCount();
    grid->insertRow(row);
    grid->setItem(row, 0, new QTableWidgetItem);
}

// The filter grid's cell editor puts every keystroke into its cell at once, so that the grid
// grows its blank last row while the user types.
class TFilterCellDelegate : public QStyledItemDelegate {
public:
    // The grid is also the QObject parent, so the delegate is deleted with it and grid_ stays
    // valid for the delegate's life.
    TFilterCellDelegate(QTableWidget* grid, std::function<void()> edited)
        : QStyledItemDelegate(grid), grid_(grid), edited_(std::move(edited)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // A persistent index follows its cell when rows above are removed while the editor is
            // open; a plain index would then write into the wrong row. It turns invalid when its
            // own row goes.
            const QPersistentModelIndex cell(index);
            // textEdited reports only the user's typing, not setText, so loading the editor does
            // not come back as an edit. With the line edit as context, the connection ends with
            // the editor.
            connect(line, &QLineEdit::textEdited, line, [this, cell](const QString& text) {
                if (!cell.isValid()) return;
                // The cell takes the text before edited_ runs, because that callback reads the
                // last cell to decide whether a new blank row is due.
                grid_->model()->setData(cell, text);
                edited_();
            });
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The cell has just taken the editor's text: the editor keeps its cursor.
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && line->text() == index.data(Qt::EditRole).toString()) return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

private:
    QTableWidget* grid_;
    std::function<void()> edited_;
};

} // namespace

// Every control gets its start value before ConnectControls runs at the end. Connected earlier,
// these values would enable "Speichern" and send a volume to the host while the page is still
// being built.
TOptionsPage::TOptionsPage(TOptionsPageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("TabSheet2"));

    StringGrid = Named(new QTableWidget(1, 1, this), "StringGrid");
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    StringGrid->horizontalHeader()->setStretchLastSection(true);
    StringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With every trigger on, a cell opens its editor as soon as it becomes current, without a
    // double click.
    StringGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid->setTabKeyNavigation(true);
    // The grid starts with its one blank row, which AddFilterEntry and StringGridSetEditText rely
    // on as the place for the next entry.
    StringGrid->setItem(0, 0, new QTableWidgetItem);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Optionen"), this), "GroupBox1");
    QWidget* g = GroupBox1;
    cbFilterlist = NewCheckBox("cbFilterlist", QStringLiteral("Benutze Filterliste"), true, g);
    cbHide = NewCheckBox("cbHide", QStringLiteral("Verhindere wiederholte Einträge"), true, g);
    cbAutoSave = NewCheckBox("cbAutoSave", QStringLiteral("Automatisches Speichern der Textdatei"),
                             false, g);
    cbMatchCase =
        NewCheckBox("cbMatchCase", QStringLiteral("Beachte Groß/Kleinschreibung"), false, g);
    cbWriteFilename =
        NewCheckBox("cbWriteFilename", QStringLiteral("Audiodateiname einfügen"), false, g);
    cbInstance = NewCheckBox("cbInstance", QStringLiteral("Nur eine Instanz zulassen"), true, g);
    cbAutoSaveOptions =
        NewCheckBox("cbAutoSaveOptions", QStringLiteral("Optionen automatisch speichern"), true, g);
    cbSimilar = NewCheckBox("cbSimilar", QStringLiteral("Ähnliche Kombinationen"), false, g);
    tbSimilar = NewSlider("tbSimilar", 0, g);
    cbAutoFilter = NewCheckBox("cbAutoFilter", QStringLiteral("Automatische Filterliste"), true, g);
    tbAutoFilter = NewSlider("tbAutoFilter", 70, g);
    seMinute = Named(new QSpinBox(g), "seMinute");
    // A value set later is clamped to this range as well: 200 minutes from a settings file would
    // show as 180.
    seMinute->setRange(0, 180);
    seMinute->setSingleStep(5);
    seMinute->setValue(30);
    cbOnlyAuto =
        NewCheckBox("cbOnlyAuto", QStringLiteral("und ohne normaler Filterliste"), false, g);
    tbVolume = NewSlider("tbVolume", 100, g);

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Abspielsoftware"), g), "GroupBox2");
    // The two external player slots name the players that this platform uses.
    rbDVBV = NewRadioButton("rbDVBV", ExternalPlayerCaption(0), ExternalPlayerToolTip(0), false,
                            false, GroupBox2);
    rbMPC = NewRadioButton("rbMPC", ExternalPlayerCaption(1), ExternalPlayerToolTip(1), false,
                           false, GroupBox2);
    // The three buttons share GroupBox2 as parent, so Qt unchecks the others when one is checked.
    // The external two stay disabled until ShowExternalPlayers reports them found; the internal
    // one needs no detection.
    rbIntern = NewRadioButton("rbIntern", QStringLiteral("Intern"),
                              QStringLiteral("Interner Player"), true, true, GroupBox2);
    auto* players = new QHBoxLayout(GroupBox2);
    players->addWidget(rbDVBV);
    players->addWidget(rbMPC);
    players->addWidget(rbIntern);

    auto* minutes = new QHBoxLayout;
    minutes->addWidget(Named(new QLabel(QStringLiteral("nur bei mehr als "), g), "lblMinute"));
    minutes->addWidget(seMinute);
    minutes->addWidget(Named(new QLabel(QStringLiteral("Minuten"), g), "lblMinutes"));
    minutes->addStretch(1);

    auto* options = new QGridLayout(GroupBox1);
    // row moves on only with the last widget of a line: the seven boxes fill rows 0 to 6, then
    // cbSimilar and tbSimilar share row 7, and GroupBox2 ends up in row 12.
    int row = 0;
    for (QCheckBox* box : {cbFilterlist, cbHide, cbAutoSave, cbMatchCase, cbWriteFilename,
                           cbInstance, cbAutoSaveOptions})
        options->addWidget(box, row++, 0, 1, 2);
    options->addWidget(cbSimilar, row, 0);
    options->addWidget(tbSimilar, row++, 1);
    options->addWidget(cbAutoFilter, row, 0);
    options->addWidget(tbAutoFilter, row++, 1);
    options->addLayout(minutes, row++, 0, 1, 2);
    auto* onlyAuto = new QHBoxLayout;
    onlyAuto->addSpacing(fontMetrics().horizontalAdvance(QStringLiteral("nur bei ")));
    onlyAuto->addWidget(cbOnlyAuto);
    options->addLayout(onlyAuto, row++, 0, 1, 2);
    options->addWidget(Named(new QLabel(QStringLiteral("Lautstärke Intern: "), g), "lblVolume"),
                       row, 0);
    options->addWidget(tbVolume, row++, 1);
    options->addWidget(GroupBox2, row++, 0, 1, 2);
    options->setColumnStretch(1, 1);

    btnSaveOptions = Named(new QPushButton(QStringLiteral("Speichern"), this), "btnSaveOptions");
    btnSaveOptions->setEnabled(false);

    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox1);
    right->addWidget(btnSaveOptions, 0, Qt::AlignLeft);
    right->addStretch(1);

    auto* page = new QHBoxLayout(this);
    page->addWidget(StringGrid, 2);
    page->addLayout(right, 3);

    ConnectControls();
}

// toggled and valueChanged also fire when code changes a control, not just the user. Whoever loads
// settings therefore calls MarkSaved afterwards.
void TOptionsPage::ConnectControls() {
    connect(tbVolume, &QSlider::valueChanged, this, &TOptionsPage::tbVolumeChange);
    // Only a change of the choice counts; clicking the checked button changes nothing.
    connect(rbDVBV, &QRadioButton::toggled, this, &TOptionsPage::rbDVBVClick);
    // Switching from one player to another toggles two buttons, so two handlers run; both only
    // enable "Speichern", which makes the repeat harmless.
    connect(rbMPC, &QRadioButton::toggled, this, &TOptionsPage::rbMPCClick);
    connect(rbIntern, &QRadioButton::toggled, this, &TOptionsPage::rbInternClick);

    connect(cbFilterlist, &QCheckBox::toggled, this, &TOptionsPage::cbFilterlistClick);
    connect(cbHide, &QCheckBox::toggled, this, &TOptionsPage::cbHideClick);
    connect(cbAutoSave, &QCheckBox::toggled, this, &TOptionsPage::cbAutoSaveClick);
    connect(cbMatchCase, &QCheckBox::toggled, this, &TOptionsPage::cbMatchCaseClick);
    connect(cbWriteFilename, &QCheckBox::toggled, this, &TOptionsPage::cbWriteFilenameClick);
    connect(cbInstance, &QCheckBox::toggled, this, &TOptionsPage::cbInstanceClick);
    connect(cbAutoSaveOptions, &QCheckBox::toggled, this, &TOptionsPage::cbAutoSaveOptionsClick);
    connect(cbSimilar, &QCheckBox::toggled, this, &TOptionsPage::cbSimilarClick);
    connect(tbSimilar, &QSlider::valueChanged, this, &TOptionsPage::tbSimilarChange);
    connect(cbAutoFilter, &QCheckBox::toggled, this, &TOptionsPage::cbAutoFilterClick);
    connect(tbAutoFilter, &QSlider::valueChanged, this, &TOptionsPage::tbAutoFilterChange);
    connect(seMinute, &QSpinBox::valueChanged, this, &TOptionsPage::seMinuteChange);
    connect(cbOnlyAuto, &QCheckBox::toggled, this, &TOptionsPage::cbOnlyAutoClick);
    connect(btnSaveOptions, &QPushButton::clicked, this, &TOptionsPage::btnSaveOptionsClick);

    // setItemDelegate does not take ownership; the delegate is freed through its parent, the grid.
    StringGrid->setItemDelegate(
        new TFilterCellDelegate(StringGrid, [this] { StringGridSetEditText(); }));
    connect(StringGrid, &QTableWidget::currentCellChanged, this,
            &TOptionsPage::StringGridSelectCell);
}

// ---- Reading and setting the options

TOptions TOptionsPage::ReadOptions() const {
    // The values are those on screen at this moment, so a change counts for the next list build or
    // playback even before it is saved.
    TOptions o;
    o.UseFilterlist = cbFilterlist->isChecked();
    o.Successive = cbHide->isChecked();
    o.AutoSave = cbAutoSave->isChecked();
    o.MatchCase = cbMatchCase->isChecked();
    o.WriteFilename = cbWriteFilename->isChecked();
    o.Instance = cbInstance->isChecked();
    o.AutoSaveOptions = cbAutoSaveOptions->isChecked();
    o.Similar = cbSimilar->isChecked();
    o.SimilarPos = tbSimilar->value();
    o.AutoFilter = cbAutoFilter->isChecked();
    o.AutoFilterPos = tbAutoFilter->value();
    o.Minute = seMinute->value();
    o.OnlyAuto = cbOnlyAuto->isChecked();
    o.Volume = tbVolume->value();
    // 0 and 1 are the external slots in the order ShowExternalPlayers uses, 2 is the internal
    // player. ApplyOptions maps the same numbers back, so both places must change together.
    o.Player = rbDVBV->isChecked() ? 0 : rbMPC->isChecked() ? 1 : 2;
    std::vector<std::string> rows;
    // All rows are passed on, the blank last one included; StoredFilterEntries is the variant that
    // drops blanks for the settings file.
    for (int r = 0; r < StringGrid->rowCount(); ++r)
        rows.push_back(ToCore(CellText(StringGrid, r)));
    o.FilterList = quillon::ReadFilterList(rows);
    return o;
}

// A setter fires its handler only when the value really changes. Such a change enables
// "Speichern", and a new volume reaches the host from here.
void TOptionsPage::ApplyOptions(const TOptions& o) {
    cbFilterlist->setChecked(o.UseFilterlist);
    cbHide->setChecked(o.Successive);
    cbAutoSave->setChecked(o.AutoSave);
    cbMatchCase->setChecked(o.MatchCase);
    cbWriteFilename->setChecked(o.WriteFilename);
    cbInstance->setChecked(o.Instance);
    cbAutoSaveOptions->setChecked(o.AutoSaveOptions);
    cbSimilar->setChecked(o.Similar);
    tbSimilar->setValue(o.SimilarPos);
    cbAutoFilter->setChecked(o.AutoFilter);
    tbAutoFilter->setValue(o.AutoFilterPos);
    seMinute->setValue(o.Minute);
    cbOnlyAuto->setChecked(o.OnlyAuto);
    tbVolume->setValue(o.Volume);
    // Another value leaves the choice as it is.
    if (o.Player == 0)
        rbDVBV->setChecked(true);
    else if (o.Player == 1)
        rbMPC->setChecked(true);
    else if (o.Player == 2)
        rbIntern->setChecked(true);

    // One row per entry, then the blank row for a new one.
    gridBusy_ = true;
    // Clearing and refilling can move the current cell, which would call CompactFilterGrid in the
    // middle of the rebuild; gridBusy_ makes that call return at once.
    StringGrid->setRowCount(0);
    for (const std::string& entry : o.FilterList) {
        // Empty entries get no row: "A", "", "B" gives the rows "A", "B" and the blank one, three
        // in all.
        if (entry.empty()) continue;
        AppendBlankRow(StringGrid);
        SetCellText(StringGrid, StringGrid->rowCount() - 1, FromCore(entry));
    }
    AppendBlankRow(StringGrid);
    gridBusy_ = false;
}

std::vector<std::string> TOptionsPage::StoredFilterEntries() const {
    // The blank last row is left out; a grid of one row has that row looked at.
    const int rows = StringGrid->rowCount();
    // With the rows "A", "" and the blank last one, end is 2 and the result is just "A". A single
    // row gives end 1, and its text counts if it has any.
    const int end = rows > 1 ? rows - 1 : rows;
    std::vector<std::string> entries;
    for (int r = 0; r < end; ++r) {
        const QString text = CellText(StringGrid, r);
        // A row emptied by the user stays in the grid until another cell is selected, so blanks
        // can still turn up between entries here.
        if (!text.isEmpty()) entries.push_back(ToCore(text));
    }
    return entries;
}

// Errors pass through to the caller, which wraps the call in RunGuarded. The button is left alone
// here, so a caller that wants it disabled does that itself after success.
void TOptionsPage::SaveOptions() {
    TOptions options = ReadOptions();
    options.FilterList = StoredFilterEntries();
    // The qualifier is needed: the plain name would find this member function, which hides the one
    // of the namespace.
    quillon::SaveOptions(host_.SettingsPath(), options);
}

void TOptionsPage::MarkSaved() {
    btnSaveOptions->setEnabled(false);
}

int TOptionsPage::Volume() const {
    return tbVolume->value();
}

// Going through the slider clamps the volume to 0 to 100 and lets tbVolumeChange inform the host.
// An unchanged value fires nothing.
void TOptionsPage::SetVolume(int volume) {
    tbVolume->setValue(volume);
}

// Call this after ApplyOptions, since a stored choice can check an external button that is still
// disabled. With found = {false, true} and rbDVBV checked, the choice moves to rbIntern, rbMPC
// becomes clickable and rbDVBV stays disabled.
void TOptionsPage::ShowExternalPlayers(const bool found[2]) {
    // A player that is not there gives way to the internal one; clicking it as the user would
    // also marks the options as changed.
    QRadioButton* const choices[2] = {rbDVBV, rbMPC};
    for (int i = 0; i < 2; ++i) {
        if (found[i]) {
            // A player that was found is only offered, not chosen; the current choice stays.
            choices[i]->setEnabled(true);
        } else if (choices[i]->isChecked()) {
            rbIntern->setChecked(true);
            rbInternClick();
        }
    }
}

void TOptionsPage::AddFilterEntry(const QString& text) {
    // The text goes into the blank last row, and a new blank row follows: "A", "" becomes "A",
    // "B", "" for the text "B". Setting the cell from code does not pass through the editor, so
    // the row has to be added here. An empty text would leave two blank rows.
    SetCellText(StringGrid, StringGrid->rowCount() - 1, text);
    AppendBlankRow(StringGrid);
    btnSaveOptions->setEnabled(true);
}

// ---- Handlers

void TOptionsPage::cbFilterlistClick() {
    // This handler and the similar ones below do not compare with the saved state: switching a box
    // on and off again still leaves "Speichern" enabled.
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbHideClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbAutoSaveClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbMatchCaseClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbWriteFilenameClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbInstanceClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbAutoSaveOptionsClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbSimilarClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::tbSimilarChange() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbAutoFilterClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::tbAutoFilterChange() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::seMinuteChange() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::cbOnlyAutoClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::rbDVBVClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::rbMPCClick() {
    btnSaveOptions->setEnabled(true);
}
void TOptionsPage::rbInternClick() {
    btnSaveOptions->setEnabled(true);
}

void TOptionsPage::tbVolumeChange() {
    // The host hears of every change at once, whether it came from the slider, the mouse wheel or
    // loaded settings.
    host_.VolumeChange(tbVolume->value());
    btnSaveOptions->setEnabled(true);
}

void TOptionsPage::btnSaveOptionsClick() {
    bool saved = false;
    RunGuarded(window(), [this, &saved] {
        SaveOptions();
        // Reached only when SaveOptions returns without an exception. After a failure the button
        // stays enabled, so the user can try again.
        saved = true;
    });
    if (saved) btnSaveOptions->setEnabled(false);
}

// ---- The filter grid

void TOptionsPage::StringGridSetEditText() {
    // Runs after each keystroke, but only the first character typed into the last row adds a row;
    // from then on the last row is blank again.
    if (!CellText(StringGrid, StringGrid->rowCount() - 1).isEmpty()) AppendBlankRow(StringGrid);
    btnSaveOptions->setEnabled(true);
}

void TOptionsPage::StringGridSelectCell() {
    // Emptied rows go when the current cell changes, not while typing, so a cell cleared to be
    // retyped keeps its row.
    CompactFilterGrid();
}

void TOptionsPage::CompactFilterGrid() {
    // Removing a row may move the current cell, which selects a cell again.
    if (gridBusy_) return;
    gridBusy_ = true;
    bool removed = false;
    int row = 0;
    // The last row is left out, so the blank one survives. With "A", "", "B", "" the row at index
    // 1 is removed, "B" moves to 1, and the loop ends at 2 with "A", "B", "".
    while (row < StringGrid->rowCount() - 1) {
        if (CellText(StringGrid, row).isEmpty()) {
            // row stays as it is, because the next row has moved to this index; advancing would
            // skip the second of two blank rows in succession.
            StringGrid->removeRow(row);
            removed = true;
        } else {
            ++row;
        }
    }
    gridBusy_ = false;
    // The current cell and its editor move up with their row, while the click that selected
    // it highlights what now lies under the mouse. Once the click is handled, the highlight
    // goes back to the row being edited, so that typing goes where it shows.
    if (removed)
        QTimer::singleShot(0, StringGrid, [grid = StringGrid] {
            // The current index is read when the timer fires, not when it is set, so it is the
            // place after all removals. Selecting through the selection model leaves the current
            // cell alone and so starts no further compaction.
            grid->selectionModel()->select(grid->currentIndex(),
                                           QItemSelectionModel::ClearAndSelect);
        });
}

} // namespace quillon
