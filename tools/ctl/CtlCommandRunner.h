#pragma once

#include "CtlCommand.h"
#include "CtlJson.h"
#include "CtlLinkEvents.h"
#include "CtlOutput.h"
#include "CtlSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The commands of xqj-ctl over an authorised link: each prints its result and
// gives the exit status.
class TCtlCommandRunner {
public:
    TCtlCommandRunner(TCtlSession& session, TCtlOutput& output, const TCtlCommand& command,
                      int timeoutMs)
        : FSession(session), FOutput(output), FCommand(command), FTimeoutMs(timeoutMs) {}

    // Carries out the command over the session's link; the exit status.
    int Run();

private:
    TControllerLink& Link() { return *FSession.Link; }
    int Fail(int exitCode, const std::string& reason);

    // Puts a request on the link's queue with its completion, lets the link
    // poll after it, and waits, with the session's deadline, for its outcome. `request` takes the
    // completion and gives the request's number (0: nothing queued).
    template <typename Request> TCtlExchange Exchange(Request request);

    // The reason an exchange that brought no hoped-for answer failed, with
    // its exit status; nothing when the link answered.
    std::optional<int> ExchangeFailure(const TCtlExchange& exchange);
    // The result code of the reply that answered the request.
    static std::optional<std::uint8_t> ResultOf(const TCtlExchange& exchange);
    // The last line the link logged about the request's reply, in brackets.
    static std::string LastReplyLine(const TCtlExchange& exchange);

    // An exchange whose reply is a result code: 0 when it is OK.
    int ResultExchange(const TCtlExchange& exchange, const std::string& what, TCtlJson json,
                       const std::string& doneText);
    void PrintState(const TLinkState& state, const std::string& command);
    // Why no poll cycle came: the link ended, stopped polling or went quiet.
    int PollFailure();
    int Status();
    int Watch();

    // The value a GET command's reply carries, by its result code.
    static std::optional<std::pair<std::string, std::string>>
    ReplyValue(const TRequestOutcome& outcome);
    int Send();
    int WriteProgram();
    // The words of the command's memory read back; nothing when the exchange
    // failed, and `failure` holds the exit status, the message naming `verb`.
    std::optional<std::vector<std::uint32_t>> ReadMemory(const std::string& verb, int& failure);
    int ReadProgram();
    int VerifyProgram();

    // What the LAN window's Get does: polls off while the request is out.
    std::optional<TLanArray> ReadLan(int& failed);
    int LanGet();
    int LanSet();
    int PasswordSet();
    int Reset();
    TCtlSession& FSession;
    TCtlOutput& FOutput;
    const TCtlCommand& FCommand;
    const int FTimeoutMs;
};
