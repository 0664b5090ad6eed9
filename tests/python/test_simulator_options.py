"""The simulator's keywords come from its table of options: the keywords a
script gives, their checks, the docstring, and the stubs all agree with it."""
import ast
import os

import pytest

import q7215

# What a keyword of each kind takes in the stubs (inside Optional[...]).
STUB_TYPE_OF_KIND = {"flag": "bool", "integer": "int", "fraction": "float"}


def stub_simulator_keywords():
    """Simulator.__init__'s keyword-only arguments in the installed stubs: name -> annotation text."""
    path = os.path.join(os.path.dirname(q7215.__file__), "__init__.pyi")
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    simulator = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Simulator")
    init = next(n for n in simulator.body if isinstance(n, ast.FunctionDef) and n.name == "__init__")
    return {a.arg: ast.unparse(a.annotation) for a in init.args.kwonlyargs}


def expected_stub_type(option):
    if option["kind"] != "choice":
        return f"Optional[{STUB_TYPE_OF_KIND[option['kind']]}]"
    words = ", ".join(f"'{w}'" for w in option["choices"])
    literal = f"Literal[{words}]"
    return f"Optional[Union[{literal}, int]]" if option["max"] > 0 else f"Optional[{literal}]"


def test_the_stubs_list_every_keyword_of_the_table_in_its_order_with_its_type():
    table = q7215.Simulator.options
    stubs = stub_simulator_keywords()
    assert list(stubs) == [o["keyword"] for o in table]
    for option in table:
        assert stubs[option["keyword"]] == expected_stub_type(option), option["keyword"]


def test_the_docstring_names_every_keyword_with_its_help():
    for option in q7215.Simulator.options:
        assert f"  {option['keyword']}=" in q7215.Simulator.__doc__
        assert option["help"] in q7215.Simulator.__doc__


def test_the_table_gives_the_command_line_option_of_each_keyword():
    for option in q7215.Simulator.options:
        assert option["option"] == "--" + option["keyword"].replace("_", "-") or option["negates"], option


@pytest.mark.parametrize(
    "keywords, error",
    [
        ({"drop_rate": 1.5}, q7215.BadValueError),
        ({"latency_timer": 0}, q7215.BadValueError),
        ({"nvm_bad_register": 30}, q7215.BadValueError),
        ({"once_fault": "late"}, q7215.BadValueError),
        ({"block_last_byte": 256}, q7215.BadValueError),
        ({"noise": 1}, TypeError),
        ({"seed": 1.5}, TypeError),
        ({"no_such_option": 1}, TypeError),
    ],
    ids=["rate-above-one", "timer-below-range", "register-past-the-memory", "unknown-once-fault",
         "byte-too-large", "flag-given-an-int", "integer-given-a-float", "unknown-keyword"],
)
def test_a_keyword_outside_its_range_or_type_is_refused(keywords, error):
    with pytest.raises(error, match=next(iter(keywords))):
        q7215.Simulator(**keywords)


def test_set_faults_takes_only_the_faults():
    with q7215.Simulator(noise=False) as sim:
        with pytest.raises(TypeError, match="bridge"):
            sim.set_faults(bridge=True)
        sim.set_faults(drop_rate=0.5, once_fault=None)
        assert "drop_rate=0.5" in repr(sim)


def test_a_simulator_says_its_port_and_options():
    with q7215.Simulator(noise=False, seed=7) as sim:
        assert repr(sim) == f"q7215.Simulator(port={sim.port!r}, noise=False, seed=7)"
    assert repr(sim).startswith("q7215.Simulator(closed")
