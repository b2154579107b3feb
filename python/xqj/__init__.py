"""The station's links to stepper-motor controllers, inside a Python script.

    import xqj
    with xqj.connect(tcp="127.0.0.1:5000", password="9E4B1D7A0C3F6285") as c:
        c.move_by(2400)
        c.wait_until_stopped()
        print(c.read_position())

One connection per controller; several may be open at once, each usable
from several threads. Every wait releases the interpreter and ends on
Ctrl+C. Failures raise exceptions under xqj.Error; arguments the station
would not send raise ValueError or TypeError with xqj-ctl's reasons.
"""

import atexit
import concurrent.futures
import os
import threading
import weakref
from typing import NamedTuple

from ._core import (
    ConnectError,
    Error,
    LinkLost,
    NoAnswer,
    NotSent,
    Refused,
    WaitTimeout,
)
from . import _core

__all__ = [
    "Answer",
    "ConnectError",
    "Controller",
    "Error",
    "LinkLost",
    "NoAnswer",
    "NotSent",
    "Refused",
    "State",
    "Verification",
    "VerifyFailed",
    "WaitTimeout",
    "check_program",
    "connect",
]


class VerifyFailed(Error):
    """The memory read back does not hold the program written (verification)."""

    def __init__(self, message, verification):
        super().__init__(message)
        self.verification = verification


class Answer(NamedTuple):
    """A controller's answer: its result code, that code's name and the value."""

    code: int
    result: str
    value: int


class Verification(NamedTuple):
    """A program memory compared with a program: the commands that match and
    each difference as (index, program's "CODE data", controller's "CODE data"),
    None where one side has no command."""

    matching: int
    differences: list

    @property
    def matches(self):
        return not self.differences


class State:
    """One poll cycle's state of a controller, decoded; `age` is how many
    seconds ago the cycle ended when the state was taken."""

    __slots__ = ("fields", "age", "cycle")

    def __init__(self, fields, age, cycle):
        self.fields = fields
        self.age = age
        self.cycle = cycle

    def __getattr__(self, name):
        try:
            return self.fields[name]
        except KeyError:
            raise AttributeError(name) from None

    @property
    def position(self):
        return self.fields["abs_position"]

    def __repr__(self):
        return f"State(cycle={self.cycle}, age={self.age:.3f}, {self.fields})"


_open = weakref.WeakSet()


def check_program(rows_or_file):
    """The words of a program, checked as the editor checks its rows: all or
    nothing. `rows_or_file` is a program file's name or a sequence of
    (code, data) rows. Raises ValueError naming every failing row."""
    return _core.program_words(rows_or_file)


def connect(tcp=None, serial=None, *, password=None, read_delay_ms=None, timeout=5.0,
            ports=None, scale=None, motor_profile=None):
    """Connects and authorises one controller; its Controller, polling.

    tcp: "HOST:PORT"; serial: "COM<n>", numbered through the folder of port
    links (`ports`, by default the station's). password: 16 hexadecimal
    digits, else the environment variable XQJ_PASSWORD. read_delay_ms: the
    station's read delay, shared by every link of the process. timeout: the
    longest wait, in seconds, for the connection and for each answer. scale:
    steps per unit for the methods and values in units, else the SCALE of the
    motor profile file `motor_profile`, else 1.
    """
    if password is None:
        password = os.environ.get("XQJ_PASSWORD")
    if password is None:
        raise ValueError("give the password (password= or XQJ_PASSWORD)")
    if scale is None:
        scale = _core.motor_profile_scale(os.fspath(motor_profile)) if motor_profile else 1
    if not isinstance(scale, int) or isinstance(scale, bool):
        raise TypeError("scale must be an int")
    if scale < 1:
        raise ValueError("scale must be a positive integer")
    link = _core.Link()
    link.connect(tcp, serial, None if ports is None else os.fspath(ports), password,
                 read_delay_ms, float(timeout))
    controller = Controller(link, scale)
    _open.add(controller)
    return controller


def _steps(value, units, scale):
    if units:
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            raise TypeError("a value in units must be a number")
        return round(value * scale)
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("steps must be an int")
    return value


class Controller:
    """One controller's link, made by xqj.connect; a context manager that
    closes the link at its end."""

    def __init__(self, link, scale):
        self._link = link
        self.scale = scale
        self._lock = threading.Lock()
        self._executor = None
        self._callbacks = []
        self._watcher = None
        self._stop = threading.Event()

    # --- the link ---

    @property
    def name(self):
        """"HOST:PORT" or "COM<n>"."""
        return self._link.name

    @property
    def closed(self):
        return self._link.closed

    def close(self):
        """Ends the link; requests still waiting end with NotSent."""
        with self._lock:
            executor, self._executor = self._executor, None
            watcher, self._watcher = self._watcher, None
            self._stop.set()
        self._link.close()
        if executor is not None:
            executor.shutdown(wait=True)
        if watcher is not None and watcher is not threading.current_thread():
            watcher.join(timeout=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # --- requests ---

    def send(self, code, data=0):
        """Sends one command (its text code, such as "MOVE_F", or number) and
        returns the Answer; a refusal raises Refused, no answer NoAnswer, a
        lost link LinkLost, a closed one NotSent."""
        return Answer(*self._link.send(code, data))

    def send_async(self, code, data=0):
        """send, without waiting: a concurrent.futures.Future of the Answer.
        The controller's requests go out in the order given."""
        with self._lock:
            if self._executor is None:
                self._executor = concurrent.futures.ThreadPoolExecutor(
                    max_workers=1, thread_name_prefix=f"xqj {self.name}")
            return self._executor.submit(self.send, code, data)

    # --- motion ---

    def move_by(self, steps, *, units=False):
        """Moves by `steps` (negative: backwards), or by that many units."""
        steps = _steps(steps, units, self.scale)
        return self.send("MOVE_F" if steps >= 0 else "MOVE_R", abs(steps))

    def move_to(self, position, *, units=False):
        """Goes to the absolute `position` in steps, or in units."""
        return self.send("GO_TO", _steps(position, units, self.scale))

    def run(self, speed, forward=True):
        """Runs at `speed` until stopped."""
        return self.send("RUN_F" if forward else "RUN_R", speed)

    def soft_stop(self):
        return self.send("SOFT_STOP")

    def hard_stop(self):
        return self.send("HARD_STOP")

    def wait_until_stopped(self, timeout=60.0):
        """Waits until a reply that came after the call says the motor stands;
        that state, decoded. WaitTimeout when it still moves after `timeout`
        seconds, LinkLost when the link is lost meanwhile."""
        return State(self._link.wait_stopped(float(timeout)), 0.0, None)

    def read_position(self, *, units=False):
        """Asks the controller for its absolute position now."""
        position = self.send("GET_ABS_POS").value
        return position / self.scale if units else position

    # --- the polls ---

    @property
    def state(self):
        """The newest poll cycle's State, or None before the first."""
        fields, age, cycle = self._link.state()
        return None if fields is None else State(fields, age, cycle)

    def _field(self, name):
        state = self.state
        if state is None:
            raise NoAnswer(f"{self.name}: no poll cycle yet")
        return state.fields[name]

    @property
    def status(self):
        """The driver status of the newest poll cycle, decoded (a dict)."""
        state = self.state
        if state is None:
            raise NoAnswer(f"{self.name}: no poll cycle yet")
        keys = ("status_word", "hiz", "busy", "sw_f", "sw_evn", "dir", "motion", "cmd_error",
                "stopped")
        return {key: state.fields[key] for key in keys}

    @property
    def position(self):
        return self._field("abs_position")

    @property
    def position_units(self):
        return self._field("abs_position") / self.scale

    @property
    def speed(self):
        return self._field("speed")

    @property
    def inputs(self):
        return self._field("inputs")

    @property
    def relay(self):
        return self._field("relay")

    @property
    def age(self):
        """Seconds since the newest poll cycle ended, None before the first."""
        return self._link.state()[1]

    def states(self, timeout=None):
        """An iterator over the poll cycles to come, each a State; it ends
        when no cycle comes within `timeout` seconds (None: never)."""
        seen = self._link.state()[2]
        while True:
            got = self._link.wait_cycle(seen, 3600.0 if timeout is None else float(timeout))
            if got is None:
                if timeout is None:
                    continue
                return
            fields, age, seen = got
            yield State(fields, age, seen)

    def on_state(self, callback):
        """Calls `callback(state)` for each poll cycle from now on, on a thread
        of the controller's; a cycle that comes while a call runs is told
        with the next one. Returns the callback, so it serves as a decorator."""
        if not callable(callback):
            raise TypeError("callback must be callable")
        with self._lock:
            self._callbacks.append(callback)
            if self._watcher is None and not self._stop.is_set():
                self._watcher = threading.Thread(target=self._watch, daemon=True,
                                                 name=f"xqj state {self.name}")
                self._watcher.start()
        return callback

    def _watch(self):
        seen = self._link.state()[2]
        while not self._stop.is_set():
            try:
                got = self._link.wait_cycle(seen, 0.25)
            except Error:
                return
            if got is None:
                continue
            fields, age, seen = got
            with self._lock:
                callbacks = list(self._callbacks)
            state = State(fields, age, seen)
            for callback in callbacks:
                callback(state)

    # --- programs ---

    def write_program(self, memory, rows_or_file, verify=True):
        """Writes a program (a file's name or (code, data) rows, checked all
        or nothing) into memory 0-3; with `verify`, reads it back and raises
        VerifyFailed when the memory holds another program."""
        words = _core.program_words(rows_or_file)
        self._link.write_program(memory, words)
        if verify:
            result = Verification(*_core.verify_words(words, self._link.read_words(memory)))
            if not result.matches:
                raise VerifyFailed(f"{self.name}: memory {memory} holds another program "
                                   f"({len(result.differences)} commands differ)", result)

    def read_program(self, memory):
        """The program in memory 0-3, as (code, data) rows."""
        return _core.program_rows(self._link.read_words(memory))

    def verify_program(self, memory, rows_or_file):
        """Compares memory 0-3 with a program; a Verification."""
        words = _core.program_words(rows_or_file)
        return Verification(*_core.verify_words(words, self._link.read_words(memory)))

    def start_program(self, memory):
        if not isinstance(memory, int) or isinstance(memory, bool):
            raise TypeError("memory must be an int")
        if memory not in range(4):
            raise ValueError(f"memory must be 0, 1, 2 or 3: {memory}")
        return self.send(f"START_PROGRAM_MEM{memory}")

    def stop_program(self):
        return self.send("STOP_PROGRAM_MEM")

    def __repr__(self):
        return f"<xqj.Controller {self.name}{' closed' if self.closed else ''}>"


@atexit.register
def _close_all():
    # Before the interpreter ends: the state threads call into it.
    for controller in list(_open):
        controller.close()
