// The core of the Python module `xqj`: the station's links, their requests
// and the program rules, for xqj/__init__.py to dress. Every wait releases
// the interpreter and asks for pending signals between short slices.

#include "PyLink.h"
#include "PyStation.h"

#include "CtlCommand.h"
#include "CtlNames.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "core/CommonDatas.h"
#include "devices/ControllerParametersFlow.h"
#include "devices/ProfileFiles.h"
#include "model/ProgramWords.h"
#include "motion/ProgramEditorEdits.h"
#include "motion/ProgramVerify.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandData.h"
#include "protocol/LanCommand.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <stdexcept>

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;

// The module's exception classes, made once at import and kept.
struct TErrors {
    // Handles do not count references. NewError and the module setup keep the reference they got
    // from Python, so the classes stay valid to the end of the process.
    py::handle Error, Refused, NoAnswer, LinkLost, NotSent, ConnectError, WaitTimeout;
};
TErrors Errors;

// Needs the interpreter held. The Python error must be set before the throw, because
// error_already_set picks up the pending one when it is constructed.
[[noreturn]] void Raise(py::handle type, const std::string& message) {
    PyErr_SetString(type.ptr(), message.c_str());
    throw py::error_already_set();
}

[[noreturn]] void RaiseRefused(std::uint8_t code, const std::string& message) {
    // An instance is made, rather than only a message set, so that scripts can read `code` and
    // `result` from the exception.
    py::object error = Errors.Refused(message);
    error.attr("code") = code;
    error.attr("result") = ResultName(code);
    PyErr_SetObject(Errors.Refused.ptr(), error.ptr());
    throw py::error_already_set();
}

// Asked between the slices of a wait, without the interpreter held: whether a
// signal handler raised (Ctrl+C).
bool SignalPending() {
    py::gil_scoped_acquire held;
    // When a handler raised, its exception stays pending on this thread. That is why the callers
    // throw error_already_set after an interrupted wait without setting anything. Python runs
    // signal handlers on the main thread only, so a wait on another thread is not ended by Ctrl+C.
    return PyErr_CheckSignals() != 0;
}

std::chrono::milliseconds Milliseconds(double seconds, const char* what) {
    // NaN and infinity are refused first; the upper bound of a day keeps the conversion below well
    // inside its integer type.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
        throw std::invalid_argument(std::string(what) + " must be more than 0 and at most 86400 s");
    // Rounded up, so a tiny positive time never becomes no time at all: 0.0001 s gives 1 ms, and
    // 1.5 s gives 1500 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
}

std::uint8_t Memory(int memory) {
    // Checked while still an int: narrowed first, 256 would pass as memory 0.
    if (memory < 0 || memory > 3)
        throw std::invalid_argument("memory must be 0, 1, 2 or 3: " + std::to_string(memory));
    return static_cast<std::uint8_t>(memory);
}

// A command given by its text code or its number, checked as xqj-ctl checks it.
TCOMMANDS_CMD_Type CommandOf(const py::handle& code) {
    std::string text;
    if (py::isinstance<py::str>(code)) {
        // Both forms end as a text code, so one check below serves them both.
        text = code.cast<std::string>();
    } else if (py::isinstance<py::int_>(code) && !py::isinstance<py::bool_>(code)) {
        // Python's bool is a kind of int, so True would otherwise count as command 1; the branch
        // above keeps it out.
        const long long number = code.cast<long long>();
        // The range is checked before the cast, so that no number outside the commands reaches the
        // catalogue as an enum value.
        if (number < 0 || number > CMD_PowerSTEP01_SET_WAIT_2)
            throw std::invalid_argument("unknown command code " + std::to_string(number));
        text = GetCommandTextCode(static_cast<TCOMMANDS_CMD_Type>(number));
    } else {
        throw py::type_error("code must be a text code (str) or a command number (int)");
    }
    const TCOMMANDS_CMD_Type command = GetCommandCode(text);
    // Only the 61 commands; the program-write rows share code 0 with END.
    if (GetCommandText(text) == UnknownCommandText || GetCommandTextCode(command) != text)
        throw std::invalid_argument("unknown command code " + text);
    return command;
}

// The data of `command` as its word carries it, with xqj-ctl's reasons.
std::uint32_t DataOf(TCOMMANDS_CMD_Type command, const py::handle& data) {
    if (!py::isinstance<py::int_>(data) || py::isinstance<py::bool_>(data))
        throw py::type_error("data must be an int");
    // The number goes through its decimal text, so an int of any size reaches the parser without
    // overflowing here, is judged by the same rules as typed data, and is quoted in full in the
    // reason.
    const std::string text = py::str(data).cast<std::string>();
    const TDataText parsed = ParseCommandData(command, text);
    if (parsed.Fault)
        throw std::invalid_argument("DATA " + text + " of " + GetCommandTextCode(command) + " " +
                                    DataFaultText(command, *parsed.Fault, Lang));
    // The value as the command's data field holds it; CommandDataValue turns it back, as
    // ProgramRows does.
    return CommandDataField(parsed.Value);
}

// The outcome of a request that is not the answer hoped for, as its exception.
void RaiseUnless(const TPyExchange& exchange, const std::string& name) {
    // Tested first: SignalPending has left the handler's exception pending, and raising another
    // one would hide it.
    if (exchange.Wait == TPyWait::Interrupted)
        throw py::error_already_set();
    if (exchange.Wait == TPyWait::TimedOut || !exchange.Outcome)
        Raise(Errors.NoAnswer, "no answer from " + name + " in time");
    const TRequestOutcome& outcome = *exchange.Outcome;
    switch (outcome.End) {
    case TRequestEnd::Answered:
        return;
    case TRequestEnd::Refused:
        // Does not return, so control cannot run on into the next case; the same holds for each
        // Raise below.
        RaiseRefused(outcome.Code.value_or(0), name + " answered " +
                                                   ResultName(outcome.Code.value_or(0)) + " (" +
                                                   std::to_string(outcome.Code.value_or(0)) + ")");
    case TRequestEnd::NoAnswer:
        Raise(Errors.NoAnswer, "no answer from " + name + " within the read delay of " +
                                   std::to_string(SocketReadDelay.load()) + " ms");
    case TRequestEnd::Unusable:
        Raise(Errors.NoAnswer, "no usable answer from " + name + ": " + outcome.Reason);
    case TRequestEnd::LinkLost:
        Raise(Errors.LinkLost, "the link to " + name + " was lost");
    case TRequestEnd::NotSent:
        Raise(Errors.NotSent, "not sent: the link to " + name + " is closed");
    case TRequestEnd::QueueFull:
        Raise(Errors.NotSent, "not sent: the queue of the link to " + name + " is full");
    }
    // Reached only by an end that none of the cases names.
    Raise(Errors.Error, "no outcome");
}

py::dict StateDict(const TLinkState& state) {
    py::dict fields;
    // The fields come as texts; numbers become int, the relay becomes True for "on" and False
    // otherwise, and the rest stays text.
    for (const auto& [key, value] : StateFields(state)) {
        if (IsNumberField(key))
            fields[key.c_str()] = std::stoll(value);
        else if (key == "relay")
            fields[key.c_str()] = value == "on";
        else
            fields[key.c_str()] = value;
    }
    fields["inputs"] = state.StateInputs;
    // The same rule WaitStopped waits for, so a state it returns after success reads as stopped
    // here.
    fields["stopped"] = MotorStands(state.Status);
    return fields;
}

// (state, age in seconds, cycle); no state and no age before the first cycle.
py::tuple StateTuple(const TPyState& state) {
    if (state.Cycle == 0)
        return py::make_tuple(py::none(), py::none(), 0);
    // Both times come from the steady clock, so setting the system's clock cannot make the age
    // jump or turn negative.
    const double age = std::chrono::duration<double>(Clock::now() - state.At).count();
    return py::make_tuple(StateDict(state.State), age, state.Cycle);
}

// Passes the words through unchanged when there is at least one and at most ProgramMaxWords, the
// bound itself included; otherwise it throws.
std::vector<std::uint32_t> CheckedWords(std::vector<std::uint32_t> words) {
    if (words.empty())
        throw std::invalid_argument("no program commands");
    if (words.size() > ProgramMaxWords)
        throw std::invalid_argument("a program memory holds at most " +
                                    std::to_string(ProgramMaxWords) + " commands");
    return words;
}

// The words of a program file or of rows (code, data), checked all or
// nothing as the editor checks its table.
std::vector<std::uint32_t> ProgramWords(const py::handle& program) {
    // The row checks and their messages read the language tables, and a script may call this
    // before it makes any link.
    EnsurePyStation();
    const py::module_ os = py::module_::import("os");
    // Must come before the test for an iterable: a str is one too, and a file name would be taken
    // for rows of single characters.
    if (py::isinstance<py::str>(program) || py::isinstance(program, os.attr("PathLike"))) {
        const std::string file = os.attr("fspath")(program).cast<std::string>();
        std::vector<std::uint32_t> words;
        if (const auto failed = ReadProgramFileWords(file, words))
            throw std::invalid_argument(failed->Reason);
        return CheckedWords(std::move(words));
    }
    if (!py::isinstance<py::iterable>(program))
        throw py::type_error("a program is a file name or a sequence of (code, data) rows");
    std::vector<TProgramCommandRow> rows;
    for (const py::handle row : program) {
        // Rows count from 0, as a Python index does, both in these messages and in the rows handed
        // to the checks.
        const int number = static_cast<int>(rows.size());
        // A str is also a sequence, so a two-letter text such as "AB" would pass for a pair if it
        // were not refused by name.
        if (py::isinstance<py::str>(row) || !py::isinstance<py::sequence>(row) || py::len(row) != 2)
            throw py::type_error("row " + std::to_string(number) + ": must be (code, data)");
        const py::sequence cells = py::reinterpret_borrow<py::sequence>(row);
        if (!py::isinstance<py::str>(cells[0]) || !py::isinstance<py::int_>(cells[1]) ||
            py::isinstance<py::bool_>(cells[1]))
            throw py::type_error("row " + std::to_string(number) + ": must be (str, int)");
        // The data travels as text because the row checks take it as the editor's table holds it.
        rows.push_back(
            {number, cells[0].cast<std::string>(), py::str(cells[1]).cast<std::string>()});
        // Ends the loop one row past the bound, so even an endless generator is read only that
        // far.
        if (rows.size() > ProgramMaxWords)
            break; // CheckedWords names the bound
    }
    TProgramWords checked = ProgramRowsToWords(rows, Lang);
    if (!checked.Messages.empty()) {
        // All the faults are told together, one to a line, so a script's author can mend the rows
        // in one go.
        std::string reason;
        for (const std::string& message : checked.Messages)
            reason += (reason.empty() ? "" : "\n") + message;
        throw std::invalid_argument(reason);
    }
    // The number of words need not match the number of rows, so the length is forced past the
    // bound; CheckedWords is then certain to refuse the program instead of taking a cut one.
    if (rows.size() > ProgramMaxWords)
        checked.Words.resize(ProgramMaxWords + 1);
    return CheckedWords(std::move(checked.Words));
}

py::list ProgramRows(const std::vector<std::uint32_t>& words) {
    EnsurePyStation();
    py::list rows;
    for (const std::uint32_t word : words) {
        // The word is split with its lowest byte first: 0x12345678 is decoded from 0x78, 0x56,
        // 0x34, 0x12.
        const TReadCommandRow read = DecodeReadCommand(
            {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
             static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
        // The raw field is turned into the command's value, so a row given back here carries the
        // number a script would write.
        rows.append(py::make_tuple(read.TextCode, CommandDataValue(read.Command, read.Data)));
    }
    return rows;
}

// What Python sees as `Link`. Each call checks its arguments with the interpreter held, lets go of
// it while TPyLink blocks, and holds it again before it builds a result or raises. Code inside a
// released block must not touch Python objects.
class TPyController {
public:
    // The checks of arguments read the station's language and catalogue.
    TPyController() { EnsurePyStation(); }

    void Connect(const std::optional<std::string>& tcp, const std::optional<std::string>& serial,
                 const std::optional<std::string>& ports, const std::string& password,
                 std::optional<int> readDelayMs, double timeout) {
        TPyTarget target;
        target.Tcp = tcp.value_or("");
        target.Serial = serial.value_or("");
        target.Ports = ports.value_or("");
        target.Password = password;
        target.ReadDelayMs = readDelayMs.value_or(-1);
        target.Timeout = Milliseconds(timeout, "timeout");
        // Kept for later: the timeout of the connection also bounds every request made through
        // Exchange.
        FTimeout = target.Timeout;
        TPyConnectResult result;
        {
            // Taken back at the end of the block, also when Connect throws, so the exception is
            // turned into Python's with the interpreter held.
            py::gil_scoped_release released;
            result = FLink.Connect(target, SignalPending);
        }
        if (result.Wait == TPyWait::Interrupted)
            throw py::error_already_set();
        // After a timeout the end is empty, which compares unequal to each value here and falls
        // through to the reasons below.
        if (result.End == TConnectEnd::Authorized)
            return;
        const std::string reason = FLink.Name() + ": " + result.Reason;
        // A wrong password is raised as Refused with the access code, like an error the controller
        // answers to a request, and not as ConnectError.
        if (result.End == TConnectEnd::AccessNotAllowed)
            RaiseRefused(ERROR_ACCESS, reason);
        if (result.Wait == TPyWait::TimedOut || result.End == TConnectEnd::NoAnswer)
            Raise(Errors.NoAnswer, reason);
        Raise(Errors.ConnectError, reason);
    }

    void Close() {
        // Closing may wait some seconds for the link's thread; other Python threads run meanwhile.
        py::gil_scoped_release released;
        FLink.Close();
    }

    py::tuple Send(const py::handle& code, const py::handle& data) {
        // The command comes first, because the range of the data depends on it. Both are plain C++
        // values before the interpreter is released for the exchange.
        const TCOMMANDS_CMD_Type command = CommandOf(code);
        const std::uint32_t field = DataOf(command, data);
        const TPyExchange exchange = Exchange([&](TControllerLink& link, TRequestCompletion done) {
            return link.SendCommand(command, field, std::move(done));
        });
        RaiseUnless(exchange, FLink.Name());
        const TRequestOutcome& outcome = *exchange.Outcome;
        // An answer without a code counts as OK here, unlike in WriteProgram, which insists on
        // one.
        const std::uint8_t result = outcome.Code.value_or(OK);
        // An answer did come, but its code may still be an error, which becomes Refused.
        if (!IsHopedForResult(result))
            RaiseRefused(result, FLink.Name() + " answered " + ResultName(result) + " (" +
                                     std::to_string(result) + ")");
        return py::make_tuple(result, ResultName(result), outcome.Value);
    }

    void WriteProgram(int memory, const std::vector<std::uint32_t>& words) {
        const std::uint8_t into = Memory(memory);
        // Checked again although ProgramWords does so too: a script may pass a list of its own
        // making.
        const std::vector<std::uint32_t> checked = CheckedWords(words);
        const TPyExchange exchange = Exchange([&](TControllerLink& link, TRequestCompletion done) {
            return link.WriteProgram(into, checked, std::move(done));
        });
        RaiseUnless(exchange, FLink.Name());
        const auto code = exchange.Outcome->Code;
        // A write counts as done only on an explicit OK; an answer that carries no code leaves the
        // result unknown and is raised.
        if (!code)
            Raise(Errors.NoAnswer, FLink.Name() + ": no result in the answer to the write");
        if (*code != OK)
            RaiseRefused(*code, FLink.Name() + " answered " + ResultName(*code) + " (" +
                                    std::to_string(*code) + ")");
    }

    std::vector<std::uint32_t> ReadWords(int memory) {
        const std::uint8_t from = Memory(memory);
        const TPyExchange exchange = Exchange([&](TControllerLink& link, TRequestCompletion done) {
            return link.ReadProgram(from, std::move(done));
        });
        RaiseUnless(exchange, FLink.Name());
        // Here a code is the sign of failure: a successful read brings words and no code, so even
        // a code with a harmless name is raised.
        if (const auto code = exchange.Outcome->Code)
            RaiseRefused(*code, FLink.Name() + " answered " + ResultName(*code) + " (" +
                                    std::to_string(*code) + ")");
        return exchange.Outcome->Words;
    }

    // The interpreter stays held, as this only copies the newest state and does not wait for the
    // link.
    py::tuple State() const { return StateTuple(FLink.State()); }

    // The next cycle after `seen`; None when none came within the timeout.
    py::object WaitCycle(std::uint64_t seen, double timeout) {
        const auto limit = Milliseconds(timeout, "timeout");
        TPyState state;
        TPyWait wait = TPyWait::Done;
        {
            py::gil_scoped_release released;
            wait = FLink.WaitCycle(seen, limit, SignalPending, state);
        }
        Check(wait);
        // Running out of time is an ordinary result here, while WaitStopped raises for it.
        if (wait == TPyWait::TimedOut)
            return py::none();
        return StateTuple(state);
    }

    py::dict WaitStopped(double timeout) {
        const auto limit = Milliseconds(timeout, "timeout");
        TLinkState state;
        TPyWait wait = TPyWait::Done;
        {
            py::gil_scoped_release released;
            wait = FLink.WaitStopped(limit, SignalPending, state);
        }
        Check(wait);
        // Raised as WaitTimeout and not NoAnswer: the link may be answering well while the motor
        // simply takes longer.
        if (wait == TPyWait::TimedOut)
            Raise(Errors.WaitTimeout, "the motor of " + FLink.Name() + " still moves after " +
                                          std::to_string(limit.count()) + " ms");
        return StateDict(state);
    }

    std::string Name() const { return FLink.Name(); }
    // Also true before the first successful connect, not only after a close.
    bool Closed() const { return !FLink.Open(); }

private:
    TPyExchange Exchange(const TPyLink::TQueue& queue) {
        // The queue function runs inside this block too, so the lambdas given here may capture C++
        // values only.
        py::gil_scoped_release released;
        return FLink.Exchange(queue, FTimeout, SignalPending);
    }

    // Passes Done and TimedOut through; what a timeout means is left to each caller.
    void Check(TPyWait wait) const {
        if (wait == TPyWait::Interrupted)
            throw py::error_already_set();
        // A link still held has ended by itself and was lost. One no longer held was closed, or
        // never connected, so nothing could be waited for.
        if (wait == TPyWait::LinkEnded)
            Raise(FLink.Open() ? Errors.LinkLost : Errors.NotSent,
                  FLink.Open() ? "the link to " + FLink.Name() + " was lost"
                               : "the link to " + FLink.Name() + " is closed");
    }

    TPyLink FLink;
    std::chrono::milliseconds FTimeout{5000};
};

py::tuple Verify(const std::vector<std::uint32_t>& program,
                 const std::vector<std::uint32_t>& words) {
    EnsurePyStation();
    const TVerifyResult result = VerifyWords(program, words);
    py::list differences;
    // A side without a command at that index has an empty text, which becomes None, so a script
    // can tell a missing row from a differing one.
    for (const TVerifyDifference& d : result.Differences)
        differences.append(
            py::make_tuple(d.Index, d.Table.empty() ? py::object(py::none()) : py::str(d.Table),
                           d.Controller.empty() ? py::object(py::none()) : py::str(d.Controller)));
    return py::make_tuple(result.Matching, differences);
}

std::int32_t MotorProfileScale(const std::string& path) {
    const auto profile = ReadTextFile(path);
    if (!profile)
        throw std::invalid_argument(path + ": cannot be read");
    const auto text = MotorProfileControls(profile->Lines).EditScale;
    // A profile without the field and one whose text is not a positive number end in the same
    // error.
    const auto scale = text ? PositiveScale(*text) : std::nullopt;
    if (!scale)
        throw std::invalid_argument(path + ": no positive scale");
    return *scale;
}

// The new reference is deliberately kept: add_object takes one of its own for the module, and the
// returned handle lives on in Errors.
py::handle NewError(py::module_& m, const char* name, py::handle base, const char* doc) {
    // Named after the public package and not `_core`, so tracebacks show names such as
    // xqj.Refused.
    const std::string qualified = std::string("xqj.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base.ptr(), nullptr);
    if (!type)
        throw py::error_already_set();
    m.add_object(name, py::handle(type));
    return type;
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The station's links for the Python module xqj (see xqj).";
    // Made first, because the classes below take it as their base; through it `except xqj.Error`
    // catches them all.
    Errors.Error =
        NewError(m, "Error", PyExc_Exception, "Every failure of a controller or its link.");
    Errors.Refused = NewError(m, "Refused", Errors.Error,
                              "The controller answered with an error code (code, result).");
    Errors.NoAnswer = NewError(m, "NoAnswer", Errors.Error, "No answer came within the allowance.");
    Errors.LinkLost = NewError(m, "LinkLost", Errors.Error, "The link was lost.");
    Errors.NotSent = NewError(m, "NotSent", Errors.Error, "The request never went out.");
    Errors.ConnectError =
        NewError(m, "ConnectError", Errors.Error, "The controller could not be reached.");
    {
        // Two bases, so a script may catch the timeout either as xqj.Error or as Python's own
        // TimeoutError.
        const py::tuple bases = py::make_tuple(Errors.Error, py::handle(PyExc_TimeoutError));
        PyObject* type = PyErr_NewExceptionWithDoc(
            "xqj.WaitTimeout", "The motor still moved when the wait ended.", bases.ptr(), nullptr);
        if (!type)
            throw py::error_already_set();
        m.add_object("WaitTimeout", py::handle(type));
        Errors.WaitTimeout = type;
    }

    // The arguments have no defaults, so the Python side must pass each one; None for tcp, serial,
    // ports or read_delay_ms arrives as an empty optional. A std::invalid_argument from these
    // methods reaches the script as ValueError, and a py::type_error as TypeError.
    py::class_<TPyController>(m, "Link")
        .def(py::init<>())
        .def("connect", &TPyController::Connect, py::arg("tcp"), py::arg("serial"),
             py::arg("ports"), py::arg("password"), py::arg("read_delay_ms"), py::arg("timeout"))
        .def("close", &TPyController::Close)
        .def("send", &TPyController::Send, py::arg("code"), py::arg("data"))
        .def("write_program", &TPyController::WriteProgram, py::arg("memory"), py::arg("words"))
        .def("read_words", &TPyController::ReadWords, py::arg("memory"))
        .def("state", &TPyController::State)
        .def("wait_cycle", &TPyController::WaitCycle, py::arg("seen"), py::arg("timeout"))
        .def("wait_stopped", &TPyController::WaitStopped, py::arg("timeout"))
        .def_property_readonly("name", &TPyController::Name)
        .def_property_readonly("closed", &TPyController::Closed);
    // These four need no link: they work on files, rows and words alone, so programs can be
    // prepared and compared without a controller.
    m.def("program_words", &ProgramWords, py::arg("program"));
    m.def("program_rows", &ProgramRows, py::arg("words"));
    m.def("verify_words", &Verify, py::arg("program"), py::arg("words"));
    m.def("motor_profile_scale", &MotorProfileScale, py::arg("path"));
}
