"""The module and q7215ctl are two faces of the same board services: the
same job sends the same frames. Also the command line's export and the
scripting details found by using it from scripts."""
import json
import shutil
import subprocess

import pytest

import q7215


def ctl(q7215ctl, *args, check=True):
    return subprocess.run([q7215ctl, *args], capture_output=True, text=True, timeout=60, check=check)


def frames_of_module(job):
    with q7215.Simulator(noise=False) as sim:
        sim.record_frames()
        with q7215.open(sim.port) as board:
            job(board)
        return sim.frames()


def frames_of_command(q7215ctl, *args):
    with q7215.Simulator(noise=False) as sim:
        sim.record_frames()
        ctl(q7215ctl, "--port", sim.port, *args)
        return sim.frames()


def saved_config(tmp_path):
    cfg = q7215.Config()
    cfg["SG"] = 6
    cfg["RUN"] = 1
    path = str(tmp_path / "motor.rst")
    cfg.save(path)
    return cfg, path


JOBS = [
    ("get", ["get", "SG"], lambda b, cfg: b.get("SG")),
    ("set", ["set", "SG=6", "CM=current"], lambda b, cfg: b.set(SG=6, CM="current")),
    ("load", ["load", "{file}"], lambda b, cfg: b.write_config(cfg)),
    ("diff", ["diff", "{file}"], lambda b, cfg: b.diff(cfg)),
    ("status", ["status"], lambda b, cfg: b.status()),
    ("monitor", ["monitor", "--count", "3", "--interval", "0"], lambda b, cfg: list(b.monitor(count=3, interval=0))),
    ("nvm-write", ["nvm-write", "--dsr", "1"], lambda b, cfg: b.nvm_write(dsr=True)),
    ("tune --apply", ["tune", "--max-speed", "3000", "--pole-pairs", "4", "--accel-percent", "10", "--pwm-code", "0",
                      "--apply", "--yes"],
     lambda b, cfg: b.set(q7215.tune(max_speed=3000, pole_pairs=4, accel_percent=10, pwm_code=0))),
]


@pytest.mark.parametrize("name, args, job", JOBS, ids=[j[0] for j in JOBS])
def test_the_module_sends_the_frames_q7215ctl_sends(tmp_path, q7215ctl, name, args, job):
    cfg, path = saved_config(tmp_path)
    command = frames_of_command(q7215ctl, *[a.format(file=path) for a in args])
    module = frames_of_module(lambda b: job(b, cfg))
    assert len(command) > 1
    assert module == command


def test_tune_matches_the_command_lines_plan(q7215ctl):
    out = ctl(q7215ctl, "tune", "--max-speed", "3000", "--pole-pairs", "4", "--accel-percent", "10",
              "--pwm-code", "0").stdout
    plan = dict(line.split("=") for line in out.split())
    assert {k: int(v) for k, v in plan.items()} == q7215.tune(max_speed=3000, pole_pairs=4, accel_percent=10,
                                                              pwm_code=0)


# ---- export ----------------------------------------------------------------------------


def test_export_writes_what_the_config_exports_byte_for_byte(tmp_path, q7215ctl, sim, board):
    board.set(SG=6, CM="current")
    cfg = board.read_config(pole_pairs=7, rshunt_mohm=5)
    board.close()  # q7215ctl takes the port
    for fmt, text in [("c", cfg.to_c_header()), ("json", cfg.to_json())]:
        out = ctl(q7215ctl, "--port", sim.port, "export", "--format", fmt, "--pole-pairs", "7", "--rshunt", "5")
        assert out.stdout == text
    saved = str(tmp_path / "m.rst")
    cfg.save(saved)
    assert ctl(q7215ctl, "export", "--format", "c", "--from", saved).stdout == cfg.to_c_header()
    assert ctl(q7215ctl, "export", "--format", "yaml", "--from", saved, check=False).returncode == 2


def test_the_exported_header_compiles_and_holds_the_image(tmp_path):
    cc = shutil.which("cc")
    if not cc:
        pytest.skip("no C compiler")
    cfg = q7215.Config()
    cfg["SG"] = 6
    cfg["DT"] = "1000 ns"
    (tmp_path / "q7215_config.h").write_text(cfg.to_c_header())
    (tmp_path / "main.c").write_text(
        '#include <stdio.h>\n#include "q7215_config.h"\n#include "q7215_config.h"\n'
        "int main(void) {\n"
        "  for (int i = 0; i < Q7215_REGISTER_COUNT; ++i) printf(\"%u\\n\", (unsigned)q7215_registers[i]);\n"
        "  printf(\"%u %d %d\\n\", (unsigned)Q7215_REG21, Q7215_RSHUNT_MOHM, Q7215_POLE_PAIRS);\n"
        "  return 0;\n}\n")
    exe = str(tmp_path / "main")
    subprocess.run([cc, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-o", exe, str(tmp_path / "main.c")],
                   check=True, timeout=60)
    lines = subprocess.run([exe], capture_output=True, text=True, check=True, timeout=30).stdout.split("\n")
    assert [int(x) for x in lines[:31]] == cfg.words
    assert lines[31] == f"{cfg.words[21]} 10 4"


def test_the_exported_json_names_every_field_and_word():
    cfg = q7215.Config()
    cfg["CM"] = "current"
    data = json.loads(cfg.to_json())
    assert data["words"] == cfg.words
    assert len(data["fields"]) == len(cfg.fields)
    assert data["fields"]["CM"] == 2 and data["texts"]["CM"] == "Current" and data["layout"]["CM"]["register"] == 25
    assert data["texts"]["RUN"] is None
    assert set(data["layout"]["SG"]) == {"register", "low", "high", "mask"}
    assert data["rshunt_mohm"] == 10 and data["pole_pairs"] == 4
    assert cfg.to_json() == q7215.Config(words=cfg.words).to_json()  # deterministic


# ---- scripting the command line ----------------------------------------------------------


def test_diff_exit_code_tells_same_differs_and_failure(tmp_path, q7215ctl, sim, board):
    same = str(tmp_path / "same.rst")
    board.read_config().save(same)
    other = str(tmp_path / "other.rst")
    cfg = board.read_config()
    cfg["SG"] = 6
    cfg.save(other)
    board.close()  # q7215ctl takes the port
    port = ["--port", sim.port]
    assert ctl(q7215ctl, *port, "diff", "--exit-code", same, check=False).returncode == 0
    assert ctl(q7215ctl, *port, "diff", "--exit-code", other, check=False).returncode == 1
    assert ctl(q7215ctl, "--port", "/nonexistent/tty", "diff", "--exit-code", same, check=False).returncode == 2
    assert ctl(q7215ctl, *port, "diff", "--exit-code", str(tmp_path / "none.rst"), check=False).returncode == 2
    assert ctl(q7215ctl, "diff", "--exit-code", same, "--against", other, check=False).returncode == 1
    # Without it diff keeps its exit codes.
    assert ctl(q7215ctl, *port, "diff", other, check=False).returncode == 0
    assert ctl(q7215ctl, "--port", "/nonexistent/tty", "diff", same, check=False).returncode == 1


def test_json_numbers_carry_the_readbacks_resolution(q7215ctl):
    with q7215.Simulator(noise=True) as sim:
        status = json.loads(ctl(q7215ctl, "--port", sim.port, "status", "--json").stdout)
    for r in status["readbacks"]:
        if r["value"] is not None:
            assert len(repr(r["value"])) < 12, r


def test_monitor_help_says_json_once(q7215ctl):
    line = [l for l in ctl(q7215ctl, "monitor", "--help").stdout.splitlines() if l.strip().startswith("--json")][0]
    assert line.count("JSON") == 1
