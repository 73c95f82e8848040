"""A Python host of libtellavix.so through ctypes, which never unloads a library: the process
ends with the library loaded, idle or in the middle of a run, and must end with status 0 and
closed result files.

    api_host.py LIBRARY BOXSIM CONFIGURATION            runs both hosts, checks them
    api_host.py LIBRARY BOXSIM CONFIGURATION idle|run   one host (started by the first form)
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

STRING_IN1, STRING_OUT1, BYTE_OUT1, BLOCK_SIZE = 0, 4100, 8196, 8197
FOOTER = b"</ROWDATA>\r\n"
# The hang limit of the C++ tests (tests/common/hang_limit.h), which CMake hands over: a wait for
# what must happen gives up only there, so that a slow machine never fails the test.
HANG_LIMIT = float(os.environ.get("TESTWAIT_HANG_LIMIT_SECONDS", "120"))


def telegram(ident):
    """Manchester chips of the preamble and an 8-bit ID, as the description "Tpms" expects."""
    bits = "101010101010" + format(ident, "08b")
    chips = "".join("10" if b == "1" else "01" for b in bits)
    return "telegram 1 %s 5 300\n" % chips


def host(library, configuration, mode, boxsim_input):
    lib = ctypes.CDLL(library)
    lib.API.restype = ctypes.c_ubyte
    lib.API.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    block = ctypes.create_string_buffer(BLOCK_SIZE)

    def api(word, text=b""):
        ctypes.memset(block, 0, 1024)
        ctypes.memmove(block, text, len(text))
        return lib.API(word, block)

    if api(b"LOAD", configuration.encode()) != 0:
        return 1
    if mode == "run":
        if api(b"RUN") != 0:
            return 2
        boxsim_input.write(telegram(0x55))
        boxsim_input.flush()
        # The row is in the read list once its file holds it.
        end = time.monotonic() + HANG_LIMIT
        while time.monotonic() < end:
            if api(b"FREAD") != 0:
                return 3
            if block.raw[BYTE_OUT1] == 1:
                break
            time.sleep(0.005)
        else:
            return 4
        if b'ID="55"' not in block.raw[STRING_OUT1:STRING_OUT1 + 1024]:
            return 5
    return 0  # the interpreter ends with the library loaded


def result_files(folder):
    """The Full result files under a program folder (a folder of its own for each run): how
    many there are and how many end with their closing tag."""
    files = closed = 0
    for top, _, names in os.walk(folder):
        for name in names:
            if "_Full#" in name:
                files += 1
                with open(os.path.join(top, name), "rb") as f:
                    closed += f.read().endswith(FOOTER)
    return files, closed


def main():
    library, boxsim, configuration = sys.argv[1:4]
    if len(sys.argv) == 5:
        with os.fdopen(int(os.environ["HOST_BOXSIM_INPUT"]), "w") as boxsim_input:
            return host(library, configuration, sys.argv[4], boxsim_input)

    home = tempfile.mkdtemp(prefix="tellavix-pyhost-")
    failures = 0
    sim = subprocess.Popen([boxsim, "--control", "--receivers", "not connected,RF 433.92MHz"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ports = sim.stdout.readline().strip()
        cfg = os.path.join(home, "Host.cfg")
        shutil.copy(configuration, cfg)
        for mode in ("idle", "run"):
            folder = os.path.join(home, mode)
            os.mkdir(folder)
            env = dict(os.environ, TELLAVIX_HOME=folder, TELLAVIX_PORTS=ports,
                       TELLAVIX_UNATTENDED="1",
                       HOST_BOXSIM_INPUT=str(sim.stdin.fileno()))
            env.setdefault("QT_QPA_PLATFORM", "offscreen")
            rc = subprocess.run([sys.executable, __file__, library, boxsim, cfg, mode], env=env,
                                pass_fds=(sim.stdin.fileno(),), timeout=2 * HANG_LIMIT).returncode
            files, closed = result_files(folder)
            expected = 1 if mode == "run" else 0
            if rc != 0 or files != expected or closed != files:
                print("%s: status %d, %d result files, %d of them closed" %
                      (mode, rc, files, closed), file=sys.stderr)
                failures += 1
    finally:
        sim.stdin.close()  # the simulator ends with its input
        sim.wait(timeout=HANG_LIMIT)
        shutil.rmtree(home, ignore_errors=True)
    if failures == 0:
        print("the Python hosts ended with the library loaded, status 0, files closed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
