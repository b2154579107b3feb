/*
 * Stands in for the program's windows and keeps what they are told as lines of text. The
 * constructor installs the object as the window directory and the destructor takes it out again.
 * In between, the overrides build a line and hand it to Record, which appends it under FLock and
 * wakes WaitForCall. Open and Close change just the set that IsOpen reads, and add no line. Tests
 * read the lines back as a copy, by count or by prefix.
 */
#include "support/RecordingWindows.h"

TRecordingWindows::TRecordingWindows() {
    SetWindowDirectory(this);
}

TRecordingWindows::~TRecordingWindows() {
    // Done before the members are destroyed, so the directory is not left pointing at a dead
    // object.
    SetWindowDirectory(nullptr);
}

std::string TRecordingWindows::Name(TWindowId window) {
    switch (window) {
    case TWindowId::ConnectNewDevice:
        return "ConnectNewDevice";
    case TWindowId::ControllerParameters:
        return "ControllerParameters";
    case TWindowId::ProgramLoad:
        return "ProgramLoad";
    case TWindowId::DirectControl:
        return "DirectControl";
    case TWindowId::ControllersList:
        return "ControllersList";
    case TWindowId::ChangeLAN:
        return "ChangeLAN";
    case TWindowId::ResetController:
        return "ResetController";
    case TWindowId::SetPassword:
        return "SetPassword";
    case TWindowId::Log:
        return "Log";
    case TWindowId::Main:
        return "Main";
    case TWindowId::Lang:
        return "Lang";
    case TWindowId::ProgramSettings:
        return "ProgramSettings";
    case TWindowId::CmdMotorParameters:
        return "CmdMotorParameters";
    }
    // Reached just by a value outside the cases above, as each of them returns.
    return "?";
}

void TRecordingWindows::Open(TWindowId window) {
    std::lock_guard guard(FLock);
    FOpen.insert(window);
}

void TRecordingWindows::Close(TWindowId window) {
    std::lock_guard guard(FLock);
    FOpen.erase(window);
}

std::vector<std::string> TRecordingWindows::Calls() const {
    std::lock_guard guard(FLock);
    return FCalls;
}

void TRecordingWindows::ClearCalls() {
    std::lock_guard guard(FLock);
    FCalls.clear();
}

bool TRecordingWindows::WaitForCall(const std::string& prefix,
                                    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FLock);
    // The lines are searched before the first wait, so a call recorded earlier answers at once. To
    // wait for a new one, clear the old lines first.
    return FChanged.wait_for(lock, timeout, [&] {
        for (const std::string& call : FCalls)
            if (call.starts_with(prefix))
                return true;
        return false;
    });
}

std::size_t TRecordingWindows::CountCalls(const std::string& prefix) const {
    std::lock_guard guard(FLock);
    std::size_t count = 0;
    // Each match adds 1. The prefix is plain text: "result Main 1" also counts "result Main 12 0".
    for (const std::string& call : FCalls)
        count += call.starts_with(prefix);
    return count;
}

void TRecordingWindows::Record(std::string call) {
    {
        // The lock ends with this block, so a thread woken by the notice below can take it
        // straight away.
        std::lock_guard guard(FLock);
        FCalls.push_back(std::move(call));
    }
    FChanged.notify_all();
}

bool TRecordingWindows::IsOpen(TWindowId window) const {
    std::lock_guard guard(FLock);
    return FOpen.contains(window);
}

void TRecordingWindows::WMAuthorization(int textNumber) {
    // IsOpen has released FLock by the time Record takes it; holding it across both would
    // deadlock, as the mutex is not recursive.
    if (IsOpen(TWindowId::ConnectNewDevice))
        Record("authorization " + std::to_string(textNumber));
}

void TRecordingWindows::PrintMessage(const std::string& text) {
    if (IsOpen(TWindowId::ConnectNewDevice))
        Record("message " + text);
}

void TRecordingWindows::WMPowerStepStatus(TWindowId window, std::uint16_t status, int row) {
    // From here on a call is recorded whether or not its window is open; the two above need
    // ConnectNewDevice open.
    Record("status " + Name(window) + " " + std::to_string(status) + " " + std::to_string(row));
}

void TRecordingWindows::WMHandleCommandResult(TWindowId window, std::uint8_t code,
                                              std::uint32_t argument) {
    Record("result " + Name(window) + " " + std::to_string(code) + " " + std::to_string(argument));
}

void TRecordingWindows::SetMirrorText(TWindowId window, TMirrorField field,
                                      const std::string& text) {
    // The field appears as its enum number, so reordering TMirrorField changes the recorded text.
    Record("mirror " + Name(window) + " " + std::to_string(static_cast<int>(field)) + " " + text);
}

void TRecordingWindows::ShowInputsStatus(TWindowId window, std::uint8_t mask, std::uint8_t wait,
                                         std::uint8_t state) {
    Record("inputs " + Name(window) + " " + std::to_string(mask) + " " + std::to_string(wait) +
           " " + std::to_string(state));
}

void TRecordingWindows::ShowRelayStatus(TWindowId window, int linkIndex, bool on) {
    Record("relay " + Name(window) + " " + std::to_string(linkIndex) + (on ? " on" : " off"));
}

void TRecordingWindows::ShowReadedCommand(const std::array<std::uint8_t, 4>& word) {
    // The first byte is the lowest: {1, 2, 0, 0} gives 1 + 512, "word 513". The cast keeps a top
    // byte of 128 or more from making the number negative.
    Record("word " + std::to_string(word[0] | (word[1] << 8) | (word[2] << 16) |
                                    (static_cast<std::uint32_t>(word[3]) << 24)));
}

void TRecordingWindows::UpdateLanParameters(const TLanArray& block) {
    // Bytes 6 to 9 make the line; a change elsewhere in the block does not show.
    Record("lan " + std::to_string(block[6]) + "." + std::to_string(block[7]) + "." +
           std::to_string(block[8]) + "." + std::to_string(block[9]));
}

void TRecordingWindows::GetMotorParameters() {
    Record("motor");
}

void TRecordingWindows::RenewControllersList(TWindowId window) {
    Record("renew " + Name(window));
}
