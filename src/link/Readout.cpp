/*
 * Words how current a controller's values are, for the operator and as a fixed name. ReadoutText
 * chooses a language text by the reason and, once a poll has been answered, appends the age that
 * AgeText rounds down to whole units.
 */
#include "link/Readout.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

#include <algorithm>

std::string AgeText(std::chrono::milliseconds age) {
    // Each unit is used from two upwards: 119 s stays "119 s", 120 s becomes "2 min", 7199 s is
    // "119 min" and 7200 s is "2 h". A negative age, as after a clock step, shows as "0 s".
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
    // Whole units only: the operator wants the order of the age, not a clock.
    if (seconds < 120)
        return std::to_string(std::max(seconds, 0LL)) + " s";
    if (seconds < 120 * 60)
        return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds / 3600) + " h";
}

std::string ReadoutText(const TReadout& readout) {
    int why = -1;
    switch (readout.Why) {
    case TReadoutWhy::Live:
        return {};
    case TReadoutWhy::Lost:
        why = TextReadoutLost;
        break;
    case TReadoutWhy::Stopped:
        why = TextReadoutStopped;
        break;
    case TReadoutWhy::Paused:
        why = TextReadoutPaused;
        break;
    }
    std::string text = Lang.GetLangAddF(why);
    if (!readout.Known)
        return text;
    std::string age = Lang.GetLangAddF(TextReadoutAge);
    // The translation decides where the age stands; a text without the placeholder is shown as it
    // is.
    const std::size_t at = age.find("%1");
    if (at != std::string::npos)
        age.replace(at, 2, AgeText(readout.Age));
    return text + " \xC2\xB7 " + age;
}

const char* ReadoutWhyName(TReadoutWhy why) {
    switch (why) {
    case TReadoutWhy::Live:
        return "live";
    case TReadoutWhy::Lost:
        return "lost";
    case TReadoutWhy::Stopped:
        return "stopped";
    case TReadoutWhy::Paused:
        // Leaves the switch for the return below, so the function returns a name on every path.
        break;
    }
    return "paused";
}
