#!/usr/bin/env python3
"""A tap on a serial line: a pseudo-terminal of its own that a program opens
as its port, relayed both ways to a board's pseudo-terminal, keeping every
byte the program sent (so two programs' traffic can be compared).

    frame-tap.py BOARD_PORT PORT_FILE LOG_FILE

Writes the path of its own pseudo-terminal to PORT_FILE once it relays, then
relays until SIGTERM or SIGINT. LOG_FILE gets the bytes the program sent in
hex, one request per line (a request starts with 55). The program may open
and close the port as often as it likes: the tap keeps its end open.
"""
import os
import select
import signal
import sys
import tty

FRAME_START = 0x55


def open_raw(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    board_port, port_file, log_file = argv[1:]
    board = open_raw(board_port)
    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    # Held open, so that the program's closing the port drops no byte and
    # the line stays up for its next opening.
    os.set_blocking(master, False)

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))

    with open(log_file, "w") as log:
        tmp = port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(os.ttyname(slave) + "\n")
        os.replace(tmp, port_file)
        line = []
        while not stopping:
            try:
                ready, _, _ = select.select([master, board], [], [], 0.2)
            except InterruptedError:
                continue
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    continue
                if fd == master:
                    os.write(board, data)
                    for byte in data:
                        if byte == FRAME_START and line:
                            log.write(" ".join(line) + "\n")
                            line = []
                        line.append("%02X" % byte)
                    log.flush()
                else:
                    os.write(master, data)
        if line:
            log.write(" ".join(line) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
