#!/usr/bin/env python3
"""Measures how long pellinor-cli follow takes to print a move after a board begins to show it.

The demo board plays a fixed engine game by itself (one move every --move-ms, sliding its pieces
for --animation-ms) on an Xvfb server of this script's own and prints each move as it starts it;
pellinor-cli learns the board, follows it and prints each move it records. The delay of a move is
from the demo board's line to pellinor-cli's: the slide plus what following adds.

    scripts/follow-delay.py [--build build/release] [--animation-ms 200] [--move-ms 1500] [--runs 1]

Prints the median and the largest delay of each run and of all runs together.
"""

import argparse
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

GAME = ("g3g4 c6c5 b2b6 b9c7 h0g2 g9e7 g2f4 a6a5 b0c2 h9f8 h2f2 a9a6 b6b1 f8d7 i0h0 h7i7 "
        "f4g6 i7i3 c0e2 e6e5 g6f4 i3f3 b1c1 e5e4 a0b0 b7b6 e3e4 b6f6 d0e1 f9e8")


def free_display():
    for number in range(120, 200):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(
                f"/tmp/.X11-unix/X{number}"):
            return f":{number}"
    sys.exit("no free X display number")


def read_lines(stream, lines):
    for line in iter(stream.readline, ""):
        lines.put((time.monotonic(), line.strip()))


def wait_for_window(env, title, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=env,
                               capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.1)
    sys.exit(f"no window titled {title}")


def one_run(build, animation_ms, move_ms, number):
    home = tempfile.mkdtemp(prefix="follow-delay-")
    display = free_display()
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home,
               XDG_DATA_HOME=home)
    data = os.path.join(home, "data")
    os.makedirs(data)
    processes = []
    try:
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp"], stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        time.sleep(1)
        title = f"delay{number}"
        board = subprocess.Popen(
            [os.path.join(build, "bin", "demo-board"), "--title", title, "--print-moves",
             "--animation-ms", str(animation_ms), "--move-ms", str(move_ms), "--autoplay", GAME],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        processes.append(board)
        window = wait_for_window(env, title)
        time.sleep(1)
        cli = os.path.join(build, "bin", "pellinor-cli")
        subprocess.run([cli, "learn", "--window", window, "--name", "board", "--data", data],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        follower = subprocess.Popen(
            [cli, "follow", "--window", window, "--scheme", "board", "--data", data, "--xqf",
             os.path.join(home, "game.xqf")], env=env,
            stdout=subprocess.PIPE, stderr=open(os.path.join(home, "follow.log"), "w"), text=True)
        processes.append(follower)
        lines = queue.Queue()
        threading.Thread(target=read_lines, args=(board.stdout, lines), daemon=True).start()
        followed = queue.Queue()
        threading.Thread(target=read_lines, args=(follower.stdout, followed), daemon=True).start()
        time.sleep(2)
        # A click on the board starts the moves.
        subprocess.run(["xdotool", "mousemove", "--window", window, "200", "250", "click", "1"],
                       env=env, check=True)
        plies = len(GAME.split())
        time.sleep(plies * move_ms / 1000 + 3)
        shown = [t for t, line in list(lines.queue) if line.startswith("move ")]
        printed = [t for t, line in list(followed.queue) if line and line[0].isdigit()]
        delays = [(p - s) * 1000 for s, p in zip(shown, printed)]
        if not printed:
            print(open(os.path.join(home, "follow.log")).read())
        return delays, len(shown), len(printed)
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--animation-ms", type=int, default=200)
    parser.add_argument("--move-ms", type=int, default=1500)
    parser.add_argument("--runs", type=int, default=1)
    options = parser.parse_args()
    everything = []
    for run in range(options.runs):
        delays, shown, printed = one_run(options.build, options.animation_ms, options.move_ms, run)
        if not delays:
            print(f"run {run + 1}: {shown} moves shown, {printed} printed")
            continue
        everything += delays
        print(f"run {run + 1}: {shown} moves shown, {printed} printed; delay median "
              f"{statistics.median(delays):.0f} ms, worst {max(delays):.0f} ms")
    if options.runs > 1 and everything:
        print(f"all runs: median {statistics.median(everything):.0f} ms, "
              f"worst {max(everything):.0f} ms over {len(everything)}")


if __name__ == "__main__":
    main()
