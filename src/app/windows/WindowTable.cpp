#include "app/windows/WindowTable.h"

#include "admin/windows/ChangeLANParametersWindow.h"
#include "admin/windows/ResetControllerWindow.h"
#include "admin/windows/SetPasswordWindow.h"
#include "app/windows/LangWindow.h"
#include "app/windows/LogWindow.h"
#include "app/windows/MainWindow.h"
#include "app/windows/ProgramSettingsWindow.h"
#include "base/TextNumbers.h"
#include "devices/StartupConnections.h"
#include "devices/windows/CmdMotorParametersWindow.h"
#include "devices/windows/ConnectNewDeviceWindow.h"
#include "devices/windows/ControllerParametersWindow.h"
#include "devices/windows/ControllersListWindow.h"
#include "motion/windows/DirectControlWindow.h"
#include "motion/windows/LoadProgramWindow.h"
#include "ui/WindowOpener.h"

#include <QApplication>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

namespace {

struct TWindowRow {
    TWindowId Id;
    const char* Name;
    // The window while it exists, else null.
    std::function<TChromeWindow*()> Existing;
    // Shows and raises it, creating it first where it needs nothing to be made.
    std::function<void()> Open;
    // Place in the translation order after a change of language; 0 for a
    // window that does not follow it (the language window translates itself
    // and the others).
    int TranslationOrder;
    // Place in the destruction order at shut-down; 0 for the main window,
    // which main() owns.
    int DestructionOrder;
};

// A window opened while a modal window is up (the log from the parameters
// window's menu) opens above it and can be used: modal itself until it
// closes. Modality changes only while the window is hidden.
void OpenAboveModal(QWidget* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    const bool above = modal && modal != window && !window->isAncestorOf(modal);
    const char* raised = "openedAboveModal";
    if (above && window->windowModality() == Qt::NonModal) {
        window->hide();
        window->setWindowModality(Qt::ApplicationModal);
        window->setProperty(raised, true);
    } else if (!above && window->property(raised).toBool() && !window->isVisible()) {
        window->setWindowModality(Qt::NonModal);
        window->setProperty(raised, false);
    }
}

// The controllers the main window's start-up connections could not connect.
std::vector<TStartupConnections::TFailure> StartupFailures() {
    if (!Form2 || !Form2->Startup())
        return {};
    return Form2->Startup()->Failures();
}

// The operator disconnected one of them in the controllers list.
void ForgetStartupFailure(const std::string& who) {
    if (Form2)
        Form2->ForgetStartupFailure(who);
}

// `made`: what a newly made window is connected to.
template <class T>
TWindowRow Window(TWindowId id, const char* name, QPointer<T>& global, int translation,
                  int destruction, void (*made)(T*) = nullptr) {
    std::function<void()> open;
    if constexpr (std::is_default_constructible_v<T>)
        open = [&global, made] {
            if (!global) {
                global = new T();
                if (made)
                    made(global);
            }
            OpenAboveModal(global);
            ShowSingleInstance(global, [] { return nullptr; });
        };
    else // made by the window that opens it, with its arguments
        open = [&global] {
            if (!global)
                return;
            OpenAboveModal(global);
            ShowSingleInstance(global, [] { return nullptr; });
        };
    return {id,
            name,
            [&global]() -> TChromeWindow* { return global.data(); },
            std::move(open),
            translation,
            destruction};
}

const std::vector<TWindowRow>& Rows() {
    // clang-format off
    static const std::vector<TWindowRow> rows = {
        //     id                             name                    global          translate destroy
        {TWindowId::Main, "main", [] { return static_cast<TChromeWindow*>(Form2.data()); },
                                                                   [] { if (Form2) Form2->raise(); }, 1, 0},
        Window(TWindowId::ControllersList,      "controllers list",     FormControllersList,      2, 6,
               +[](TFormControllersList* window) {
                   window->StartupFailures = StartupFailures;
                   window->ForgetStartupFailure = ForgetStartupFailure;
               }),
        Window(TWindowId::ConnectNewDevice,     "connect",              FormConnectNewDevice,     3, 7,
               +[](TFormConnectNewDevice* window) {
                   if (Form2)
                       Form2->AttendConnectFlow(window->Flow());
               }),
        Window(TWindowId::ControllerParameters, "controller parameters", FormControllerParameters, 4, 4),
        Window(TWindowId::Log,                  "log",                  FormLog,                  5, 3),
        Window(TWindowId::ProgramSettings,      "program settings",     FormSaveProgramSettings,  6, 2),
        Window(TWindowId::CmdMotorParameters,   "SET_MODE",             FormCmdMotorParameters,   7, 5,
               ConnectSetModeToMotionWindows),
        Window(TWindowId::DirectControl,        "direct control",       FormDirectControl,        8, 8),
        Window(TWindowId::Lang,                 "language",             FormLang,                 0, 1),
        Window(TWindowId::ProgramLoad,          "program editor",       FormLoadProgram,          8, 8),
        Window(TWindowId::ChangeLAN,            "LAN settings",         FormChangeLANParameters,  8, 8,
               +[](TFormChangeLANParameters* window) { window->SetTitleText(TextTitleLan); }),
        Window(TWindowId::ResetController,      "controller reset",     FormResetController,      9, 9,
               +[](TFormResetController* window) { window->SetTitleText(TextTitleReset); }),
        Window(TWindowId::SetPassword,          "password",             FormSetPassword,         10, 10,
               +[](TFormSetPassword* window) { window->SetTitleText(TextTitlePassword); }),
    };
    // clang-format on
    return rows;
}

const TWindowRow* RowOf(TWindowId id) {
    for (const TWindowRow& row : Rows())
        if (row.Id == id)
            return &row;
    return nullptr;
}

// Rows with a place in an order, sorted by it.
std::vector<const TWindowRow*> InOrder(int TWindowRow::*order) {
    std::vector<const TWindowRow*> list;
    for (const TWindowRow& row : Rows())
        if (row.*order > 0)
            list.push_back(&row);
    std::sort(list.begin(), list.end(),
              [order](const TWindowRow* a, const TWindowRow* b) { return a->*order < b->*order; });
    return list;
}

void Open(TWindowId id) {
    const TWindowRow* row = RowOf(id);
    if (row && row->Open)
        row->Open();
}

} // namespace

void InstallWindowTable() {
    SetWindowOpener(Open);
}

std::vector<TWindowTableEntry> WindowTableEntries() {
    std::vector<TWindowTableEntry> entries;
    for (const TWindowRow& row : Rows())
        entries.push_back({row.Id, row.Name, static_cast<bool>(row.Open)});
    return entries;
}

QWidget* WindowOf(TWindowId window) {
    const TWindowRow* row = RowOf(window);
    return row ? row->Existing() : nullptr;
}

std::vector<TChromeWindow*> OpenWindowsInTranslationOrder() {
    std::vector<TChromeWindow*> list;
    for (const TWindowRow* row : InOrder(&TWindowRow::TranslationOrder))
        if (TChromeWindow* window = row->Existing())
            list.push_back(window);
    return list;
}

void DestroyApplicationWindows() {
    for (const TWindowRow* row : InOrder(&TWindowRow::DestructionOrder))
        delete row->Existing();
}
