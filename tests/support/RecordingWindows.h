/*
 * Holds two things under one mutex: the set of windows that count as open, and the lines recorded
 * so far. A test arranges the first, lets the code under test call the overrides, and then reads
 * or waits for the second.
 */
#pragma once

#include "core/WindowDirectory.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A window directory for the tests: chosen windows count as open and every
// call is recorded as a line of text ("result DirectControl 0 7").
class TRecordingWindows final : public IWindowDirectory {
public:
    TRecordingWindows();
    ~TRecordingWindows() override;

    // Opening a window twice is the same as once: the set holds it once and one Close removes it.
    void Open(TWindowId window);
    void Close(TWindowId window);

    std::vector<std::string> Calls() const;
    // Drops the lines and leaves the open windows open.
    void ClearCalls();
    // Waits until a recorded call starts with `prefix`.
    bool WaitForCall(const std::string& prefix, std::chrono::milliseconds timeout) const;
    std::size_t CountCalls(const std::string& prefix) const;

    bool IsOpen(TWindowId window) const override;
    void WMAuthorization(int textNumber) override;
    void PrintMessage(const std::string& text) override;
    void WMPowerStepStatus(TWindowId window, std::uint16_t status, int row) override;
    void WMHandleCommandResult(TWindowId window, std::uint8_t code,
                               std::uint32_t argument) override;
    void SetMirrorText(TWindowId window, TMirrorField field, const std::string& text) override;
    void ShowInputsStatus(TWindowId window, std::uint8_t mask, std::uint8_t wait,
                          std::uint8_t state) override;
    void ShowRelayStatus(TWindowId window, int linkIndex, bool on) override;
    void ShowReadedCommand(const std::array<std::uint8_t, 4>& word) override;
    void UpdateLanParameters(const TLanArray& block) override;
    void GetMotorParameters() override;
    void RenewControllersList(TWindowId window) override;

    // The window's name as it stands in the recorded lines; tests' prefixes depend on it.
    static std::string Name(TWindowId window);

private:
    void Record(std::string call);

    // Mutable, like the condition, because the const readers lock and wait too.
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    // Empty at first, so a window is closed until Open names it.
    std::set<TWindowId> FOpen;
    std::vector<std::string> FCalls;
};
