// The small dialog in which the user chooses the audio PID of a transport stream.
#pragma once

#include "core/ts/AudioPids.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace quillon {

class TfrmAudioPID : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAudioPID(QWidget* parent = nullptr);

    // Fills the chooser with one item per PID (its name, or the number without one) and sets
    // its text to the first item.
    void SetPidList(const TPidList& pids);

    // The PID chosen by the last "OK"; unchanged when the dialog was closed otherwise.
    std::uint16_t SelectedPid() const { return selectedPid_; }

    // "OK": the first PID whose name contains the text, else the text as a number. A text
    // that is neither shows the error and keeps the dialog open.
    void btnOKClick();

    QFrame* Panel1;
    QLabel* Label1;
    QComboBox* cbxAudioPID;
    QPushButton* btnOK;

private:
    TPidList PidList;
    std::uint16_t selectedPid_ = 0;
};

} // namespace quillon
