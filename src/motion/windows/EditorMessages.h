#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The program editor's question before tabs with unsaved changes are closed.
// It opens modal to its window and returns at once; whoever answers (the
// operator, a test) presses one of its buttons: Save, Do not save, Cancel.
// `box` holds it while it shows; a new one replaces it.
enum class TUnsavedAnswer { Save, DoNotSave, Cancel };

void AskToSaveTabs(QWidget* owner, QPointer<QMessageBox>& box, const QString& question,
                   std::function<void(TUnsavedAnswer)> answer);
