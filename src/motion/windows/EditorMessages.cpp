/*
 * Asks in a window-modal box what to do with unsaved tabs and passes the choice to a callback once
 * the box has finished.
 */
#include "motion/windows/EditorMessages.h"

#include "base/TextNumbers.h"
#include "ui/LangText.h"

#include <QMessageBox>
#include <QPushButton>

void AskToSaveTabs(QWidget* owner, QPointer<QMessageBox>& box, const QString& question,
                   std::function<void(TUnsavedAnswer)> answer) {
    // Closing an earlier box finishes it too, so its callback hears Cancel before the new question
    // is built.
    if (box)
        box->close();
    auto* asked = new QMessageBox(QMessageBox::Question, owner->windowTitle(), question,
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                  owner);
    asked->setObjectName(QStringLiteral("UnsavedTabsQuestion"));
    // The box deletes itself when closed, and the caller's QPointer then becomes null.
    asked->setAttribute(Qt::WA_DeleteOnClose);
    asked->button(QMessageBox::Save)->setText(Text(TextSave));
    asked->button(QMessageBox::Discard)->setText(Text(TextDoNotSave));
    asked->button(QMessageBox::Cancel)->setText(Text(TextCancel));
    asked->setDefaultButton(QMessageBox::Save);
    box = asked;
    // Escape or closing the box ends in the last branch as Cancel. With the owner as context, no
    // answer is delivered once the owner is gone.
    QObject::connect(asked, &QMessageBox::finished, owner,
                     [asked, answer = std::move(answer)](int) {
                         const auto* clicked = asked->clickedButton();
                         if (clicked == asked->button(QMessageBox::Save))
                             answer(TUnsavedAnswer::Save);
                         else if (clicked == asked->button(QMessageBox::Discard))
                             answer(TUnsavedAnswer::DoNotSave);
                         else
                             answer(TUnsavedAnswer::Cancel);
                     });
    asked->open();
}
