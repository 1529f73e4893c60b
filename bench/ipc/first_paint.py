#!/usr/bin/python3
"""Time from starting a program to the first paint of the start page on the X display.

Starts COMMAND, then polls a band across the middle of the root window (where both the launcher and
MiniBrowser show the centred title) until it shows the page: a large area of the page colour #0a0a0d and
some pixels of the gold title #c8a030. Prints one JSON line {"ms": ...} (or {"error": ...}),
then terminates the program by its process id and waits for it.

Usage: first_paint.py [--timeout S] -- COMMAND [ARGS...]
"""
import argparse
import json
import signal
import subprocess
import sys
import time

from xshot import RootGrabber

# Pixels as XGetImage gives them on a 24-bit Xvfb: blue, green, red, pad.
PAGE = bytes((0x0D, 0x0A, 0x0A))
GOLD = bytes((0x30, 0xA0, 0xC8))
BAND_TOP, BAND_ROWS = 300, 200
MIN_PAGE_PIXELS = 100_000
MIN_GOLD_PIXELS = 20


def shows_page(grabber):
    pixels = grabber.grab(BAND_TOP, BAND_ROWS)  # counting byte triples is quick, and close enough to pixels
    return pixels.count(PAGE) >= MIN_PAGE_PIXELS and pixels.count(GOLD) >= MIN_GOLD_PIXELS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    try:
        grabber = RootGrabber()
    except RuntimeError as error:
        print(json.dumps({"error": str(error)}))
        return 1
    if shows_page(grabber):
        print(json.dumps({"error": "the page colours are on screen before the start"}))
        return 1

    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {"error": f"no first paint within {args.timeout} s"}
    try:
        while time.monotonic() - start < args.timeout:
            if shows_page(grabber):
                result = {"ms": round((time.monotonic() - start) * 1000, 1)}
                break
            if child.poll() is not None:
                result = {"error": f"the program ended with status {child.returncode}"}
                break
            time.sleep(0.001)
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
    # Wait until the window is gone, so that the next run starts from an empty screen.
    deadline = time.monotonic() + 10
    while shows_page(grabber) and time.monotonic() < deadline:
        time.sleep(0.02)
    print(json.dumps(result))
    return 0 if "ms" in result else 1


if __name__ == "__main__":
    sys.exit(main())
