#pragma once

#include "CtlLinkEvents.h"
#include "CtlOptions.h"
#include "CtlOutput.h"

#include "app/StationRuntime.h"
#include "link/LinkManager.h"
#include "link/LinkNotices.h"

#include <memory>
#include <optional>
#include <string>

class TPortNumbering;

// The station's shared objects and one controller's link, for one command
// line: made on construction, the link connected and authorised by Connect,
// everything closed and freed on destruction. The links are closed and
// awaited before anything is freed; what their completions and notices
// reach (Events) is shared, so even a link thread that outlives the session
// finds it.
class TCtlSession {
public:
    TCtlSession(const TCtlOptions& options, TCtlOutput& output);
    ~TCtlSession();
    TCtlSession(const TCtlSession&) = delete;
    TCtlSession& operator=(const TCtlSession&) = delete;

    // Now plus the time limit of one step.
    TCtlLinkEvents::TClock::time_point Deadline() const;

    // 0 when the controller accepted the password; its link polls once told
    // to (StartPolling). The link manager connects and authorises; the client
    // waits for the attempt's outcome until the deadline.
    int Connect(const std::string& password, const std::string& command);
    // The link polls from now on (unless polls are off for it). A command
    // calls it once its first request waits on the queue, so that request is
    // the controller's next frame after the authorisation: started before,
    // the first poll and the request raced, and which came first depended
    // on how the threads were scheduled.
    void StartPolling();
    const std::shared_ptr<TCtlLinkEvents> Events = TCtlLinkEvents::Create();
    std::shared_ptr<TControllerLink> Link;

    // Why a link ends when a request of its goes unanswered: the reply is
    // awaited for the read delay, whatever the time-out.
    std::string UnansweredText(const std::string& what) const;

private:
    // The timing options stand for the saved settings.
    TStationRuntimeParts RuntimeParts();
    std::string Endpoint() const;
    // A failure at this session's controller, named by its endpoint.
    int FailHere(int exitCode, const std::string& command, const std::string& reason);
    void ApplyDumpChoice();
    std::string ConnectBoxReason() const;

    // The serial port's device, numbering the system's ports when the
    // folder does not name it yet.
    int FindPort(const std::string& command);
    bool VerdictText(int text) const;

    // The outcome of the attempt: an authorised link is listed and polls; a
    // refused one has been closed by the link manager.
    int Verdict(const std::string& command, bool usb, bool connected,
                const TConnectOutcome& outcome);
    const TCtlOptions& FOptions;
    TCtlOutput& FOutput;
    TStationRuntime FRuntime;
    // The links' notices, from before the first link is made.
    TNoticeSubscription FNotices;
    std::unique_ptr<TPortNumbering> FNumbering;
    int FRow = -1;
};
