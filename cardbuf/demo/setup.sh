# Sourced by scripts/demo.sh: the simulator plays the card terminal at Modbus
# address 1, with eight cards whose buffers move every second.
DEVSIM_ARGS=(--device cards --address 1)
# The trend session also polls a card that does not answer.
if [ -n "${DEMO_TREND_SCREENSHOT:-}" ]; then
    DEVSIM_ARGS+=(--silent-card 7)
fi
