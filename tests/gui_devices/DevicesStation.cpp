/*
 * Runs the station against a virtual controller, works the connect window with mouse and key
 * events, and reads the outcome from the simulator's record and the link manager's rows. SetUp
 * moves the process into the temporary folder, then starts the simulator and after it the station;
 * TearDown stops those two in the opposite order. Waiting goes through Eventually, which keeps the
 * event loop turning, so work that the links hand to the UI thread is done meanwhile.
 */
#include "gui_devices/DevicesStation.h"
#include "link/LinkManager.h"

#include "app/windows/WindowTable.h"
#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "protocol/Frame.h"
#include "protocol/LanCommand.h"
#include "protocol/PasswordBlock.h"
#include "protocol/Requests.h"
#include "ui/Buttons.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

namespace fs = std::filesystem;

void TDevicesStation::SetUp() {
    FBefore = fs::current_path();
    // The folder has to exist before the simulator starts, which puts its COM5 link there.
    fs::create_directories(FFolder / "data" / "ports");
    fs::current_path(FFolder);

    TSimServerConfig config;
    // Port 0 lets the system choose a free one; SimPort reads the chosen number after the start.
    config.TcpAddress = {"127.0.0.1", 0};
    config.Pty = true;
    config.PtyLink = (FFolder / "data" / "ports" / "COM5").string();
    config.Controller.Password = PasswordBlock(SimPassword);
    sim = std::make_unique<TSimServer>(config);
    std::string error;
    ASSERT_TRUE(sim->Start(error)) << error;

    Start();
    // A reply later than this is none, and the link ends. A reply crosses
    // three threads over the pseudo-terminal (the simulator's, the kernel's
    // work queue, the port's reader) before the link sees it: at a load of 8
    // and more on two cores one connection in four took longer than 40 ms.
    SocketReadDelay = 250;
    SocketResponseTime = 40;
    LanCommandHandlingTime = 120;
}

void TDevicesStation::TearDown() {
    Stop(); // closes every link, then the windows
    if (sim)
        sim->Stop();
    // Only after Stop, so no open link sees its timings change. PollsSuspended is cleared too,
    // though SetUp leaves it alone: a test may set it and need not undo it.
    SocketReadDelay = DefaultTimingMs;
    SocketResponseTime = DefaultTimingMs;
    LanCommandHandlingTime = DefaultTimingMs;
    PollsSuspended = false;
    fs::current_path(FBefore);
}

bool TDevicesStation::Eventually(const std::function<bool()>& condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

void TDevicesStation::Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void TDevicesStation::Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QStringList TDevicesStation::Lines(TFormConnectNewDevice* form) {
    return form->RichEditConnectNew->toPlainText().split(QLatin1Char('\n'));
}

std::uint16_t TDevicesStation::SimPort() const {
    for (const TSimEndpoint& endpoint : sim->Endpoints())
        if (endpoint.Kind == TEndpointKind::Tcp)
            return endpoint.Port;
    return 0;
}

int TDevicesStation::CountCode(int code) const {
    int count = 0;
    // The length is tested before the bytes are touched. The code is the six bits from bit 4 up in
    // the word at byte 6: a word of 0x120 gives 0x12, which is 18.
    for (const TRecordedFrame& frame : sim->Recorder().Frames())
        if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() == HeadLength + 4 &&
            frame.Bytes[2] == CODE_CMD_POWERSTEP01 &&
            static_cast<int>(
                (ReadWord(std::span<const std::uint8_t, 4>(frame.Bytes.data() + 6, 4)) >> 4) &
                63) == code)
            ++count;
    return count;
}

TFormConnectNewDevice* TDevicesStation::OpenConnectWindow() {
    Click(FForm->BtnConnectNew);
    EXPECT_TRUE(FormConnectNewDevice);
    if (FormConnectNewDevice) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FormConnectNewDevice));
    }
    return FormConnectNewDevice;
}

void TDevicesStation::ConnectEthernet(TFormConnectNewDevice* form, const QString& password) {
    form->rBtnEthernet->setChecked(true);
    Type(form->EditIP, QStringLiteral("127.0.0.1"));
    Type(form->EditPort, QString::number(SimPort()));
    Type(form->EditPassword, password);
    Click(form->btnConnectNewDevice);
}

bool TDevicesStation::AttemptOver(TFormConnectNewDevice* form) {
    return Eventually([form] { return !form->Flow().Busy(); });
}

int TDevicesStation::ConnectedRow(TFormConnectNewDevice* form) {
    const std::size_t before = LinkManager().RowCount();
    ConnectEthernet(form);
    EXPECT_TRUE(AttemptOver(form));
    EXPECT_TRUE(Eventually([&] {
        const auto rows = LinkManager().Rows();
        // The count need not grow: a new connection can take the row of a lost controller.
        return rows.size() >= before && !rows.empty();
    }));
    const auto rows = LinkManager().Rows();
    // From the end, so the last Ethernet row wins when there are several; -1 when there is none.
    for (std::size_t i = rows.size(); i-- > 0;)
        if (rows[i].ConType == ConTypeEthernet)
            return static_cast<int>(i);
    return -1;
}
