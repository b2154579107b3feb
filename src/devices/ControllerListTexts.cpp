/*
 * Builds the strings that the windows show for registry rows and connection kinds, and keeps no
 * state of its own. Each list function returns one item per row in the order given, so an item's
 * index is also its row's index. The words come from the language table at the moment of the call,
 * so strings already handed out keep their old language until they are built again.
 */
#include "devices/ControllerListTexts.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

std::vector<std::string> ConnectWindowControllerItems(const std::vector<Tcontroller>& rows) {
    std::vector<std::string> items;
    items.reserve(rows.size());
    for (const Tcontroller& row : rows)
        items.push_back(row.ConType == ConTypeDisconnected
                            ? Lang.GetLangAddF(TextDisconnected) + " " + row.alias
                            : row.alias);
    return items;
}

std::vector<std::string> ParametersWindowControllerItems(const std::vector<Tcontroller>& rows) {
    std::vector<std::string> items;
    items.reserve(rows.size());
    // No separator is added here, unlike in ConnectWindowControllerItems: the space before the
    // alias has to come from the language text itself.
    for (const Tcontroller& row : rows)
        items.push_back(row.ConType == ConTypeDisconnected
                            ? Lang.GetLangAddF(TextDisconnectedPrefix) + row.alias
                            : row.alias);
    return items;
}

std::string ConnectionKindText(std::uint8_t ConType) {
    switch (ConType) {
    case ConTypeUSB:
        return "RS-232";
    case ConTypeComPort:
        return "RS-485";
    case ConTypeEthernet:
        return "Ethernet";
    // Every remaining value reads as disconnected; StartupFailureRow relies on this for its
    // connection column.
    default:
        return Lang.GetLangAddF(TextDisconnected);
    }
}

std::vector<TControllerListRow> ControllerListRows(const std::vector<Tcontroller>& rows) {
    std::vector<TControllerListRow> list;
    list.reserve(rows.size());
    for (const Tcontroller& row : rows)
        list.push_back({row.alias, ConnectionKindText(row.ConType), row.parameters,
                        std::to_string(row.scale)});
    return list;
}

std::string ConnectionTypeLabel(std::uint8_t ConType) {
    std::string label = Lang.GetLangAddF(TextConnection);
    switch (ConType) {
    case ConTypeUSB:
        return label + " RS-232";
    case ConTypeComPort:
        return label + " RS-485";
    case ConTypeEthernet:
        return label + " Ethernet";
    // Other kinds get the bare label, without a trailing space.
    default:
        return label;
    }
}

std::string ConnectionParametersLabel(const Tcontroller& row) {
    return Lang.GetLangAddF(TextConnectionParameters) + " " + row.parameters;
}

TControllerListRow StartupFailureRow(const std::string& who, const std::string& why) {
    // With "COM5" and "no answer" the third column reads "COM5: no answer"; with an empty reason
    // it is "COM5" alone. The scale stays empty.
    return {Lang.GetLangAddF(TextStartupNotReconnected), ConnectionKindText(ConTypeDisconnected),
            why.empty() ? who : who + ": " + why, ""};
}
