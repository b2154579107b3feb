"""Fixtures of the module's tests: virtual controllers of their own, started
as child processes on loopback and on pseudo-terminals. ctest passes
XQJ_SIM (the simulator) and XQJ_CTL (the command-line client) and puts the
built module on PYTHONPATH."""

import os
import pathlib
import select
import signal
import subprocess
import time

import pytest

PASSWORD = "9E4B1D7A0C3F6285"
# Short enough that the polls come often, long enough for a loaded machine.
READ_DELAY_MS = 100
START_LIMIT = 10.0


class Sim:
    """One xqj-sim child: its TCP addresses and, with a pseudo-terminal, the
    folder of its COM<n> links."""

    def __init__(self, process, tcp, ports):
        self.process = process
        self.tcp = tcp
        self.ports = ports

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)
        self.process.stdout.close()


def start_sim(tmp_path, *options, pty=False, controllers=1):
    args = [os.environ["XQJ_SIM"], "--tcp", "127.0.0.1:0", "--password", PASSWORD,
            "--max-seconds", "300", "--controllers", str(controllers), *options]
    ports = None
    if pty:
        ports = tmp_path / "ports"
        args += ["--pty-link", str(ports / "COM1")]
    process = subprocess.Popen(args, stdout=subprocess.PIPE)
    wanted = controllers * (2 if pty else 1)
    # Read unbuffered: a buffered reader may hold lines select cannot see.
    text = b""
    deadline = time.monotonic() + START_LIMIT
    while text.count(b"\n") < wanted:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
            process.kill()
            pytest.fail(f"xqj-sim did not start within {START_LIMIT} s")
        chunk = os.read(process.stdout.fileno(), 4096)
        if not chunk:
            pytest.fail(f"xqj-sim ended: {process.wait(timeout=5)}")
        text += chunk
    lines = [line.split() for line in text.decode().splitlines()]
    tcp = [address for kind, address in lines if kind == "tcp"]
    return Sim(process, tcp, ports)


@pytest.fixture
def sim(tmp_path):
    started = start_sim(tmp_path, pty=True)
    yield started
    started.stop()


@pytest.fixture
def make_sim(tmp_path):
    """Starts simulators with options of the test's own."""
    started = []

    def make(*options, **kwargs):
        sim = start_sim(tmp_path, *options, **kwargs)
        started.append(sim)
        return sim

    yield make
    for sim in started:
        sim.stop()


@pytest.fixture
def ctl():
    return pathlib.Path(os.environ["XQJ_CTL"])
