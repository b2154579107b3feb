/*
 * Writes results, notes and failures for xqj-ctl, as text or as JSON lines. With a report
 * attached, Text and Fail store their line in it instead of printing. A lock guards the writes,
 * and Note passes its line up to the parent, so notes go out through the topmost output.
 */
#include "CtlOutput.h"

#include "base/TextEncoding.h"

#include <cstdio>

std::string TerminalText(std::string_view text) {
    const auto hex = [](unsigned value, const char* form) {
        char code[8];
        std::snprintf(code, sizeof code, form, value);
        return std::string(code);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            // Newline is the only control character kept; a tab becomes "\x09".
            if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
                out += hex(byte, "\\x%02X");
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A stray continuation byte also gets length 2 and is left to the validity check.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        const std::string_view sequence = text.substr(i, length);
        if (sequence.size() < length || !IsValidUtf8(sequence)) {
            out += hex(byte, "\\x%02X"); // no UTF-8: an 8-bit terminal may take it for a control
            // Only one byte is skipped, so the next may still start a valid sequence.
            ++i;
        } else if (byte == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0) {
            // After 0xC2 the second byte equals the code point.
            out += hex(static_cast<unsigned char>(sequence[1]), "\\u%04X"); // U+0080-U+009F
            i += length;
        } else {
            out += sequence;
            i += length;
        }
    }
    return out;
}

void TCtlOutput::Text(const std::string& line) {
    if (FJson)
        return;
    std::lock_guard guard(FLock);
    if (FReport) {
        // A later line replaces an earlier one.
        FReport->Done = line;
        return;
    }
    FOut << TerminalText(line) << '\n' << std::flush;
}

void TCtlOutput::Result(const TCtlJson& object) {
    if (!FJson)
        return;
    std::lock_guard guard(FLock);
    FOut << object.Text() << '\n' << std::flush;
}

void TCtlOutput::Note(const std::string& line) {
    if (FParent) {
        FParent->Note(line);
        return;
    }
    std::lock_guard guard(FLock);
    FErr << TerminalText(line) << '\n' << std::flush;
}

// Returns exitCode unchanged, so a caller can report and return in one statement.
int TCtlOutput::Fail(int exitCode, const std::string& command, const std::string& reason) {
    std::lock_guard guard(FLock);
    if (FReport) {
        // The first failure is the target's: whatever follows is its consequence.
        if (FReport->Reason.empty())
            FReport->Reason = reason;
        return exitCode;
    }
    FErr << "xqj-ctl: " << TerminalText(reason) << '\n' << std::flush;
    if (FJson)
        FOut << TCtlJson()
                    .Str("command", command)
                    .Bool("ok", false)
                    .Int("exit", exitCode)
                    .Str("error", reason)
                    .Text()
             << '\n'
             << std::flush;
    return exitCode;
}

// A report gets the bare reason, without the place.
int TCtlOutput::FailAt(int exitCode, const std::string& command, const std::string& where,
                       const std::string& reason) {
    return Fail(exitCode, command, FReport ? reason : where + ": " + reason);
}
