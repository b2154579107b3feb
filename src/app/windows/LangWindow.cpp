/*
 * Lets the operator pick a language from a list and carries the change through the program. A pick
 * goes to LanguageChosen, which has SwitchLanguage change the settings and tables; only when that
 * succeeds are this window and then the other open ones given their new texts.
 */
#include "app/windows/LangWindow.h"

#include "app/LanguageSwitch.h"
#include "app/windows/WindowTable.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "core/CommonDatas.h"
#include "ui/TextFit.h"
#include "ui/WindowOpener.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

QPointer<TFormLang> FormLang;

TFormLang::TFormLang() : TChromeWindow(QStringLiteral("Set language"), QSize(385, 222), false) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(MinClientWidth, MinClientHeight);
    SetTitleText(TextTitleLanguage);

    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    QFont bold = lbl1->font();
    bold.setBold(true);
    lbl1->setFont(bold);
    lbl1->setAttribute(Qt::WA_TranslucentBackground);
    lbl1->setGeometry(24, 140, 340, 20);

    ComboBoxLang = new QComboBox(this);
    ComboBoxLang->setObjectName(QStringLiteral("ComboBoxLang"));
    // Editable but read-only: the field can then show a text that is no item of the list, as
    // translate sets it, while nothing can be typed.
    ComboBoxLang->setEditable(true);
    ComboBoxLang->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxLang->lineEdit()->setReadOnly(true);
    ComboBoxLang->setGeometry(24, 166, 200, 24);
    for (const std::string& name : ReadLangsList())
        ComboBoxLang->addItem(QString::fromStdString(name));
    // Adding items to an empty combo box selects the first one; this takes that back, so no
    // language looks chosen.
    ComboBoxLang->setCurrentIndex(-1);
    // Qt emits activated only for a choice by the user, so setting the index or text in code
    // switches nothing.
    connect(ComboBoxLang, &QComboBox::activated, this, &TFormLang::LanguageChosen);
    translate();
}

void TFormLang::translate() {
    TChromeWindow::translate();
    lbl1->setText(QString::fromStdString(Lang.GetLangAddF(0)));
    ComboBoxLang->setEditText(QString::fromStdString(Lang.GetLangAddF(1)));
    WidenToText(lbl1, 340);
    GrowToChildren(this, 21);
}

void TFormLang::LanguageChosen(int index) {
    if (index < 0 || !CommonDatas)
        return;
    const std::string name = ComboBoxLang->itemText(index).toStdString();
    if (!SwitchLanguage(*CommonDatas, Lang, name))
        return;
    translate();
    TranslateOpenForms();
}

void TFormLang::TranslateOpenForms() {
    // The command catalogue was filled again with the new tables. The name
    // the windowing system shows after each title first.
    QGuiApplication::setApplicationDisplayName(ApplicationTitle());
    translate();
    for (TChromeWindow* window : OpenWindowsInTranslationOrder())
        window->FollowLanguage();
}

// The inner resize brings another resize event, which finds both sides at their minimum or above
// and so goes no deeper.
void TFormLang::resizeEvent(QResizeEvent* event) {
    // Never smaller than its minimum, whatever the windowing system asks.
    if (width() < MinClientWidth || height() < MinClientHeight)
        resize(std::max(width(), MinClientWidth), std::max(height(), MinClientHeight));
    TChromeWindow::resizeEvent(event);
}
