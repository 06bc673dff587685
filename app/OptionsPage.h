// The page "Optionen": the filter grid, the options of the list build, the volume and the
// player choice, and "Speichern", which stores them in the settings file.
#pragma once

#include "core/settings/Options.h"

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTableWidget;

namespace quillon {

// What the page "Optionen" needs of the window around it.
class TOptionsPageHost {
public:
    // The settings file that "Speichern" writes.
    virtual std::string SettingsPath() const = 0;
    // The volume slider has moved: the internal player follows at once.
    virtual void VolumeChange(int volume) = 0;

protected:
    ~TOptionsPageHost() = default;
};

class TOptionsPage : public QWidget {
    Q_OBJECT

public:
    // Builds the page; the window adds it to its pages. Its error boxes belong to the window the
    // page is shown in.
    explicit TOptionsPage(TOptionsPageHost& host, QWidget* parent = nullptr);

    // The option controls as the core's options struct; its filter list is the grid's non-empty
    // rows, as the list build takes them.
    TOptions ReadOptions() const;
    // The reverse of ReadOptions: sets every option control and fills the filter grid. Values
    // are set through the controls, so they fire their change events and are kept within the
    // controls' ranges.
    void ApplyOptions(const TOptions& options);
    // The filter grid's entries as stored: the non-empty rows other than the blank last one.
    std::vector<std::string> StoredFilterEntries() const;
    // Writes the options and the filter list; throws TFileError.
    void SaveOptions();
    // The options shown are those stored: "Speichern" is disabled.
    void MarkSaved();

    // The volume of the internal player (0 to 100).
    int Volume() const;
    void SetVolume(int volume);
    // Enables the choice of each external player found (0 rbDVBV, 1 rbMPC); a missing one that
    // is checked gives way to "Intern".
    void ShowExternalPlayers(const bool found[2]);
    // "Sende an Filterliste": `text` becomes a new entry above the blank last row.
    void AddFilterEntry(const QString& text);

private:
    void ConnectControls();

    // Every option change only marks the options as unsaved.
    void cbFilterlistClick();
    void cbHideClick();
    void cbAutoSaveClick();
    void cbMatchCaseClick();
    void cbWriteFilenameClick();
    void cbInstanceClick();
    void cbAutoSaveOptionsClick();
    void cbSimilarClick();
    void tbSimilarChange();
    void cbAutoFilterClick();
    void tbAutoFilterChange();
    void seMinuteChange();
    void cbOnlyAutoClick();
    void tbVolumeChange();
    void rbDVBVClick();
    void rbMPCClick();
    void rbInternClick();
    void btnSaveOptionsClick();
    // After each keystroke in a filter cell: keeps a blank row last, marks the list unsaved.
    void StringGridSetEditText();
    // A filter cell becomes current: emptied rows above the blank last row are removed.
    void StringGridSelectCell();
    void CompactFilterGrid();

    // Controls, named as their objectName.
    QTableWidget* StringGrid;
    QGroupBox* GroupBox1; // "Optionen"
    QCheckBox* cbFilterlist;
    QCheckBox* cbHide;
    QCheckBox* cbAutoSave;
    QCheckBox* cbMatchCase;
    QCheckBox* cbWriteFilename;
    QCheckBox* cbInstance;
    QCheckBox* cbAutoSaveOptions;
    QCheckBox* cbSimilar;
    QSlider* tbSimilar;
    QCheckBox* cbAutoFilter;
    QSlider* tbAutoFilter;
    QSpinBox* seMinute;
    QCheckBox* cbOnlyAuto;
    QSlider* tbVolume;
    QGroupBox* GroupBox2; // "Abspielsoftware"
    QRadioButton* rbDVBV;
    QRadioButton* rbMPC;
    QRadioButton* rbIntern;
    QPushButton* btnSaveOptions;

    TOptionsPageHost& host_;
    bool gridBusy_ = false; // the grid is being filled or compacted
};

} // namespace quillon
