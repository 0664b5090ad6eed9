"""A write counts once the chip holds it, and a settings file writes only the
registers it gave, as q7215ctl load does: one row per false claim or damage
it once made."""
import warnings

import pytest

import q7215

# The chip before each row: SG, CM and DIR away from their defaults.
CHIP = {21: 0x0CC, 25: 0x284, 27: 0x004}
DEFAULT_REG21 = 0x0AA


def settings_text(words):
    """The settings file of `words`, as the panel's Save writes it."""
    lines = ["The part number is: Q7215 "]
    for n, w in enumerate(words):
        lines.append("Config[%d]%s is: %.3X " % (n, " " if n < 10 else "", w))
    lines += ["RShunt is: 00A ", "Npp is: 004 "]
    return "".join(line + "\r\n" for line in lines)


def cut_after_config_12(text):
    return text[: text.index("Config[13]")]


def cut_inside_config_21(text):
    return text[: text.index("Config[21] is: ") + len("Config[21] is: 0B")]


def write_whole_config(board):
    cfg = board.read_config()
    cfg["SG"] = 9
    board.write_config(cfg)


CASES = [
    # name, lose writes, act(board, sim, tmp_path), raises, registers named
    ("write_config_returned_while_the_chip_kept_sg_6", True,
     lambda board, sim, tmp: write_whole_config(board), q7215.ReadBackError, [21]),
    ("set_returned_while_the_chip_kept_sg_6", True,
     lambda board, sim, tmp: board.set(SG=9), q7215.ReadBackError, [21]),
]


@pytest.mark.parametrize("name,loses,act,error,named", CASES, ids=[c[0] for c in CASES])
def test_a_write_the_chip_did_not_take_fails_naming_the_register(sim, board, tmp_path, name, loses, act, error,
                                                                 named):
    for n, w in CHIP.items():
        sim.set_register(n, w)
    if loses:
        sim.set_faults(drop_write_rate=1.0)
    before = list(sim.registers)
    with pytest.raises(error) as e:
        act(board, sim, tmp_path)
    assert e.value.registers == named
    assert "Reg21 reads back 0x0CC, not the 0x0D2 written: the chip did not take it" in str(e.value)
    assert sim.registers == before


FILE_CASES = [
    # name, the file's text from the chip's words, registers given, words loaded that differ from the defaults
    ("partial_file_wrote_defaults_over_sg_cm_and_dir", cut_after_config_12, list(range(13))),
    ("number_cut_with_the_last_line_was_loaded", cut_inside_config_21, list(range(21))),
]


@pytest.mark.parametrize("name,cut,given", FILE_CASES, ids=[c[0] for c in FILE_CASES])
def test_a_partial_file_writes_only_the_registers_it_gave_and_says_so(sim, board, tmp_path, name, cut, given):
    for n, w in CHIP.items():
        sim.set_register(n, w)
    words = list(sim.registers)
    words[5] ^= 0x2  # one register the file changes
    words[21] = 0x0B2  # the value a cut leaves as 0B
    path = tmp_path / "cut.rst"
    path.write_bytes(cut(settings_text(words)).encode())
    named = "gave only " + ", ".join("Reg%d" % n for n in given[:-1]) + " and Reg%d" % given[-1]

    with pytest.warns(UserWarning, match=named):
        cfg = q7215.Config.load(str(path))
    assert cfg.words[21] == DEFAULT_REG21, "a number cut short gives nothing"
    with pytest.warns(UserWarning, match="only those are written"):
        board.write_config(cfg)

    expected = list(words)
    expected[21] = CHIP[21]
    assert sim.registers[:31] == expected[:31], "the chip keeps every register the file did not give"
    assert [sim.registers[n] for n in CHIP] == list(CHIP.values()), "SG, CM and DIR kept"

    # A whole configuration says nothing of the kind.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        board.write_config(board.read_config())
