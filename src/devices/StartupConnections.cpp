#include "devices/StartupConnections.h"

#include "base/KeyValueText.h"
#include "base/Lang.h"
#include "base/PasswordProtector.h"
#include "base/TextFile.h"
#include "base/TextNumbers.h"
#include "devices/ConnectFields.h"
#include "devices/ProfileFiles.h"
#include "link/LinkManager.h"
#include "link/Log.h"

#include <algorithm>

namespace {

constexpr std::string_view CountKey = "CONTROLLERS";

// "C<n>_<key>": the keys of the n-th controller, from 1.
std::string Key(std::size_t n, std::string_view key) {
    return "C" + std::to_string(n) + "_" + std::string(key);
}

} // namespace

std::vector<std::string> StartupConnectionLines(const std::vector<TRecoveryTarget>& targets,
                                                const TPasswordProtector& protector,
                                                std::vector<std::string>& leftOut) {
    std::vector<std::string> lines;
    std::size_t n = 0;
    for (const TRecoveryTarget& target : targets) {
        const auto password = protector.Protect(target.Password);
        if (!password) {
            leftOut.push_back(ReattachTargetName(target));
            continue;
        }
        ++n;
        PutParameter(lines, Key(n, "connection_type"), std::to_string(target.Kind));
        if (target.Kind == ConTypeEthernet) {
            PutParameter(lines, Key(n, "IP"), FormatAddressText(target.Lan.ip));
            PutParameter(lines, Key(n, "PORT"), std::to_string(target.Lan.port));
        } else {
            PutParameter(lines, Key(n, "COM_PORT_NUM"), std::to_string(target.ComNumber));
            PutParameter(lines, Key(n, "COM_PORT"), target.Com.PortItemText);
            PutParameter(lines, Key(n, "BAUD"), std::to_string(target.Com.BaudRate));
            PutParameter(lines, Key(n, "DATA_BITS"), std::to_string(target.Com.ByteSize));
            PutParameter(lines, Key(n, "PARITY"), std::to_string(target.Com.Parity));
            PutParameter(lines, Key(n, "STOP_BIT"), std::to_string(target.Com.StopBits));
            PutParameter(lines, Key(n, "BAUD_TEXT"), target.Com.BaudText);
            PutParameter(lines, Key(n, "DATA_BITS_TEXT"), target.Com.ByteSizeText);
            PutParameter(lines, Key(n, "PARITY_TEXT"), target.Com.ParityText);
            PutParameter(lines, Key(n, "STOP_BIT_TEXT"), target.Com.StopBitsText);
        }
        PutParameter(lines, Key(n, "PASSWORD"), *password);
        PutParameter(lines, Key(n, ReconnectKey), target.Reconnect ? "1" : "0");
    }
    PutParameter(lines, CountKey, std::to_string(n));
    return lines;
}

std::vector<TRecoveryTarget> ReadStartupConnections(const std::vector<std::string>& lines,
                                                    const TPasswordProtector& protector,
                                                    std::vector<std::string>& problems) {
    std::vector<TRecoveryTarget> targets;
    const auto count = NumberKeyIn(lines, CountKey, 0, 1000);
    if (!count) {
        problems.push_back("no controller count");
        return targets;
    }
    for (std::size_t n = 1; n <= static_cast<std::size_t>(*count); ++n) {
        TRecoveryTarget target;
        const auto kind = NumberKeyIn(lines, Key(n, "connection_type"), 0, 255);
        const auto stored = TextKey(lines, Key(n, "PASSWORD"));
        const std::string entry = "controller " + std::to_string(n);
        if (!kind || !stored || (*kind != ConTypeEthernet && *kind != ConTypeUSB)) {
            problems.push_back(entry + ": damaged");
            continue;
        }
        target.Kind = static_cast<std::uint8_t>(*kind);
        bool whole = true;
        if (target.Kind == ConTypeEthernet) {
            const auto ip = TextKey(lines, Key(n, "IP"));
            const auto port = NumberKeyIn(lines, Key(n, "PORT"), 1, 65535);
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
            const auto com = NumberKeyIn(lines, Key(n, "COM_PORT_NUM"), 1, 255);
            const auto item = TextKey(lines, Key(n, "COM_PORT"));
            const auto index = [&lines, n](std::string_view key, int& field) {
                if (const auto v = NumberKeyIn(lines, Key(n, key), 0, 63))
                    field = static_cast<int>(*v);
            };
            const auto text = [&lines, n](std::string_view key, std::string& field) {
                if (auto v = TextKey(lines, Key(n, key)))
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
        const TUnprotected password = protector.Unprotect(*stored);
        if (password.Failure != TUnprotectFailure::None) {
            problems.push_back(ReattachTargetName(target) + ": " +
                               std::string(UnprotectFailureText(password.Failure)));
            continue;
        }
        target.Password = password.Password;
        target.Reconnect = NumberKeyIn(lines, Key(n, ReconnectKey), 1, 1).has_value();
        targets.push_back(std::move(target));
    }
    return targets;
}

TStartupConnections::TStartupConnections(const TPortNumbering* numbering,
                                         std::chrono::milliseconds attemptLimit)
    : FScheduler(numbering, TReattachScheduler::DefaultPauses(), attemptLimit) {
    FScheduler.OnAttempt = [](TReattachScheduler::TKey, const TRecoveryTarget& target, int) {
        AddLogText2(ReattachTargetName(target), Lang.GetLangAddF(TextStartupReconnecting),
                    LogStatusNormal);
    };
    FScheduler.OnAccepted = [this](TReattachScheduler::TKey, const TControllerId& controller,
                                   const TRecoveryTarget& target) {
        Remember(controller, target);
        if (target.Reconnect && OnReconnectable)
            OnReconnectable(controller, target);
    };
    FScheduler.OnFailed = [this](TReattachScheduler::TKey, const TRecoveryTarget& target,
                                 const std::string& why,
                                 std::optional<std::chrono::milliseconds>) { Failed(target, why); };
}

void TStartupConnections::Remember(const TControllerId& controller, const TRecoveryTarget& target) {
    const auto same = [&controller](const auto& entry) { return entry.first == controller; };
    if (const auto it = std::find_if(FRemembered.begin(), FRemembered.end(), same);
        it != FRemembered.end())
        it->second = target;
    else
        FRemembered.emplace_back(controller, target);
    const std::string who = ReattachTargetName(target);
    if (std::erase_if(FFailures, [&who](const TFailure& failure) { return failure.Who == who; }) &&
        OnFailuresChanged)
        OnFailuresChanged();
}

std::vector<TRecoveryTarget> TStartupConnections::Connected() const {
    std::vector<TRecoveryTarget> targets;
    for (const auto& [controller, target] : FRemembered)
        if (const auto row = LinkManager().EntryOf(controller);
            row && row->ConType != ConTypeDisconnected)
            targets.push_back(target);
    return targets;
}

void TStartupConnections::Begin(std::vector<TRecoveryTarget> targets) {
    for (TRecoveryTarget& target : targets)
        FScheduler.Add(FNextKey++, std::move(target), TReattachScheduler::TPlan::Once);
}

void TStartupConnections::BeginFromFile(const std::filesystem::path& file,
                                        const TPasswordProtector& protector) {
    const auto text = ReadTextFile(file);
    if (!text)
        return;
    std::vector<std::string> problems;
    Begin(ReadStartupConnections(text->Lines, protector, problems));
    for (const std::string& problem : problems)
        AddLogText2("XQJ-PROGRAM", Lang.GetLangAddF(TextStartupNotReconnected) + ": " + problem,
                    LogStatusError);
}

void TStartupConnections::SaveToFile(const std::filesystem::path& file, bool keep,
                                     const TPasswordProtector& protector) const {
    if (!keep) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return;
    }
    std::vector<std::string> leftOut;
    const auto lines = StartupConnectionLines(Connected(), protector, leftOut);
    for (const std::string& who : leftOut)
        AddLogText2(who,
                    Lang.GetLangAddF(TextStartupNotReconnected) + ": " +
                        std::string(UnprotectFailureText(TUnprotectFailure::NoKey)),
                    LogStatusError);
    if (const std::error_code failed = WriteTextFile(file, lines, TFileEncoding::Utf8))
        AddLogText2("XQJ-PROGRAM", file.string() + ": " + failed.message(), LogStatusError);
}

void TStartupConnections::Tick(TClock::time_point now) {
    FScheduler.Tick(now);
}

void TStartupConnections::Failed(const TRecoveryTarget& target, const std::string& why) {
    const std::string who = ReattachTargetName(target);
    AddLogText2(who, Lang.GetLangAddF(TextStartupNotReconnected) + (why.empty() ? "" : ": " + why),
                LogStatusError);
    FFailures.push_back({who, why});
    if (OnFailuresChanged)
        OnFailuresChanged();
}
