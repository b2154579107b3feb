#pragma once

#include <QObject>

class QLabel;
class QMenu;
class QAction;
class QWidget;

// The menu bar of every window: three labels on the grey bar, each opening
// its drop-down menu just under it.
class TMyMenu : public QObject {
    Q_OBJECT
public:
    explicit TMyMenu(QWidget* AOwner);

    // Raises the three labels above the header pictures.
    void BringAllToFront();

    QWidget* OwnerForm;
    QLabel* lblInfo;
    QLabel* lblAdditional;
    QLabel* lblSettings;
    QMenu* mmInfo;
    QMenu* mmAdditional;
    QMenu* mmSettings;
    QAction* MenuSeeLogs;
    QAction* MenuChangeLAN;
    QAction* MenuReset;
    QAction* MenuLanguage;
    QAction* MenuProgramSettings;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Popup(QLabel* label, QMenu* menu);
};

// Gives one menu bar its texts in the current language and places its labels.
void TranslateMenu(TMyMenu& MenuSample);
