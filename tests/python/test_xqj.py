"""The module xqj against xqj-sim over TCP and a pseudo-terminal."""

import os
import select
import signal
import subprocess
import sys
import threading
import time

import pytest

import xqj
from conftest import PASSWORD, READ_DELAY_MS

ROWS = [("SET_MIN_SPEED", 100), ("MOVE_F", 2400), ("GO_TO", -300), ("END", 0)]


def connect(sim, **kwargs):
    return xqj.connect(tcp=sim.tcp[0], password=PASSWORD, read_delay_ms=READ_DELAY_MS, **kwargs)


def connect_serial(sim):
    return xqj.connect(serial="COM1", ports=sim.ports, password=PASSWORD,
                       read_delay_ms=READ_DELAY_MS)


@pytest.mark.parametrize("link", [connect, connect_serial], ids=["tcp", "pty"])
def test_round_trip_and_a_move_waited_for(sim, link):
    with link(sim) as c:
        assert c.send("GET_ABS_POS") == xqj.Answer(16, "COMMAND_GET_ABS_POS", 0)
        assert c.send(11).result == "COMMAND_GET_ABS_POS"  # the same command by number
        assert c.move_by(400).result == "OK"
        state = c.wait_until_stopped(timeout=20)
        assert state.stopped and state.motion == "stopped"
        assert c.read_position() == 400
        c.move_to(-250)
        c.wait_until_stopped(timeout=20)
        assert c.read_position() == -250
    assert c.closed


def test_send_async_gives_futures_answered_in_order(sim):
    with connect(sim) as c:
        futures = [c.send_async("MOVE_F", 10), c.send_async("GET_ABS_POS")]
        assert futures[0].result(timeout=10).result == "OK"
        assert futures[1].result(timeout=10).code == 16


def test_units_follow_the_scale(sim, tmp_path):
    profile = tmp_path / "motor.mtr"
    profile.write_text("Program Settings:\r\n<SCALE>=200\r\n")
    with connect(sim, motor_profile=profile) as c:
        assert c.scale == 200
        c.move_by(1.5, units=True)
        c.wait_until_stopped(timeout=20)
        assert c.read_position() == 300
        assert c.read_position(units=True) == 1.5


def test_a_refusal_carries_the_controllers_code(sim):
    with connect(sim) as c:
        with pytest.raises(xqj.Refused) as refused:
            c.send("GOTO_PROGRAM", 0)  # a jump means nothing outside a program
        assert (refused.value.code, refused.value.result) == (10, "ERROR_PROGRAMS")
        assert isinstance(refused.value, xqj.Error)


def test_a_wrong_password_is_refused(sim):
    with pytest.raises(xqj.Refused) as refused:
        xqj.connect(tcp=sim.tcp[0], password="0123456789ABCDEF", read_delay_ms=READ_DELAY_MS)
    assert refused.value.result == "ERROR_ACCESS"


def test_a_silent_controller_gives_no_answer(make_sim):
    late = make_sim("--delay", "1000")
    with pytest.raises(xqj.NoAnswer, match="authorisation"):
        connect(late)


def test_nothing_listening_is_a_connection_error(sim):
    port = int(sim.tcp[0].rsplit(":", 1)[1])
    sim.stop()
    with pytest.raises(xqj.ConnectError):
        xqj.connect(tcp=f"127.0.0.1:{port}", password=PASSWORD, timeout=5)


def test_a_request_after_close_is_not_sent(sim):
    c = connect(sim)
    c.close()
    with pytest.raises(xqj.NotSent):
        c.send("GET_ABS_POS")


def test_a_motor_that_runs_on_outlasts_the_wait(sim):
    with connect(sim) as c:
        c.run(1000)
        start = time.monotonic()
        with pytest.raises(xqj.WaitTimeout):
            c.wait_until_stopped(timeout=0.5)
        assert time.monotonic() - start < 5
        c.hard_stop()
        assert c.wait_until_stopped(timeout=20).stopped


def test_a_controller_lost_mid_wait_ends_the_wait(sim):
    with connect(sim) as c:
        c.run(1000)
        killer = threading.Timer(0.5, sim.process.kill)
        killer.start()
        start = time.monotonic()
        with pytest.raises(xqj.LinkLost):
            c.wait_until_stopped(timeout=30)
        assert time.monotonic() - start < 10
        killer.join()
        with pytest.raises((xqj.NotSent, xqj.LinkLost)):
            c.send("GET_ABS_POS")


def test_a_program_is_written_verified_and_read_back(sim, tmp_path):
    with connect(sim) as c:
        c.write_program(2, ROWS)  # verified by reading it back
        assert c.read_program(2) == ROWS
        assert c.verify_program(2, ROWS).matches
        program = tmp_path / "move.txt"
        program.write_text("SET_MIN_SPEED -> 100\nMOVE_F -> 2400\nGO_TO -> -300\nEND -> 0\n")
        assert c.verify_program(2, program) == xqj.Verification(4, [])
        other = c.verify_program(2, [("SET_MIN_SPEED", 100), ("MOVE_F", 10)])
        assert not other.matches
        assert other.differences[0] == (1, "MOVE_F 10", "MOVE_F 2400")
        c.write_program(3, program, verify=False)
        assert c.read_program(3) == ROWS
        assert c.start_program(3).result == "OK"
        c.stop_program()


def test_the_row_check_is_all_or_nothing(sim):
    with connect(sim) as c:
        c.write_program(1, [("END", 0)])
        with pytest.raises(ValueError) as bad:
            c.write_program(1, [("MOVE_F", 1), ("NO_SUCH", 5), ("MOVE_F", -1)])
        reasons = str(bad.value).splitlines()
        assert len(reasons) == 2 and "1" in reasons[0] and "2" in reasons[1]
        assert c.read_program(1) == [("END", 0)]  # nothing was written


def test_state_callbacks_and_iterator_hear_each_cycle(sim):
    with connect(sim) as c:
        heard = []
        enough = threading.Event()

        @c.on_state
        def collect(state):
            heard.append(state)
            if len(heard) >= 2:
                enough.set()

        assert enough.wait(timeout=15)
        assert heard[1].cycle > heard[0].cycle and heard[1].age < 5
        states = c.states(timeout=10)
        first, second = next(states), next(states)
        assert second.cycle == first.cycle + 1
        assert c.position == c.state.position and c.age is not None
        assert c.status["motion"] == "stopped" and c.relay is False and c.inputs == 0


def test_several_controllers_from_threads(make_sim):
    two = make_sim(controllers=2)
    errors = []

    def drive(address):
        try:
            with xqj.connect(tcp=address, password=PASSWORD, read_delay_ms=READ_DELAY_MS) as c:
                for position in range(10, 110, 10):
                    c.move_to(position)
                    c.wait_until_stopped(timeout=20)
                    assert c.read_position() == position
        except Exception as error:  # noqa: BLE001 - handed to the main thread
            errors.append(error)

    threads = [threading.Thread(target=drive, args=(address,)) for address in two.tcp]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    assert not errors and not any(thread.is_alive() for thread in threads)


BAD_SENDS = [
    (("NO_SUCH",), ValueError, "unknown command code NO_SUCH"),
    ((99,), ValueError, "unknown command code 99"),
    ((2.5,), TypeError, "code must be"),
    (("MOVE_F", "12"), TypeError, "data must be an int"),
    (("MOVE_F", -5), ValueError, "DATA -5 of MOVE_F"),
    (("MOVE_F", 10**30), ValueError, "DATA 1000000000000000000000000000000 of MOVE_F"),
]


@pytest.mark.parametrize("args, error, reason", BAD_SENDS)
def test_bad_arguments_raise_before_anything_is_sent(sim, args, error, reason):
    with connect(sim) as c:
        with pytest.raises(error, match=reason):
            c.send(*args)
        assert c.send("GET_ABS_POS").code == 16  # the link is unharmed


def test_a_bad_datum_has_xqj_ctls_reason(sim, ctl):
    with connect(sim) as c:
        with pytest.raises(ValueError) as bad:
            c.send("MOVE_F", -5)
    told = subprocess.run([ctl, "--tcp", sim.tcp[0], "--password", PASSWORD, "send", "MOVE_F",
                           "-5"], capture_output=True, text=True, timeout=30)
    assert told.returncode == 2 and str(bad.value) in told.stderr


BAD_CONNECTS = [
    (dict(tcp="127.0.0.1"), ValueError, "--tcp"),
    (dict(tcp="127.0.0.1:5000", serial="COM1"), ValueError, "not both"),
    (dict(), ValueError, "--tcp HOST:PORT or --serial"),
    (dict(serial="USB1"), ValueError, "--serial"),
    (dict(tcp="127.0.0.1:5000", password="XYZ"), ValueError, "--password"),
    (dict(tcp="127.0.0.1:5000", timeout=-1), ValueError, "timeout"),
    (dict(tcp="127.0.0.1:5000", read_delay_ms=0), ValueError, "--read-delay"),
    (dict(tcp="127.0.0.1:5000", scale=0), ValueError, "scale"),
    (dict(tcp="127.0.0.1:5000", scale="2"), TypeError, "scale"),
]


@pytest.mark.parametrize("kwargs, error, reason", BAD_CONNECTS)
def test_bad_connections_raise_before_connecting(kwargs, error, reason):
    kwargs.setdefault("password", PASSWORD)
    with pytest.raises(error, match=reason):
        xqj.connect(**kwargs)


def test_bad_programs_raise(sim, tmp_path):
    with connect(sim) as c:
        for program, error in [(5, TypeError), ([("END",)], TypeError), ([], ValueError),
                               ([("MOVE_F", 1)] * 256, ValueError),
                               (tmp_path / "absent.txt", ValueError)]:
            with pytest.raises(error):
                c.write_program(0, program)
        with pytest.raises(ValueError, match="memory"):
            c.read_program(4)
        with pytest.raises(ValueError, match="memory"):
            c.start_program(-1)


def test_ctrl_c_interrupts_a_wait(sim):
    # The state thread says when the main thread waits: the next cycle comes
    # long after the wait began.
    script = (
        "import threading, xqj\n"
        f"c = xqj.connect(tcp='{sim.tcp[0]}', password='{PASSWORD}')\n"
        "c.run(1000)\n"
        "told = threading.Event()\n"
        "@c.on_state\n"
        "def tell(state):\n"
        "    if not told.is_set():\n"
        "        told.set()\n"
        "        print('waiting', flush=True)\n"
        "try:\n"
        "    c.wait_until_stopped(timeout=60)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
        "    c.hard_stop()\n"
        "    c.close()\n"
    )
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True,
                             env=os.environ)
    try:
        assert select.select([child.stdout], [], [], 15)[0]
        assert child.stdout.readline().strip() == "waiting"
        child.send_signal(signal.SIGINT)
        assert child.wait(timeout=15) == 0
        assert child.stdout.read().strip() == "interrupted"
    finally:
        if child.poll() is None:
            child.kill()
            child.wait(timeout=5)
        child.stdout.close()
