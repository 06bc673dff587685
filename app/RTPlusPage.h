// The page "RT-Plus": two choosers of RT+ content types and the table of the times at which the
// chosen items changed.
#pragma once

#include "core/rds/RTPlus.h"
#include "core/rds/RdsData.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QTableWidget;

namespace quillon {

// What the page "RT-Plus" needs of the window around it.
class TRTPlusPageHost {
public:
    // The records of the recording scanned last.
    virtual const TRecordList& Records() const = 0;

protected:
    ~TRTPlusPageHost() = default;
};

class TRTPlusPage : public QWidget {
    Q_OBJECT

public:
    // Builds the page; the window adds it to its pages.
    explicit TRTPlusPage(TRTPlusPageHost& host, QWidget* parent = nullptr);

    // One empty row.
    void ClearRTPlusTable();
    // The choosers offer the content types found by a list build (`items` names each of
    // `typesFound`); none is chosen.
    void ShowTypes(const std::vector<TRTPlusType>& typesFound,
                   const std::vector<std::string>& items);
    // Nothing to choose: a saved list has no records.
    void ClearChoosers();
    // The records have grown (a recording being written): content types that are new join the
    // choosers, the chosen ones stay chosen, and the table shows the new changes.
    void RecordsGrown();

private:
    // Fills the table for the content types chosen in ComboBox1 and ComboBox2.
    void RTPUpdateClick();

    // Controls, named as their objectName.
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QTableWidget* StringGrid1;

    TRTPlusPageHost& host_;
    std::vector<TRTPlusType> RTPlusTypesFound;
};

} // namespace quillon
