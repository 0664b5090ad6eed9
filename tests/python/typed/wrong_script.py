"""A script with a type error the stubs must catch: get() takes a field's
name, not a register number."""
import q7215

with q7215.Simulator() as sim, q7215.open(sim.port) as board:
    board.get(21)
