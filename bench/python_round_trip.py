#!/usr/bin/python3
"""Round trips from Python beside the C++ ones, in one run, against xqj-sim
at the shipped timing: in each of five rounds the C++ benchmark
xqj_bench_round_trip, then a fifth of COMMANDS sends of the module over TCP
and over a pseudo-terminal, so that both meet the same load; the Python
figures over every send, the C++ ones the median of the rounds', and their
ratio. Then how late wait_until_stopped
returns after the motor of a move_by stands, the moment it stands seen by a
second process that asks the controller for its position over the
pseudo-terminal as fast as that link answers.

Usage: bench/python_round_trip.py [BUILD=build/release] [COMMANDS=1000] [MOVES=30]
"""

import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
COMMANDS = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
MOVES = int(sys.argv[3]) if len(sys.argv) > 3 else 30
ROUNDS = 5
PASSWORD = "9E4B1D7A0C3F6285"
sys.path.insert(0, os.path.join(BUILD, "python"))
import xqj  # noqa: E402

# Asks for the position in a loop and prints "<monotonic s> <position>"
# until its standard input closes.
OBSERVER = """
import select, sys, time, xqj
with xqj.connect(serial="COM5", ports=sys.argv[1], password=sys.argv[2]) as c:
    while not select.select([sys.stdin], [], [], 0)[0]:
        print(time.monotonic(), c.read_position(), flush=True)
"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def figures(values):
    return percentile(values, 0.5), percentile(values, 0.99), max(values)


def cxx_round_trips(commands):
    program = os.path.join(BUILD, "bench", "xqj_bench_round_trip")
    out = subprocess.run([program, str(commands), "1", "0"], capture_output=True, text=True,
                         timeout=600, check=True).stdout
    trips = {}
    for line in out.splitlines():
        found = re.match(r"(tcp|pty)\s+command p50 ([\d.]+) ms, p99 ([\d.]+) ms, max ([\d.]+)", line)
        if found:
            trips[found[1]] = tuple(float(found[i]) for i in (2, 3, 4))
    return trips


def start_sim(folder):
    sim = subprocess.Popen([os.path.join(BUILD, "tools", "sim", "xqj-sim"), "--tcp", "127.0.0.1:0",
                            "--password", PASSWORD, "--pty-link", os.path.join(folder, "COM5"),
                            "--max-seconds", "900"], stdout=subprocess.PIPE)
    # Read unbuffered: a buffered reader may hold lines select cannot see.
    text = b""
    deadline = time.monotonic() + 10
    while text.count(b"\n") < 2:
        if not select.select([sim.stdout], [], [], max(0, deadline - time.monotonic()))[0]:
            raise SystemExit("xqj-sim did not start")
        text += os.read(sim.stdout.fileno(), 4096)
    endpoints = dict(line.split() for line in text.decode().splitlines())
    return sim, endpoints["tcp"]


def python_round_trips(controller, commands):
    time.sleep(1)  # the polls settle
    trips = []
    for _ in range(commands):
        start = time.perf_counter()
        controller.send("GET_ABS_POS")
        trips.append((time.perf_counter() - start) * 1000)
    return trips


def stand_to_return(controller, folder):
    # Its samples go to a file: a pipe read only at the end would fill and stop it.
    samples = os.path.join(folder, "positions.txt")
    with open(samples, "w") as out:
        observer = subprocess.Popen([sys.executable, "-c", OBSERVER, folder, PASSWORD],
                                    stdin=subprocess.PIPE, stdout=out, text=True,
                                    env=dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python")))
    runs = []
    try:
        time.sleep(1)
        for i in range(MOVES):
            steps = 400 + 97 * (i % 7)  # moves of differing lengths meet the polls anywhere
            start = time.monotonic()
            controller.move_by(steps)
            controller.wait_until_stopped(timeout=60)
            runs.append((start, time.monotonic(), controller.read_position()))
            time.sleep(0.3)  # the observer sees the motor stand before the next move
    finally:
        observer.stdin.close()
        observer.wait(timeout=30)
    with open(samples) as lines:
        seen = [tuple(map(float, line.split())) for line in lines]
    late, whole = [], []
    for start, returned, target in runs:
        stood = next((t for t, position in seen if t > start and position == target), None)
        if stood is not None:
            late.append((returned - stood) * 1000)
            whole.append((returned - start) * 1000)
    return figures(late), figures(whole), len(late)


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    python = {"tcp": [], "pty": []}
    cxx = {"tcp": [], "pty": []}
    with tempfile.TemporaryDirectory(prefix="xqj-bench-py-") as folder:
        sim, tcp = start_sim(folder)
        links = {"tcp": dict(tcp=tcp), "pty": dict(serial="COM5", ports=folder)}
        try:
            for _ in range(ROUNDS):
                for kind, trips in cxx_round_trips(COMMANDS // ROUNDS).items():
                    cxx[kind].append(trips)
                for kind, link in links.items():
                    with xqj.connect(password=PASSWORD, **link) as controller:
                        python[kind] += python_round_trips(controller, COMMANDS // ROUNDS)
            for kind in python:
                p50, p99, most = figures(python[kind])
                c50 = median([trips[0] for trips in cxx[kind]])
                c99 = median([trips[1] for trips in cxx[kind]])
                print(f"{kind} send from Python p50 {p50:.2f} ms, p99 {p99:.2f} ms, max "
                      f"{most:.2f} ms; C++ p50 {c50:.2f} ms, p99 {c99:.2f} ms; ratio p50 "
                      f"{p50 / c50:.2f}, p99 {p99 / c99:.2f}")
            with xqj.connect(tcp=tcp, password=PASSWORD) as controller:
                (l50, l99, lmost), (w50, w99, wmost), count = stand_to_return(controller, folder)
            print(f"wait_until_stopped after the motor stands ({count} of {MOVES} moves seen): p50 {l50:.0f} ms, "
                  f"p99 {l99:.0f} ms, max {lmost:.0f} ms; move_by to its return p50 {w50:.0f} ms, "
                  f"p99 {w99:.0f} ms")
        finally:
            sim.send_signal(signal.SIGTERM)
            sim.wait(timeout=10)


if __name__ == "__main__":
    main()
