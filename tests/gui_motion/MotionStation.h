#pragma once

#include "gui_devices/DevicesStation.h"

#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "link/ControllerLink.h"
#include "link/LinkManager.h"
#include "motion/windows/LoadProgramWindow.h"
#include "protocol/LanCommand.h"
#include "ui/Buttons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A general language text of the current language.
inline QString T(int index) {
    return QString::fromStdString(Lang.GetLangAddF(index));
}

// A cell's text; empty for a cell without an item.
inline std::string Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

// Puts `param` into the Param cell of row `row` of an editor table's rows, as
// a program read back from a controller may hold a value the panel refuses.
inline void SetParam(TFormLoadProgram* lp, QTableWidget* table, int row, const std::string& param) {
    TEditorRows rows = lp->RowsOf(table);
    rows.at(static_cast<std::size_t>(row)).Param = param;
    lp->PutRows(table, rows);
}

// The station of the motion windows' tests: the simulator reachable over TCP
// and over its pseudo-terminal, with room for a loaded machine.
class TMotionStation : public TDevicesStation {
protected:
    // Opens a window through a main window's button; the window once shown.
    template <typename Window> Window* OpenBy(QWidget* button, const QPointer<Window>& window) {
        Click(button);
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // Clicks row `row` of a command table (on its command cell).
    static void ClickRow(QTableWidget* table, int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualItemRect(table->item(row, 1)).center());
    }

    // Drags a row by its number cell and drops it on row `to`.
    static void DragRow(QTableWidget* table, int from, int to) {
        const QPoint start = table->visualRect(table->model()->index(from, 0)).center();
        const QPoint end = table->visualRect(table->model()->index(to, 0)).center();
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(table->viewport(), end);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, end);
    }

    // Connects the simulator over TCP; the registry row.
    int ConnectEthernetRow() {
        TFormConnectNewDevice* form = OpenConnectWindow();
        const int row = ConnectedRow(form);
        EXPECT_GE(row, 0);
        return row;
    }

    // Connects the simulator's pseudo-terminal (COM5); the registry row.
    int ConnectUsbRow() {
        TFormConnectNewDevice* form = OpenConnectWindow();
        form->rBtnComPort->setChecked(true);
        form->cbxPortNumber->setCurrentIndex(form->cbxPortNumber->findText(QStringLiteral("5")));
        form->cbxBaudRate->setCurrentIndex(form->cbxBaudRate->findText(QStringLiteral("115200")));
        form->cbxDataBits->setCurrentIndex(form->cbxDataBits->findText(QStringLiteral("8")));
        form->cbxParity->setCurrentIndex(0);
        form->cbxStopBits->setCurrentIndex(0);
        Click(form->btnConnectNewDevice);
        EXPECT_TRUE(AttemptOver(form));
        EXPECT_TRUE(Eventually([] {
            const auto row = LinkManager().Row(0);
            return row && row->ConType == ConTypeUSB;
        }));
        return 0;
    }

    static void SetScale(int row, std::int32_t scale) {
        LinkManager().Rename(row, LinkManager().Row(row)->alias, scale);
    }

    // Writes a program to a memory of the controller of registry row `row`;
    // whether it was answered Ok in time.
    static bool WriteProgram(int row, std::uint8_t memory, std::span<const std::uint32_t> words) {
        const auto link = LinkManager().Find(LinkManager().ControllerOfRow(row));
        if (!link)
            return false;
        auto outcome = std::make_shared<std::optional<TRequestOutcome>>();
        link->WriteProgram(memory, words, [outcome](const TRequestOutcome& o) { *outcome = o; });
        return Eventually([&] { return outcome->has_value(); }) && (*outcome)->Code == OK;
    }

    // Sends a command to the controller of registry row `row`, asking for no answer.
    static void Send(int row, TCOMMANDS_CMD_Type code, std::uint32_t data) {
        const auto link = LinkManager().Find(LinkManager().ControllerOfRow(row));
        ASSERT_TRUE(link);
        link->SendCommand(code, data);
    }

    // Waits until the simulator has received the command `code` `times` times.
    bool Received(int code, int times = 1) const {
        return Eventually([&] { return CountCode(code) >= times; });
    }

    // The command codes the simulator received, in order.
    std::vector<int> ReceivedCodes() const {
        std::vector<int> codes;
        for (const std::vector<std::uint8_t>& frame : ReceivedFrames(CODE_CMD_POWERSTEP01))
            if (frame.size() == 10)
                codes.push_back((frame[6] >> 4) | ((frame[7] & 3) << 4));
        return codes;
    }

    // The frames of type `type` the simulator received, each as its bytes.
    std::vector<std::vector<std::uint8_t>> ReceivedFrames(std::uint8_t type) const {
        std::vector<std::vector<std::uint8_t>> frames;
        for (const TRecordedFrame& frame : sim->Recorder().Frames())
            if (frame.Direction == TFrameDirection::Received && frame.Bytes.size() >= 6 &&
                frame.Bytes[2] == type)
                frames.push_back(frame.Bytes);
        return frames;
    }
};
