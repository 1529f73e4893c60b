#!/usr/bin/python3
"""Time from starting a program to the first paint of its start page on the X display.

Two steps, each starts COMMAND afresh and ends it (by process id) afterwards:

  first_paint.py --save-reference FILE -- COMMAND...   waits until the screen has settled (unchanged for
                                                      2 s, with content on it) and keeps that picture as
                                                      the program's page
  first_paint.py --reference FILE -- COMMAND...        polls the screen from the start and prints
                                                      {"paint_ms": ..., "content_ms": ...}

The bare screen is painted magenta first. On an 8-pixel grid over the whole screen:
  page points     differ from the bare screen in the reference (the program's window);
  content points  page points that differ from the page's background colour (text, pictures, panels).
"paint_ms" is when 90 % of the page points first show either the reference or the page colour #0a0a0d
(the page has painted); "content_ms" is when 90 % of the content points show the reference (the start
page is drawn).

Usage: first_paint.py (--save-reference FILE | --reference FILE) [--timeout S] [--png FILE] -- COMMAND...
"""
import argparse
import collections
import json
import signal
import subprocess
import sys
import time

from xshot import RootGrabber

GRID = 8
TOLERANCE = 12
MATCHING = 0.90
BARE = 0xFF00FF
MIN_PAGE_POINTS = 500
MIN_CONTENT_POINTS = 50
PAGE_COLOUR = (0x0D, 0x0A, 0x0A)  # #0a0a0d as (b, g, r)
SETTLED_FOR = 2.0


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


def point_sets(reference, bare):
    page = [i for i, (p, q) in enumerate(zip(reference, bare)) if not near(p, q)]
    background = collections.Counter(reference[i] for i in page).most_common(1)[0][0] if page else None
    content = [i for i in page if not near(reference[i], background)]
    return page, content


def matching(points, reference, where):
    return sum(1 for i in where if near(points[i], reference[i])) / len(where)


def painted(points, reference, where):
    return sum(1 for i in where if near(points[i], reference[i]) or near(points[i], PAGE_COLOUR)) / len(where)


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
    bare_point = (BARE & 0xFF, (BARE >> 8) & 0xFF, BARE >> 16)
    deadline = time.monotonic() + 10
    while not all(p == bare_point for p in shot()):  # an earlier window may still be going away
        if time.monotonic() > deadline:
            print(json.dumps({"error": "the screen is not bare: another window is open"}))
            return 1
        time.sleep(0.05)
        grabber.paint_root(BARE)
    bare = shot()

    reference = page = content = None
    if args.reference:
        with open(args.reference) as f:
            reference = [tuple(p) for p in json.load(f)]
        page, content = point_sets(reference, bare)
        if len(page) < MIN_PAGE_POINTS or len(content) < MIN_CONTENT_POINTS:
            print(json.dumps({"error": f"the reference has {len(page)} page and {len(content)} content points"}))
            return 1
        if matching(bare, reference, page) >= MATCHING:
            print(json.dumps({"error": "the screen shows the page before the start"}))
            return 1

    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {"error": f"the page did not appear within {args.timeout} s"}
    try:
        if args.save_reference:
            last, since = None, time.monotonic()
            while time.monotonic() - start < args.timeout and child.poll() is None:
                now = shot()
                if now != last:
                    last, since = now, time.monotonic()
                elif time.monotonic() - since >= SETTLED_FOR and len(point_sets(now, bare)[1]) >= MIN_CONTENT_POINTS:
                    break
                time.sleep(0.1)
            if child.poll() is not None:
                result = {"error": f"the program ended with status {child.returncode}"}
            else:
                reference = last
                if args.png:
                    subprocess.run(["import", "-window", "root", args.png], check=False)
                page, content = point_sets(reference, bare)
                with open(args.save_reference, "w") as f:
                    json.dump(reference, f)
                result = {
                    "saved": args.save_reference,
                    "settled_after_s": round(since - start, 1),
                    "page_points": len(page),
                    "content_points": len(content),
                }
        else:
            paint = None
            while time.monotonic() - start < args.timeout:
                now = shot()
                elapsed = round((time.monotonic() - start) * 1000, 1)
                if paint is None and painted(now, reference, page) >= MATCHING:
                    paint = elapsed
                if paint is not None and matching(now, reference, content) >= MATCHING:
                    result = {"paint_ms": paint, "content_ms": elapsed}
                    break
                if child.poll() is not None:
                    result = {"error": f"the program ended with status {child.returncode}"}
                    break
                time.sleep(0.001)
    finally:
        stop(child)
    if page:  # let the window go, so that the next run starts from the bare screen
        deadline = time.monotonic() + 10
        while matching(shot(), reference, page) >= MATCHING and time.monotonic() < deadline:
            time.sleep(0.02)
        if matching(shot(), reference, page) >= MATCHING:
            result = {"error": "the page stayed on the screen after the program ended"}
    print(json.dumps(result))
    return 0 if "error" not in result else 1


if __name__ == "__main__":
    sys.exit(main())
