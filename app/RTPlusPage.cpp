/*
 * Shows in a grid when the two chosen RT+ content types changed, one column for the time and one
 * for each chooser. A chooser's index is also an index into RTPlusTypesFound, so the entries and
 * that vector have to match whenever RTPUpdateClick runs. A pick by the user reaches it by signal.
 * While code refills the choosers their signals are blocked, and RecordsGrown then calls it
 * directly.
 */
#include "app/RTPlusPage.h"

#include "app/CoreText.h"
#include "app/RowSizeHeader.h"
#include "app/WidgetNames.h"
#include "core/text/RTPlusTable.h"
#include "core/text/TextList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// The designed sizes are those of a screen whose font line is 16 pixels high.
constexpr double kDesignLineHeight = 16.0;
constexpr int kDesignGridColumnWidth = 190;

} // namespace

TRTPlusPage::TRTPlusPage(TRTPlusPageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("TabSheet3"));

    // A font line of 20 pixels gives a scale of 1.25, and 190 * 1.25 = 237.5 makes columns of 238
    // pixels.
    const double scale = fontMetrics().height() / kDesignLineHeight;
    const int columnWidth = static_cast<int>(std::lround(kDesignGridColumnWidth * scale));

    ComboBox1 = Named(new QComboBox(this), "ComboBox1");
    ComboBox2 = Named(new QComboBox(this), "ComboBox2");
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        box->setEditable(true);
        // Typed text must not become an entry, because it would have no counterpart in
        // RTPlusTypesFound.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setFixedWidth(columnWidth);
        box->setMaxVisibleItems(20);
    }

    StringGrid1 = Named(new QTableWidget(1, 3, this), "StringGrid1");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->setVerticalHeader(new TRowSizeHeader(StringGrid1));
    StringGrid1->setShowGrid(true);
    for (int c = 0; c < 3; ++c) StringGrid1->setColumnWidth(c, columnWidth);

    // The choosers stand above the columns they fill.
    auto* choosers = new QHBoxLayout;
    choosers->setSpacing(0);
    // The gap covers the frame, the row header and the time column, so ComboBox1 starts where
    // column 1 does.
    choosers->addSpacing(columnWidth + StringGrid1->frameWidth() +
                         StringGrid1->verticalHeader()->sizeHint().width());
    choosers->addWidget(ComboBox1);
    choosers->addWidget(ComboBox2);
    choosers->addStretch(1);

    auto* page = new QVBoxLayout(this);
    page->addLayout(choosers);
    page->addWidget(StringGrid1, 1);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TRTPlusPage::RTPUpdateClick);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TRTPlusPage::RTPUpdateClick);
}

void TRTPlusPage::ClearRTPlusTable() {
    // This empties the cells but keeps the rows, hence the row count set after it.
    StringGrid1->clearContents();
    StringGrid1->setRowCount(1);
}

void TRTPlusPage::ShowTypes(const std::vector<TRTPlusType>& typesFound,
                            const std::vector<std::string>& items) {
    RTPlusTypesFound = typesFound;
    QStringList names;
    for (const std::string& item : items) names.append(FromCore(item));
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        // Filling an empty box selects its first entry; unblocked, that would build the table for
        // a type nobody picked.
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(names);
        box->setCurrentIndex(-1); // no type chosen until the user picks one
    }
}

void TRTPlusPage::ClearChoosers() {
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        const QSignalBlocker blocker(box);
        box->clear();
        box->clearEditText();
    }
}

void TRTPlusPage::RecordsGrown() {
    const std::vector<TRTPlusType> types = CollectRTPlusTypes(host_.Records());
    if (types != RTPlusTypesFound) {
        QStringList names;
        for (const std::string& item : RTPlusChooserItems(types)) names.append(FromCore(item));
        for (QComboBox* box : {ComboBox1, ComboBox2}) {
            // The old index is looked up in the old vector, so RTPlusTypesFound is replaced only
            // after both boxes are done. If the chosen type moves from place 1 to place 2 in
            // `types`, the box is set to 2.
            const auto chosen = ChosenRTPlusType(RTPlusTypesFound, box->currentIndex());
            const auto at = chosen ? std::find(types.begin(), types.end(), *chosen) : types.end();
            const QSignalBlocker blocker(box);
            box->clear();
            box->addItems(names);
            box->setCurrentIndex(at == types.end() ? -1 : static_cast<int>(at - types.begin()));
        }
        RTPlusTypesFound = types;
    }
    // Needed even when the types are the same, since new records can bring new rows.
    if (ComboBox1->currentIndex() >= 0 || ComboBox2->currentIndex() >= 0) RTPUpdateClick();
}

void TRTPlusPage::RTPUpdateClick() {
    const auto type1 = ChosenRTPlusType(RTPlusTypesFound, ComboBox1->currentIndex());
    const auto type2 = ChosenRTPlusType(RTPlusTypesFound, ComboBox2->currentIndex());
    ClearRTPlusTable();
    const std::vector<TRTPlusRow> rows = RTPlusTableRows(host_.Records(), type1, type2);
    // The rows have to exist before setItem can fill their cells.
    StringGrid1->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        StringGrid1->setItem(r, 0, new QTableWidgetItem(FromCore(rows[i].Time)));
        StringGrid1->setItem(r, 1, new QTableWidgetItem(FromCore(rows[i].Col1)));
        StringGrid1->setItem(r, 2, new QTableWidgetItem(FromCore(rows[i].Col2)));
    }
}

} // namespace quillon
