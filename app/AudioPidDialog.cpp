#include "app/AudioPidDialog.h"

#include "app/CoreText.h"
#include "app/ErrorBox.h"
#include "core/ts/AudioPidChoice.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

TfrmAudioPID::TfrmAudioPID(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAudioPID"));
    setWindowTitle(QStringLiteral("Audio PID auswählen"));
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QStringLiteral("Audio PID auswählen"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    cbxAudioPID = new QComboBox(Panel1);
    cbxAudioPID->setObjectName(QStringLiteral("cbxAudioPID"));
    cbxAudioPID->setEditable(true);
    cbxAudioPID->setInsertPolicy(QComboBox::NoInsert);
    btnOK = new QPushButton(QStringLiteral("OK"), Panel1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);

    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addWidget(Label1);
    panelLayout->addWidget(cbxAudioPID);
    panelLayout->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);

    // Wide enough for a channel name; the designed 137 pixels are too narrow for most fonts.
    cbxAudioPID->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    // The window manager shortens a title wider than the window: room for it in bold, as title
    // bars often show it, and for the icon and the close button on either side.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int titleWidth =
        QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 6 * fontMetrics().height();
    const QSize size = sizeHint();
    setFixedSize(std::max(size.width(), titleWidth), size.height());

    connect(btnOK, &QPushButton::clicked, this, &TfrmAudioPID::btnOKClick);
}

void TfrmAudioPID::SetPidList(const TPidList& pids) {
    PidList = pids;
    cbxAudioPID->clear();
    for (const TrdsApid& entry : PidList) cbxAudioPID->addItem(FromCore(PidItemText(entry)));
    cbxAudioPID->setEditText(PidList.empty() ? QString() : cbxAudioPID->itemText(0));
}

void TfrmAudioPID::btnOKClick() {
    const QString text = cbxAudioPID->currentText();
    try {
        selectedPid_ = ChooseAudioPid(PidList, ToCore(text));
    } catch (const TConversionError&) {
        // Quoted as typed; the dialog stays open for another try.
        ShowErrorBox(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text), this);
        return;
    }
    accept();
}

} // namespace quillon
