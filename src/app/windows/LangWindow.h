#pragma once

#include "ui/ChromeWindow.h"

#include <QPointer>

class QComboBox;
class QLabel;

// Switches the language while the program runs; every open window follows.
// Closing the window destroys it.
class TFormLang : public TChromeWindow {
    Q_OBJECT
public:
    TFormLang();

    void translate() override;
    // Re-translates every open window, in their fixed order.
    void TranslateOpenForms();
    // The operator picked the item at `index`.
    void LanguageChosen(int index);

    QLabel* lbl1;
    QComboBox* ComboBoxLang;

    static constexpr int MinClientWidth = 385;
    static constexpr int MinClientHeight = 200;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

extern QPointer<TFormLang> FormLang;
