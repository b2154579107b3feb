/*
 * Rewrites a line edit's text after each change that leaves it out of form, and carries the caret
 * over to the repaired text.
 */
#include "devices/windows/MacField.h"

#include "devices/ConnectFields.h"

#include <QLineEdit>

#include <memory>

void RepairMacWhileTyping(QLineEdit* edit) {
    // The repair's own setText comes back through textChanged.
    auto repairing = std::make_shared<bool>(false);
    // The lambda holds the shared flag, and the connection ends with the edit, its context.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, repairing] {
        if (*repairing)
            return;
        const TMacEdit repaired = NormaliseMacText(
            edit->text().toStdString(), static_cast<std::size_t>(edit->cursorPosition()));
        const QString text = QString::fromStdString(repaired.Text);
        if (text == edit->text())
            return;
        *repairing = true;
        edit->setText(text);
        edit->setCursorPosition(static_cast<int>(repaired.Caret));
        *repairing = false;
    });
}
