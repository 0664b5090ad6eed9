"""The module opens the board on the system's own serial port: no Qt is
loaded with it, and a board works from any thread, saying nothing on the
way."""
import threading

import q7215


def test_the_module_loads_no_qt():
    with open("/proc/self/maps") as maps:
        qt = sorted({line.split()[-1] for line in maps if "libQt" in line})
    assert qt == []


def run_on_a_thread(job):
    t = threading.Thread(target=job)
    t.start()
    t.join(10)
    assert not t.is_alive()


def test_a_board_serves_any_thread_quietly(sim, capfd):
    seen = []
    with q7215.open(sim.port) as b:  # opened here, used on another thread
        run_on_a_thread(lambda: seen.append(b.id))

    def own():  # opened and used on a thread of its own
        with q7215.open(sim.port) as mine:
            seen.append(mine.id)

    run_on_a_thread(own)
    assert seen == [0x64C1, 0x64C1]
    assert capfd.readouterr().err == ""
