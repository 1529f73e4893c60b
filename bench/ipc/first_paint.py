#!/usr/bin/python3
"""Time from starting a program to the first paint of its start page on the X display.

Two steps, both start COMMAND afresh and end it (by process id) afterwards:

  first_paint.py --save-reference FILE -- COMMAND...   waits until the screen has settled and keeps that
                                                      picture as the program's page
  first_paint.py --reference FILE -- COMMAND...        polls the screen from the start and prints
                                                      {"ms": ...}: when it first shows that page

The bare screen is painted magenta first. "Shows the page": of the points of a 16-pixel grid where the
reference differs from the bare screen, at least 90 % are within a small tolerance of the reference; so a
blank or half-drawn window does not count, and neither does the bare screen.

Usage: first_paint.py (--save-reference FILE | --reference FILE) [--timeout S] -- COMMAND [ARGS...]
"""
import argparse
import json
import signal
import subprocess
import sys
import time

from xshot import RootGrabber

GRID = 16
TOLERANCE = 24
MATCHING = 0.90
BARE = 0xFF00FF
MIN_PAGE_POINTS = 200


def sample(pixels, width, height):
    """Every GRID-th pixel of every GRID-th row, as (b, g, r) triples."""
    points = []
    for y in range(GRID // 2, height, GRID):
        row = y * width * 4
        for x in range(GRID // 2, width, GRID):
            i = row + x * 4
            points.append((pixels[i], pixels[i + 1], pixels[i + 2]))
    return points


def near(p, q):
    return abs(p[0] - q[0]) <= TOLERANCE and abs(p[1] - q[1]) <= TOLERANCE and abs(p[2] - q[2]) <= TOLERANCE


def page_points(reference, bare):
    """Indexes of the grid points where the page differs from the bare screen."""
    return [i for i, (p, q) in enumerate(zip(reference, bare)) if not near(p, q)]


def matching(points, reference, where):
    return sum(1 for i in where if near(points[i], reference[i])) / len(where)


def stop(child):
    if child.poll() is None:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def main():
    parser = argparse.ArgumentParser()
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--save-reference")
    mode.add_argument("--reference")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--settle", type=float, default=6)
    parser.add_argument("--png", help="with --save-reference: also keep a picture of the settled screen")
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
    width, height = grabber.width, grabber.height
    shot = lambda: sample(grabber.grab(), width, height)  # noqa: E731
    grabber.paint_root(BARE)
    bare = shot()

    reference = where = None
    if args.reference:
        with open(args.reference) as f:
            reference = [tuple(p) for p in json.load(f)]
        where = page_points(reference, bare)
        if len(where) < MIN_PAGE_POINTS:
            print(json.dumps({"error": f"the reference differs from the bare screen in {len(where)} points only"}))
            return 1
        if matching(bare, reference, where) >= MATCHING:
            print(json.dumps({"error": "the screen shows the page before the start"}))
            return 1

    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {"error": f"the page did not appear within {args.timeout} s"}
    try:
        if args.save_reference:
            time.sleep(args.settle)
            if child.poll() is not None:
                result = {"error": f"the program ended with status {child.returncode}"}
            else:
                reference = shot()
                if args.png:
                    subprocess.run(["import", "-window", "root", args.png], check=False)
                where = page_points(reference, bare)
                with open(args.save_reference, "w") as f:
                    json.dump(reference, f)
                result = {"saved": args.save_reference, "page_points": len(where)}
        else:
            while time.monotonic() - start < args.timeout:
                if matching(shot(), reference, where) >= MATCHING:
                    result = {"ms": round((time.monotonic() - start) * 1000, 1)}
                    break
                if child.poll() is not None:
                    result = {"error": f"the program ended with status {child.returncode}"}
                    break
                time.sleep(0.001)
    finally:
        stop(child)
    if where:  # let the window go, so that the next run starts from the bare screen
        deadline = time.monotonic() + 10
        while matching(shot(), reference, where) >= MATCHING and time.monotonic() < deadline:
            time.sleep(0.02)
        if matching(shot(), reference, where) >= MATCHING:
            result = {"error": "the page stayed on the screen after the program ended"}
    print(json.dumps(result))
    return 0 if "error" not in result else 1


if __name__ == "__main__":
    sys.exit(main())
