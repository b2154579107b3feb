#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The message boxes of the administration windows. Each opens modal to its
// window and returns at once: the station goes on polling and painting, and
// whoever answers (the operator, a test) presses one of its buttons. `box`
// holds it while it shows; a new one replaces it.

// Tells the operator why nothing was sent.
void ShowNotice(QWidget* owner, QPointer<QMessageBox>& box, const QString& text);

// Asks before a request that cannot be taken back; `yes` runs when the
// operator agrees, nothing otherwise.
void AskToConfirm(QWidget* owner, QPointer<QMessageBox>& box, const QString& question,
                  std::function<void()> yes);
