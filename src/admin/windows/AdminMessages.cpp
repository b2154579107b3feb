/*
 * Builds a message box, replacing the one its holder still shows, and opens it without blocking.
 */
#include "admin/windows/AdminMessages.h"

#include <QMessageBox>

namespace {

QMessageBox* Open(QWidget* owner, QPointer<QMessageBox>& box, QMessageBox::Icon icon,
                  const QString& text, QMessageBox::StandardButtons buttons) {
    // Closing an open question does not press Yes, so the request behind it is dropped.
    if (box)
        box->close();
    box = new QMessageBox(icon, owner->windowTitle(), text, buttons, owner);
    box->setObjectName(QStringLiteral("AdminMessage"));
    // The box deletes itself once closed, and the QPointer then turns null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

void ShowNotice(QWidget* owner, QPointer<QMessageBox>& box, const QString& text) {
    Open(owner, box, QMessageBox::Information, text, QMessageBox::Ok)->open();
}

void AskToConfirm(QWidget* owner, QPointer<QMessageBox>& box, const QString& question,
                  std::function<void()> yes) {
    QMessageBox* asked =
        Open(owner, box, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No);
    asked->setDefaultButton(QMessageBox::No);
    // With the owner as context, the connection ends with the window and the callback cannot run
    // after it.
    QObject::connect(asked, &QMessageBox::finished, owner, [asked, yes = std::move(yes)](int) {
        if (asked->clickedButton() == asked->button(QMessageBox::Yes))
            yes();
    });
    asked->open();
}
