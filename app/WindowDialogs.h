// The main window's questions and dialogs. Each belongs to the main window, so that it shows
// above it, also when the window stays on top.
#pragma once

class QDialog;
class QFileDialog;
class QWidget;

namespace quillon {

// "Textdatei existiert bereits. Neu scannen??" with Yes and No, No the default; true for Yes.
bool AskRescan(QWidget* parent);

// Shows a file dialog modally; true when the user confirmed a file. Nothing of the dialog,
// its completion list included, stays on screen afterwards.
bool RunFileDialog(QFileDialog* dialog);

// Places `dialog` centred on `main` by the outer sizes (frames included) of both. Before its
// first showing the dialog's frame is not known; it is taken to be that of the main window.
void CentreOn(QDialog* dialog, const QWidget* main);

} // namespace quillon
