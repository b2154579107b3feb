#pragma once

#include "core/WindowDirectory.h"

#include <array>
#include <cstdint>
#include <string>

// What a window offers to the links through the window directory. A window
// implements the operations it has; the others do nothing.
class TDirectoryWindow {
public:
    virtual ~TDirectoryWindow() = default;

    virtual void WMAuthorization(int /*textNumber*/) {}
    virtual void PrintMessage(const std::string& /*text*/) {}
    virtual void WMPowerStepStatus(std::uint16_t /*status*/, int /*row*/) {}
    virtual void WMHandleCommandResult(std::uint8_t /*code*/, std::uint32_t /*argument*/) {}
    virtual void SetMirrorText(TMirrorField /*field*/, const std::string& /*text*/) {}
    virtual void ShowInputsStatus(std::uint8_t /*mask*/, std::uint8_t /*wait*/,
                                  std::uint8_t /*state*/) {}
    virtual void ShowRelayStatus(int /*linkIndex*/, bool /*on*/) {}
    virtual void ShowReadedCommand(const std::array<std::uint8_t, 4>& /*word*/) {}
    virtual void UpdateLanParameters(const TLanArray& /*block*/) {}
    virtual void GetMotorParameters() {}
    virtual void RenewControllersList() {}
};
