# Runs Debian's screen reader with its debug log written line by line rather than in blocks, so
# the screen-reader test can follow what it speaks as it goes: the log's "SPEECH OUTPUT" lines
# are written whether or not a speech server is there. The arguments are the screen reader's own
# and must include --debug-file.
import builtins
import runpy
import sys

log = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open


def open_log_by_lines(file, mode="r", buffering=-1, *args, **kwargs):
    if file == log and "w" in mode:
        buffering = 1
    return plain_open(file, mode, buffering, *args, **kwargs)


builtins.open = open_log_by_lines
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
