#pragma once

#include "base/LanParameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of xqj-ctl: options first, then the command and its words.

enum class TCtlTransport : std::uint8_t { None, Tcp, Serial };
enum class TCtlDump : std::uint8_t { None, Commands, All };

// One controller to reach.
struct TCtlTarget {
    TCtlTransport Transport = TCtlTransport::None;
    TLan_Parameters Lan; // --tcp: ip and port
    int ComNumber = 0;   // --serial COM<n>
};

struct TCtlOptions {
    // The first target; the only one but for write-program.
    TCtlTransport Transport = TCtlTransport::None;
    TLan_Parameters Lan; // --tcp: ip and port
    int ComNumber = 0;   // --serial COM<n>
    // Every target: each --tcp, then each --serial, in the order given.
    std::vector<TCtlTarget> Targets;
    // Empty: the station's own port links (PortLinksFolder).
    std::string PortsFolder;
    std::optional<std::string> Password;
    // Timing settings in milliseconds; -1 keeps the station's default.
    int ReadDelay = -1;
    int ResponseTime = -1;
    int HandlingTime = -1;
    // Longest wait for the connection, the verdict and each answer.
    int TimeoutMs = 5000;
    bool Log = false;
    TCtlDump Dump = TCtlDump::None;
    bool Json = false;
    bool Help = false;
    std::vector<std::string> Command; // the command and its words
};

// Nothing, with the reason in `error`, when the line is not valid.
std::optional<TCtlOptions> ParseCtlOptions(const std::vector<std::string>& args,
                                           std::string& error);

std::string CtlHelpText();

// "127.0.0.1:5000" or "COM5".
std::string CtlTargetName(const TCtlTarget& target);

// Exit statuses.
inline constexpr int CtlExitOk = 0;
inline constexpr int CtlExitRefused = 1;    // the controller answered with an error or refused
inline constexpr int CtlExitUsage = 2;      // the command line is wrong
inline constexpr int CtlExitConnection = 3; // no connection, connection lost, no answer in time
inline constexpr int CtlExitProgram = 4;    // a program file cannot be read or has a bad line
inline constexpr int CtlExitMismatch = 5;   // verify-program: the memory holds another program
