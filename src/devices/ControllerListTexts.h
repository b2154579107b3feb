#pragma once

#include "link/LinkManager.h"

#include <string>
#include <vector>

// The texts under which the windows list the controller registry.

// The connect window's CbxControllers: the alias, or "disconnected" ({153})
// and the alias for a disconnected row.
std::vector<std::string> ConnectWindowControllerItems(const std::vector<Tcontroller>& rows);

// The parameters window's CbxControllers: the alias, or "Disconnected "
// ({257}, in the current language) and the alias for a disconnected row.
std::vector<std::string> ParametersWindowControllerItems(const std::vector<Tcontroller>& rows);

// The kind of a row as a word: "RS-232", "RS-485", "Ethernet", or {153}.
std::string ConnectionKindText(std::uint8_t ConType);

// One data row of the controllers list: alias, connection, parameters, scale.
struct TControllerListRow {
    std::string Alias;
    std::string Connection;
    std::string Parameters;
    std::string Scale;

    bool operator==(const TControllerListRow&) const = default;
};
std::vector<TControllerListRow> ControllerListRows(const std::vector<Tcontroller>& rows);
// The row of a controller that could not be connected again at start-up:
// "Not connected again at start-up", "disconnected", who and why.
TControllerListRow StartupFailureRow(const std::string& who, const std::string& why);

// The parameters window's labels: {135} + " RS-232" / " RS-485" / " Ethernet"
// (nothing after {135} for other kinds), {136} + " " + parameters.
std::string ConnectionTypeLabel(std::uint8_t ConType);
std::string ConnectionParametersLabel(const Tcontroller& row);
