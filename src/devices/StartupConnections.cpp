/*
 * Saves controllers as numbered key/value lines, reads them back at the next start and connects
 * each once through the scheduler. BeginFromFile turns the lines into targets and hands them to
 * Begin, which notes them as awaited and queues them; Tick then drives the attempts, whose notices
 * end in Remember or Failed. SaveToFile writes what Kept returns, the connected and the awaited,
 * so a target whose attempt failed is written again. Remembered controllers are matched by their
 * id, awaited targets and failures by the name ReattachTargetName gives.
 */
#include "devices/StartupConnections.h"

#include "base/KeyValueText.h"
#include "base/Lang.h"
#include "base/PasswordProtector.h"
#include "base/StartupFile.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "devices/ConnectFields.h"
#include "devices/ProfileFiles.h"
#include "link/LinkManager.h"
#include "link/Log.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr std::string_view CountKey = "CONTROLLERS";

// "C<n>_<key>": the keys of the n-th controller, from 1.
std::string Key(std::size_t n, std::string_view key) {
    return "C" + std::to_string(n) + "_" + std::string(key);
}

// Appends "<KEY>=value": every key is new, so the save stays linear in the
// entries. A value with a line break is refused and logged.
void Put(std::vector<std::string>& lines, std::string_view key, std::string_view value) {
    if (value.find_first_of("\r\n") == std::string_view::npos)
        lines.push_back(BracketKey(key) + "=" + std::string(value));
    else
        PutParameter(lines, key, value);
}

// The values of a key/value text by key, found in one pass: the last line of
// a key counts, as for ReadParameterFromMemo.
class TKeyIndex {
public:
    explicit TKeyIndex(const std::vector<std::string>& lines) {
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            // In "<C1_PORT>=5000" the mark is found at 8: the key is the 7 characters from 1, the
            // value starts at 10. The first mark ends the key, so a value may itself contain ">=".
            const std::size_t end = line.find(">=");
            if (line.starts_with('<') && end != std::string_view::npos)
                FValues[line.substr(1, end - 1)] = line.substr(end + 2);
        }
    }

    std::optional<std::string> Text(std::string_view key) const {
        const auto found = FValues.find(key);
        if (found == FValues.end())
            return std::nullopt;
        return std::string(found->second);
    }
    std::optional<std::int64_t> Number(std::string_view key, std::int64_t lowest,
                                       std::int64_t highest) const {
        const auto found = FValues.find(key);
        if (found == FValues.end())
            return std::nullopt;
        const auto value = DecimalValue(found->second);
        // A key that is absent, a text that is no number and a number out of range all give
        // nullopt, so callers have one case to handle.
        return value ? value->InRange(lowest, highest) : std::nullopt;
    }

private:
    // Views into the lines given to the constructor: those must outlive the index and stay
    // unchanged.
    std::unordered_map<std::string_view, std::string_view> FValues;
};

} // namespace

std::vector<std::string> StartupConnectionLines(const std::vector<TRecoveryTarget>& targets,
                                                const TPasswordProtector& protector,
                                                std::vector<std::string>& leftOut) {
    std::vector<std::string> lines{std::string(ParamTextHeader)};
    std::size_t n = 0;
    for (const TRecoveryTarget& target : targets) {
        // Done before the number is taken, so a controller left out makes no gap: if the second of
        // three is refused, the third is written as C2 and the count is 2.
        const auto password = protector.Protect(target.Password);
        if (!password) {
            leftOut.push_back(ReattachTargetName(target));
            continue;
        }
        ++n;
        Put(lines, Key(n, "connection_type"), std::to_string(target.Kind));
        if (target.Kind == ConTypeEthernet) {
            Put(lines, Key(n, "IP"), FormatAddressText(target.Lan.ip));
            Put(lines, Key(n, "PORT"), std::to_string(target.Lan.port));
        } else {
            Put(lines, Key(n, "COM_PORT_NUM"), std::to_string(target.ComNumber));
            Put(lines, Key(n, "COM_PORT"), target.Com.PortItemText);
            Put(lines, Key(n, "BAUD"), std::to_string(target.Com.BaudRate));
            Put(lines, Key(n, "DATA_BITS"), std::to_string(target.Com.ByteSize));
            Put(lines, Key(n, "PARITY"), std::to_string(target.Com.Parity));
            Put(lines, Key(n, "STOP_BIT"), std::to_string(target.Com.StopBits));
            Put(lines, Key(n, "BAUD_TEXT"), target.Com.BaudText);
            Put(lines, Key(n, "DATA_BITS_TEXT"), target.Com.ByteSizeText);
            Put(lines, Key(n, "PARITY_TEXT"), target.Com.ParityText);
            Put(lines, Key(n, "STOP_BIT_TEXT"), target.Com.StopBitsText);
        }
        Put(lines, Key(n, "PASSWORD"), *password);
        Put(lines, Key(n, ReconnectKey), target.Reconnect ? "1" : "0");
    }
    // Known only now that the refused ones are left out. Its place does not matter to the reader,
    // which indexes the whole text before it asks for a key.
    Put(lines, CountKey, std::to_string(n));
    return lines;
}

std::vector<TRecoveryTarget> ReadStartupConnections(const std::vector<std::string>& lines,
                                                    const TPasswordProtector& protector,
                                                    std::vector<std::string>& problems) {
    std::vector<TRecoveryTarget> targets;
    const TKeyIndex keys(lines);
    // A count over the limit is refused outright, not cut down to it. A count of 0 is valid and
    // gives neither targets nor problems.
    const auto count =
        keys.Number(CountKey, 0, static_cast<std::int64_t>(StartupConnectionsMostControllers));
    if (!count) {
        problems.push_back("no controller count");
        return targets;
    }
    for (std::size_t n = 1; n <= static_cast<std::size_t>(*count); ++n) {
        TRecoveryTarget target;
        const auto kind = keys.Number(Key(n, "connection_type"), 0, 255);
        const auto stored = keys.Text(Key(n, "PASSWORD"));
        const std::string entry = "controller " + std::to_string(n);
        // The kind and the password are needed whatever the connection. A damaged entry costs only
        // itself: the loop goes on with the next number.
        if (!kind || !stored || (*kind != ConTypeEthernet && *kind != ConTypeUSB)) {
            problems.push_back(entry + ": damaged");
            continue;
        }
        // Read within 0 to 255, so the cast loses nothing.
        target.Kind = static_cast<std::uint8_t>(*kind);
        bool whole = true;
        if (target.Kind == ConTypeEthernet) {
            const auto ip = keys.Text(Key(n, "IP"));
            // A port of 0 or above 65535 comes back empty and makes the entry damaged.
            const auto port = keys.Number(Key(n, "PORT"), 1, 65535);
            if (ip && port) {
                TLanFieldTexts fields;
                fields.IP = *ip;
                fields.Port = std::to_string(*port);
                GetLanParameters(fields, target.Lan);
                // What the save wrote reads back as it stood; anything else was edited.
                whole = FormatAddressText(target.Lan.ip) == *ip && target.Lan.port == *port;
            } else {
                whole = false;
            }
        } else {
            const auto com = keys.Number(Key(n, "COM_PORT_NUM"), 1, 255);
            const auto item = keys.Text(Key(n, "COM_PORT"));
            // A serial setting that is missing or out of range leaves the field at its default and
            // the entry whole; only the port's number and its item text are required.
            const auto index = [&keys, n](std::string_view key, int& field) {
                if (const auto v = keys.Number(Key(n, key), 0, 63))
                    field = static_cast<int>(*v);
            };
            const auto text = [&keys, n](std::string_view key, std::string& field) {
                if (auto v = keys.Text(Key(n, key)))
                    field = std::move(*v);
            };
            whole = com && item;
            if (whole) {
                target.ComNumber = static_cast<int>(*com);
                target.Com.PortItemText = *item;
                index("BAUD", target.Com.BaudRate);
                index("DATA_BITS", target.Com.ByteSize);
                index("PARITY", target.Com.Parity);
                index("STOP_BIT", target.Com.StopBits);
                text("BAUD_TEXT", target.Com.BaudText);
                text("DATA_BITS_TEXT", target.Com.ByteSizeText);
                text("PARITY_TEXT", target.Com.ParityText);
                text("STOP_BIT_TEXT", target.Com.StopBitsText);
            }
        }
        if (!whole) {
            problems.push_back(entry + ": damaged");
            continue;
        }
        // Comes after the address or port is filled in, because the problem line names the
        // controller by them.
        const TUnprotected password = protector.Unprotect(*stored);
        if (password.Failure != TUnprotectFailure::None) {
            problems.push_back(ReattachTargetName(target) + ": " +
                               std::string(UnprotectFailureText(password.Failure)));
            continue;
        }
        target.Password = password.Password;
        // The range holds the single value 1, so a 0, a missing line or anything else reads as no
        // reconnect.
        target.Reconnect = keys.Number(Key(n, ReconnectKey), 1, 1).has_value();
        targets.push_back(std::move(target));
    }
    return targets;
}

// The pauses are only there to reach the attempt limit behind them: Begin adds each entry as Once,
// so none waits for a second attempt. For the same reason the OnFailed notice ignores its last
// argument.
TStartupConnections::TStartupConnections(const TPortNumbering* numbering,
                                         std::chrono::milliseconds attemptLimit)
    : FScheduler(numbering, TReattachScheduler::DefaultPauses(), attemptLimit) {
    FScheduler.OnAttempt = [](TReattachScheduler::TKey, const TRecoveryTarget& target, int) {
        AddLogText2(ReattachTargetName(target), Lang.GetLangAddF(TextStartupReconnecting),
                    LogStatusNormal);
    };
    FScheduler.OnAccepted = [this](TReattachScheduler::TKey, const TControllerId& controller,
                                   const TRecoveryTarget& target) {
        // First, so that the target is no longer awaited and its failure is gone by the time
        // OnReconnectable is told.
        Remember(controller, target);
        if (target.Reconnect && OnReconnectable)
            OnReconnectable(controller, target);
    };
    FScheduler.OnFailed = [this](TReattachScheduler::TKey, const TRecoveryTarget& target,
                                 const std::string& why,
                                 std::optional<std::chrono::milliseconds>) { Failed(target, why); };
}

// A controller already known keeps its place and takes the new target, so the order of first
// connection holds and no id appears twice. The target's name then clears what the start left open
// for it.
void TStartupConnections::Remember(const TControllerId& controller, const TRecoveryTarget& target) {
    const auto same = [&controller](const auto& entry) { return entry.first == controller; };
    if (const auto it = std::find_if(FRemembered.begin(), FRemembered.end(), same);
        it != FRemembered.end())
        it->second = target;
    else
        FRemembered.emplace_back(controller, target);
    const std::string who = ReattachTargetName(target);
    // Matched by name and not by scheduler key, so a connection made outside this scheduler
    // settles the awaited target as well.
    std::erase_if(FAwaited, [&who](const TRecoveryTarget& awaited) {
        return ReattachTargetName(awaited) == who;
    });
    // The number of lines erased decides: without a failure to drop, the listeners are not called.
    if (std::erase_if(FFailures, [&who](const TFailure& failure) { return failure.Who == who; }) &&
        OnFailuresChanged)
        OnFailuresChanged();
}

// Leaving the awaited list is what takes the controller out of the next save; erasing the failure
// only updates what is shown.
void TStartupConnections::Forget(const std::string& who) {
    std::erase_if(FAwaited, [&who](const TRecoveryTarget& awaited) {
        return ReattachTargetName(awaited) == who;
    });
    if (std::erase_if(FFailures, [&who](const TFailure& failure) { return failure.Who == who; }) &&
        OnFailuresChanged)
        OnFailuresChanged();
}

std::vector<TRecoveryTarget> TStartupConnections::Connected() const {
    std::vector<TRecoveryTarget> targets;
    // A controller with no row, or with a disconnected one, is passed over but stays remembered,
    // so it is listed again once its row shows a connection.
    for (const auto& [controller, target] : FRemembered)
        if (const auto row = LinkManager().EntryOf(controller);
            row && row->ConType != ConTypeDisconnected)
            targets.push_back(target);
    return targets;
}

std::vector<TRecoveryTarget> TStartupConnections::Kept() const {
    std::vector<TRecoveryTarget> targets = Connected();
    targets.insert(targets.end(), FAwaited.begin(), FAwaited.end());
    return targets;
}

void TStartupConnections::Begin(std::vector<TRecoveryTarget> targets) {
    for (TRecoveryTarget& target : targets) {
        // Copied before the move below empties `target`. The copy stays when the attempt fails,
        // and that keeps the controller in the file.
        FAwaited.push_back(target);
        // A fresh key for each target: Add replaces an entry of the same key, so a shared one
        // would end the earlier attempt.
        FScheduler.Add(FNextKey++, std::move(target), TReattachScheduler::TPlan::Once);
    }
}

void TStartupConnections::BeginFromFile(const std::filesystem::path& file,
                                        const TPasswordProtector& protector) {
    const TStartupFileRead read = ReadStartupFile(file, StartupConnectionsMostBytes);
    std::vector<std::string> problems;
    // Targets that read well begin here even when other entries are damaged. A missing file is no
    // problem and logs nothing; the remaining states are reported as one problem for the whole
    // file.
    if (read.State == TStartupFileState::Read)
        Begin(ReadStartupConnections(read.Content.Lines, protector, problems));
    else if (read.State != TStartupFileState::Missing)
        problems.push_back(StartupFileStateText(read.State, StartupConnectionsMostBytes));
    // From here on it is only about what could not be read; the attempts are already queued.
    if (problems.empty())
        return;
    const std::string notConnected = Lang.GetLangAddF(TextStartupNotReconnected) + ": ";
    for (const std::string& problem : problems)
        AddLogText2("XQJ-PROGRAM", notConnected + problem, LogStatusError);
    // Kept before the exit's save leaves out what could not be read.
    const auto copy = KeepDatedCopy(file, std::chrono::system_clock::now());
    AddLogText2("XQJ-PROGRAM",
                file.string() + ": not read whole; " +
                    (copy ? "kept as " + copy->string() : std::string("no copy could be kept")),
                LogStatusError);
}

void TStartupConnections::SaveToFile(const std::filesystem::path& file, bool keep,
                                     const TPasswordProtector& protector) const {
    if (!keep) {
        // With an error code the removal does not throw, and a file that is not there is no error.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return;
    }
    std::vector<std::string> leftOut;
    const auto lines = StartupConnectionLines(Kept(), protector, leftOut);
    // Protect gives no reason when it refuses, so each of these is logged with the text for a
    // missing key.
    for (const std::string& who : leftOut)
        AddLogText2(who,
                    Lang.GetLangAddF(TextStartupNotReconnected) + ": " +
                        std::string(UnprotectFailureText(TUnprotectFailure::NoKey)),
                    LogStatusError);
    // The code converts to true only when it holds an error.
    if (const std::error_code failed = WriteTextFile(file, lines, TFileEncoding::Utf8))
        AddLogText2("XQJ-PROGRAM", file.string() + ": " + failed.message(), LogStatusError);
}

void TStartupConnections::Tick(TClock::time_point now) {
    // The notices set in the constructor are called from inside this call, and so are the owner's
    // callbacks.
    FScheduler.Tick(now);
}

// Leaves the target among the awaited, so Kept still returns it. An empty `why` drops the colon
// from the log line as well.
void TStartupConnections::Failed(const TRecoveryTarget& target, const std::string& why) {
    const std::string who = ReattachTargetName(target);
    AddLogText2(who, Lang.GetLangAddF(TextStartupNotReconnected) + (why.empty() ? "" : ": " + why),
                LogStatusError);
    FFailures.push_back({who, why});
    // Called after the line is added, so a handler that reads Failures() finds it there.
    if (OnFailuresChanged)
        OnFailuresChanged();
}
