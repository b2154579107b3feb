/*
 * Keeps a window on the event log store up to date while it is shown. Showing it starts a timer
 * whose ticks run RefreshLog, which brings in new senders, new lines and the dropped-lines notice;
 * hiding it stops the timer. The combo box and the check box act through ApplyFilter on the
 * model's filter, and saving uses that same filter. The two buttons are made at the first show,
 * after the constructor has already translated and placed the rest, so both of those steps must
 * work without them.
 */
#include "app/windows/LogWindow.h"

#include "app/windows/LogModel.h"
#include "app/windows/LogView.h"
#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "link/Log.h"
#include "link/LogLineText.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"
#include "ui/TextFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

QPointer<TFormLog> FormLog;

TFormLog::TFormLog()
    : TChromeWindow(QStringLiteral("XQJ_Program Events history"), QSize(392, 469), true) {
    // Qt does not count this window when it decides whether the last window has closed, so it
    // cannot keep the application running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumWidth(385);
    setMinimumHeight(220);
    SetTitleText(TextTitleLog);

    Model = new TLogModel(EventLog(), this);
    MemoLog = new TLogView(Model, this);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setFrameShape(QFrame::NoFrame);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = MemoLog->font();
    font.setPointSize(8);
    MemoLog->setFont(font);

    CbxSender = new QComboBox(this);
    CbxSender->setObjectName(QStringLiteral("CbxSender"));
    // Item 0 stands for all senders; translate gives it its text. It is added before the signal is
    // connected because adding the first item moves the index from -1 to 0, which would run
    // ApplyFilter while ChbxErrorsOnly is not yet made.
    CbxSender->addItem(QString());
    connect(CbxSender, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    ChbxErrorsOnly = new QCheckBox(this);
    ChbxErrorsOnly->setObjectName(QStringLiteral("ChbxErrorsOnly"));
    connect(ChbxErrorsOnly, &QCheckBox::toggled, this, [this] { ApplyFilter(); });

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

// Runs from the constructor too, before FirstShow has made the buttons, hence the null checks.
void TFormLog::translate() {
    TChromeWindow::translate();
    if (BtnClear)
        BtnClear->SetCaption(Text(2));
    if (BtnSave)
        BtnSave->SetCaption(Text(TextLogSave));
    CbxSender->setItemText(0, Text(TextLogAllSenders));
    ChbxErrorsOnly->setText(Text(TextLogErrorsOnly));
    MemoLog->Retranslate(Text(TextLogCopy), Text(TextLogSelectAll));
    // The 24 is three gaps of 8: left edge, between the two controls, right edge. With a combo box
    // of 200 and a check box of 180 the minimum is 404; with a check box of 150 the sum is 374 and
    // 385 holds.
    setMinimumWidth(
        std::max(385, 24 + std::max(200, TextWidth(CbxSender)) + TextWidth(ChbxErrorsOnly)));
    PlaceControls();
}

void TFormLog::FirstShow() {
    BtnClear = new TWhiteButton(this, 75, 23, 300, 460);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    BtnClear->BtnProc = [this] { ClearList(); };
    BtnClear->show();
    BtnSave = new TWhiteButton(this, 75, 23, 218, 460);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->BtnProc = [this] { SaveLog(); };
    BtnSave->show();
    // The new buttons have no caption until this call.
    translate();
    PlaceControls();
}

void TFormLog::showEvent(QShowEvent* event) {
    TChromeWindow::showEvent(event);
    // Refreshing comes before scrolling, so the end scrolled to includes the lines that came in
    // while the window was hidden.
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

// Computed upwards from the bottom edge. At a height of 469 the buttons are at 437, the filter row
// at 409 and the log gets 409 - 4 - 136 = 269.
void TFormLog::PlaceControls() {
    // Under the header and menu bar, inside the red side lines; the button
    // keeps its left edge and its distance from the bottom.
    const int buttonTop = height() - 9 - 23;
    const int filterTop = buttonTop - 4 - 24;
    MemoLog->setGeometry(8, 136, width() - 16, std::max(40, filterTop - 4 - 136));
    // The controller list grows to its longest name; the check box takes the rest.
    const int senderWidth = std::max(200, TextWidth(CbxSender));
    CbxSender->setGeometry(8, filterTop, senderWidth, 24);
    ChbxErrorsOnly->setGeometry(16 + senderWidth, filterTop,
                                std::max(80, width() - 24 - senderWidth), 24);
    // Ends at 212, just left of the Save button at 218.
    LblDropped->setGeometry(8, buttonTop, 204, 23);
    if (BtnSave)
        BtnSave->move(218, buttonTop);
    if (BtnClear)
        BtnClear->move(300, buttonTop);
}

void TFormLog::ClearList() {
    EventLog().Clear();
    // Shows the emptied log at once instead of at the next tick.
    RefreshLog();
}

void TFormLog::RefreshLog() {
    RenewSenders();
    Model->Refresh();
    const std::string dropped =
        DroppedLinesText(EventLog().Dropped(), Lang.GetLangAddF(TextDroppedLogLines));
    LblDropped->setText(QString::fromStdString(dropped));
    LblDropped->setVisible(!dropped.empty());
}

// Relies on the store keeping its senders in order: with 2 listed and 3 in the store, just the
// sender at index 2 is appended.
void TFormLog::RenewSenders() {
    // Senders are only ever added: the list grows at its end.
    const std::vector<std::string> senders = EventLog().Senders();
    if (senders.size() == FSendersListed)
        return;
    // Keeps the combo box from calling ApplyFilter while items are added.
    const QSignalBlocker quiet(CbxSender);
    for (std::size_t i = FSendersListed; i < senders.size(); ++i)
        CbxSender->addItem(QString::fromStdString(senders[i]));
    FSendersListed = senders.size();
    // A longer name may have widened the combo box, which moves the check box.
    PlaceControls();
}

// Index 0, all senders, and -1, no item, both leave Sender at its default.
void TFormLog::ApplyFilter() {
    TLogFilter filter;
    if (CbxSender->currentIndex() > 0)
        filter.Sender = CbxSender->currentText().toStdString();
    filter.ErrorsOnly = ChbxErrorsOnly->isChecked();
    Model->SetFilter(filter);
}

void TFormLog::SaveLog() {
    // One dialog at a time: a second request raises the open one. The pointer turns null when the
    // closed dialog is deleted, and the next request makes a new one.
    if (SaveDialog) {
        SaveDialog->raise();
        return;
    }
    SaveDialog = new QFileDialog(this, Text(TextLogSaveCaption));
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAttribute(Qt::WA_DeleteOnClose);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog->setNameFilter(Text(TextLogFileFilter));
    SaveDialog->setDefaultSuffix(QStringLiteral("txt"));
    SaveDialog->setDirectory(QString::fromStdString(std::filesystem::current_path().string()));
    SaveDialog->selectFile(
        QString::fromStdString(ProposedLogFileName(std::chrono::system_clock::now())));
    connect(SaveDialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { SaveLogTo(std::filesystem::path(file.toStdString())); });
    // Returns at once; the saving happens in the fileSelected handler.
    SaveDialog->open();
}

bool TFormLog::SaveLogTo(const std::filesystem::path& path) {
    RefreshLog();
    // Written from the store through the model's filter, not from the model's rows.
    const std::error_code error = SaveLogToFile(path, EventLog(), Model->Filter());
    if (!error)
        return true;
    // A newer failure replaces the message still on show.
    if (ErrorMessage)
        ErrorMessage->close();
    ErrorMessage = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        Text(TextLogSaveFailed) + QStringLiteral("\n") + QString::fromStdString(path.string()) +
            QStringLiteral(": ") + QString::fromStdString(error.message()),
        QMessageBox::Ok, this);
    ErrorMessage->setObjectName(QStringLiteral("ErrorMessage"));
    ErrorMessage->setAttribute(Qt::WA_DeleteOnClose);
    ErrorMessage->open();
    return false;
}
