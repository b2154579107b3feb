#include "app/windows/LogWindow.h"

#include "app/windows/LogModel.h"
#include "app/windows/LogView.h"
#include "base/Lang.h"
#include "link/Log.h"
#include "link/LogLineText.h"
#include "ui/Buttons.h"

#include <QLabel>
#include <QTimer>

QPointer<TFormLog> FormLog;

TFormLog::TFormLog()
    : TChromeWindow(QStringLiteral("XQJ_Program Events history"), QSize(392, 469), true) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumWidth(385);
    setMinimumHeight(220);

    Model = new TLogModel(EventLog(), this);
    MemoLog = new TLogView(Model, this);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setFrameShape(QFrame::NoFrame);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = MemoLog->font();
    font.setPointSize(8);
    MemoLog->setFont(font);

    LblDropped = new QLabel(this);
    LblDropped->setObjectName(QStringLiteral("LblDropped"));
    LblDropped->setStyleSheet(QStringLiteral("color: #8e0c20; background: transparent;"));
    LblDropped->setWordWrap(true);
    LblDropped->hide();

    FRefresh = new QTimer(this);
    FRefresh->setInterval(RefreshIntervalMs);
    connect(FRefresh, &QTimer::timeout, this, &TFormLog::RefreshLog);

    PlaceControls();
    translate();
}

void TFormLog::translate() {
    TChromeWindow::translate();
    if (BtnClear)
        BtnClear->SetCaption(QString::fromStdString(Lang.GetLangAddF(2)));
}

void TFormLog::FirstShow() {
    BtnClear = new TWhiteButton(this, 75, 23, 300, 460);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    BtnClear->BtnProc = [this] { ClearList(); };
    BtnClear->show();
    translate();
    PlaceControls();
}

void TFormLog::showEvent(QShowEvent* event) {
    TChromeWindow::showEvent(event);
    RefreshLog();
    MemoLog->ScrollToEnd();
    FRefresh->start();
}

void TFormLog::hideEvent(QHideEvent* event) {
    FRefresh->stop();
    TChromeWindow::hideEvent(event);
}

void TFormLog::resizeEvent(QResizeEvent* event) {
    TChromeWindow::resizeEvent(event);
    PlaceControls();
}

void TFormLog::PlaceControls() {
    // Under the header and menu bar, inside the red side lines; the button
    // keeps its left edge and its distance from the bottom.
    const int buttonTop = height() - 9 - 23;
    MemoLog->setGeometry(8, 136, width() - 16, std::max(40, buttonTop - 4 - 136));
    LblDropped->setGeometry(8, buttonTop, 288, 23);
    if (BtnClear)
        BtnClear->move(300, buttonTop);
}

void TFormLog::ClearList() {
    EventLog().Clear();
    RefreshLog();
}

void TFormLog::RefreshLog() {
    Model->Refresh();
    const std::string dropped = DroppedLinesText(EventLog().Dropped());
    LblDropped->setText(QString::fromStdString(dropped));
    LblDropped->setVisible(!dropped.empty());
}
