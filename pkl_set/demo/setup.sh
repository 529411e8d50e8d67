# pkl_set's demo: the simulated sensor at address 4 (Поиск passes over the
# silent addresses 0 to 3, about 3 s, and finds it), measuring methane at 42
# with status bits 00000101 and thresholds 20 and 50, at 9600 baud.
DEVSIM_ARGS=(--device sensor --address 4 --gas 1 --speed 8 --status 0x05 --conc 42 --threshold1 20 --threshold2 50)
