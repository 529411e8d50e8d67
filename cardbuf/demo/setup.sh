# Sourced by scripts/demo.sh: the simulator plays the card terminal at Modbus
# address 1, with eight cards whose buffers move every second.
DEVSIM_ARGS=(--device cards --address 1)
