/*
 * Works the connect window through its widgets, as a user would, and filters the frames a virtual
 * controller recorded. The connecting helpers wait for the attempt to end; ConnectOver and
 * ConnectSecond then wait for the registry to show the row and return its index for a test to use.
 * The fixture owns the second server, which is stopped after the base teardown.
 */
#include "gui_admin/AdminStation.h"

#include "protocol/Frame.h"
#include "protocol/PasswordBlock.h"
#include "protocol/Requests.h"
#include "ui/Buttons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

void TAdminStation::TearDown() {
    TDevicesStation::TearDown();
    if (second)
        second->Stop();
}

bool TAdminStation::Answer(QPointer<QMessageBox>& box, QMessageBox::StandardButton button) {
    if (!box || !box->isVisible() || !box->button(button))
        return false;
    box->button(button)->click();
    // The click may delete the box, which empties the QPointer, or only hide it; either counts as
    // answered.
    return Eventually([&] { return !box || !box->isVisible(); });
}

int TAdminStation::ConnectOver(bool usb, const QString& password) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    if (!form)
        return -1;
    if (usb) {
        form->rBtnComPort->setChecked(true);
        form->cbxPortNumber->setCurrentIndex(form->cbxPortNumber->findText(QStringLiteral("5")));
        form->cbxBaudRate->setCurrentIndex(form->cbxBaudRate->findText(QStringLiteral("115200")));
        form->cbxDataBits->setCurrentIndex(form->cbxDataBits->findText(QStringLiteral("8")));
        form->cbxParity->setCurrentIndex(0);
        form->cbxStopBits->setCurrentIndex(0);
        Type(form->EditPassword, password);
        Click(form->btnConnectNewDevice);
    } else {
        ConnectEthernet(form, password);
    }
    EXPECT_TRUE(AttemptOver(form));
    const std::uint8_t kind = usb ? ConTypeUSB : ConTypeEthernet;
    const auto rowOfKind = [kind] {
        const auto rows = LinkManager().Rows();
        // Searches from the end, so the last row of the kind wins: for Ethernet, USB, Ethernet an
        // Ethernet search gives 2. The index is compared before it is lowered, so an empty
        // registry never enters the loop.
        for (std::size_t i = rows.size(); i-- > 0;)
            if (rows[i].ConType == kind)
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_TRUE(Eventually([&] { return rowOfKind() >= 0; }));
    return rowOfKind();
}

int TAdminStation::ConnectSecond() {
    TSimServerConfig config;
    // Port 0 lets the system pick a free port; ConnectEthernetTo reads the real one from the
    // server's endpoints, so the server must be started first.
    config.TcpAddress = {"127.0.0.1", 0};
    config.Controller.Password = PasswordBlock(SimPassword);
    second = std::make_unique<TSimServer>(config);
    std::string error;
    EXPECT_TRUE(second->Start(error)) << error;
    const std::size_t before = LinkManager().RowCount();
    ConnectEthernetTo(*second);
    EXPECT_TRUE(Eventually([&] { return LinkManager().RowCount() > before; }));
    return static_cast<int>(LinkManager().RowCount()) - 1;
}

void TAdminStation::ConnectEthernetTo(TSimServer& server) {
    TFormConnectNewDevice* form = OpenConnectWindow();
    ASSERT_TRUE(form);
    form->rBtnEthernet->setChecked(true);
    Type(form->EditIP, QStringLiteral("127.0.0.1"));
    Type(form->EditPort, QString::number(server.Endpoints().front().Port));
    Type(form->EditPassword, SimPassword);
    Click(form->btnConnectNewDevice);
    EXPECT_TRUE(AttemptOver(form));
}

std::vector<std::vector<std::uint8_t>>
TAdminStation::Received(TSimServer& server, std::uint8_t type, std::optional<int> code) {
    std::vector<std::vector<std::uint8_t>> data;
    for (const TRecordedFrame& frame : server.Recorder().Frames()) {
        if (frame.Direction != TFrameDirection::Received || frame.Bytes.size() < HeadLength ||
            frame.Bytes[2] != type)
            continue;
        std::vector<std::uint8_t> bytes(frame.Bytes.begin() + HeadLength, frame.Bytes.end());
        // The command code sits in bits 4 to 9 of a four-byte word: the word 0x150 shifted by 4
        // gives 0x15, code 21. The length is tested first, which keeps the read inside the vector.
        if (code &&
            (bytes.size() != 4 ||
             static_cast<int>((ReadWord(std::span<const std::uint8_t, 4>(bytes.data(), 4)) >> 4) &
                              63) != *code))
            continue;
        data.push_back(std::move(bytes));
    }
    return data;
}
