#!/usr/bin/python3
"""A scan: move a step, wait until the motor stands, read the position,
measure, and again. Against ./run's virtual controller:

    PYTHONPATH=build/release/python examples/scan.py 127.0.0.1:5000

The password comes from XQJ_PASSWORD, else the factory default.
"""

import os
import sys
import time

import xqj

ADDRESS = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1:5000"
STEP = 200  # steps between two points
POINTS = 10


def measure():
    """Stands for the instrument read at each point."""
    return time.monotonic()


def main():
    password = os.environ.get("XQJ_PASSWORD", "9E4B1D7A0C3F6285")
    with xqj.connect(tcp=ADDRESS, password=password) as controller:
        for point in range(POINTS):
            controller.move_by(STEP)
            controller.wait_until_stopped(timeout=30)
            position = controller.read_position()
            print(f"point {point}: position {position}, reading {measure():.3f}")
        controller.move_by(-STEP * POINTS)  # back to where the scan began
        controller.wait_until_stopped(timeout=60)


if __name__ == "__main__":
    try:
        main()
    except xqj.Error as error:
        sys.exit(f"scan: {error}")
