// A test of the link may use the pseudo-terminal line; this one links the simulator.
