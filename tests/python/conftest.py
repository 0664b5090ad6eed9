"""Shared fixtures: a quiet simulated board per test and the board on it."""
import os

import pytest

import q7215


@pytest.fixture
def sim():
    with q7215.Simulator(noise=False) as s:
        yield s


@pytest.fixture
def board(sim):
    with q7215.open(sim.port) as b:
        yield b


@pytest.fixture
def q7215ctl():
    """The path of the q7215ctl built beside the module."""
    path = os.environ.get("Q7215CTL")
    if not path:
        pytest.skip("Q7215CTL names no q7215ctl to compare with")
    return path
