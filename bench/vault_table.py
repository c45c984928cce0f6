#!/usr/bin/python3
"""Turns the JSON output of bench_vault_api and bench_sync into the vault
speed table (see vault_table.sh). Usage: vault_table.py VAULT.json SYNC.json"""

import json
import sys


def medians(path):
    """Benchmark name (without the repetition suffix) -> median run."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") == "median":
            out[run["run_name"]] = run
    # A single repetition has no aggregates: take the run itself.
    for run in runs:
        if run.get("run_type") == "iteration":
            out.setdefault(run["run_name"], run)
    return out


def find(runs, prefix):
    for name, run in runs.items():
        if name.startswith(prefix):
            return run
    return None


def ms(run):
    if run is None:
        return None
    factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["real_time"] * factor


def fmt_ms(value):
    return "-" if value is None else ("%.0f ms" % value if value >= 10 else "%.1f ms" % value)


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def fmt_ratio(value):
    return "-" if value is None else "%.2f" % value


vault = medians(sys.argv[1])
sync = medians(sys.argv[2])

ops = [("save_snapshot", "BM_ApiSave"), ("load_snapshot", "BM_ApiLoad"), ("unlock_vault", "BM_ApiUnlock"),
       ("vault_status", "BM_ApiStatus"), ("save (vault service)", "BM_VaultSave")]
print("Through the command API (median of the repetitions):")
print("| operation | 5k | 20k | growth 5k->20k | rise of memory at 20k | peak RSS at 20k |")
print("|---|---|---|---|---|---|")
for label, bench in ops:
    small, large = find(vault, bench + "/5000"), find(vault, bench + "/20000")
    rise = "-" if large is None else "%.0f MiB" % large["rise_MiB"]
    peak = "-" if large is None else "%.0f MiB" % large["peak_MiB"]
    print("| %s | %s | %s | %s | %s | %s |" % (label, fmt_ms(ms(small)), fmt_ms(ms(large)),
                                                fmt_ratio(ratio(ms(large), ms(small))), rise, peak))
merge_small, merge_large = find(sync, "BM_Merge/5000"), find(sync, "BM_Merge/20000")
print("| sync merge | %s | %s | %s | - | - |" % (fmt_ms(ms(merge_small)), fmt_ms(ms(merge_large)),
                                                  fmt_ratio(ratio(ms(merge_large), ms(merge_small)))))
floor = find(vault, "BM_Argon2idFloor")
print("| bare Argon2id (64 MiB, t=3, 4 lanes, 1 thread) | %s | | | | |" % fmt_ms(ms(floor)))
print()

save = find(vault, "BM_ApiSave/20000")
load = find(vault, "BM_ApiLoad/20000")
unlock = find(vault, "BM_ApiUnlock/20000")
service_save = find(vault, "BM_VaultSave/20000")
json_mib = None if save is None else save.get("json_MiB")


def memory_ratio(run):
    return None if run is None or not json_mib else run["rise_MiB"] / json_mib


rows = [
    ("save_snapshot after one change, through the API, 20k", "1.9 s", "<= 0.55 s", fmt_ms(ms(save))),
    ("load_snapshot, through the API, 20k", "0.93 s", "<= 0.4 s", fmt_ms(ms(load))),
    ("unlock / bare Argon2id, 20k", "1.44 x", "<= 1.25 x", fmt_ratio(ratio(ms(unlock), ms(floor))) + " x"),
    ("sync merge, 20k", "0.8-1.0 s", "<= 0.2 s", fmt_ms(ms(merge_large))),
    ("sync merge growth 5k->20k", "~5", "<= 4.4", fmt_ratio(ratio(ms(merge_large), ms(merge_small)))),
    ("peak memory of a save / collection JSON (vault service)", "5.7 x", "<= 3 x",
     fmt_ratio(memory_ratio(service_save)) + " x"),
    ("peak memory of a save / collection JSON (through the API)", "-", "-", fmt_ratio(memory_ratio(save)) + " x"),
]
print("| figure | before (issue) | goal | reached |")
print("|---|---|---|---|")
for row in rows:
    print("| %s | %s | %s | %s |" % row)
if json_mib:
    print()
    print("collection JSON at 20k: %.1f MiB" % json_mib)
