// The standard error box: caption "Quillon", the critical icon and the message.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quillon {

// The message as the box shows it: a full stop is appended when the last character sorts
// after the full stop.
QString ErrorBoxText(const QString& message);

// Shows the box modally and returns when the user has closed it.
void ShowErrorBox(const QString& message, QWidget* parent = nullptr);

// Runs a handler and shows any exception it throws (the core's file errors above all) in
// the error box, so that no exception leaves an event handler.
void RunGuarded(QWidget* parent, const std::function<void()>& handler);

} // namespace quillon
