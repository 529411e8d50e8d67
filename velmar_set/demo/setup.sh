# Demo of velmar_set (sourced by scripts/demo.sh with WORKDIR set): the
# simulated terminal on COM1 and a gas table in the working directory, as the
# technician keeps it: kr_info_1.txt, Windows-1251, CR LF, TAB-ended fields.
DEVSIM_ARGS=(--device terminal)
cp "$ROOT/velmar_set/demo/kr_info_1.txt" "$WORKDIR/kr_info_1.txt"
