"""ipc_peer.py: a peer of `tellavix +IPC` (docs/ipc.md) in Python, with nothing but its standard
library. It creates the IPC block, starts the program on it, posts the commands it reads on
standard input, one a line, and prints each result with the outputs the command gives:

    python3 ipc_peer.py PATH/TO/tellavix <<'EOF'
    LOAD /home/bench/Station.cfg
    RUN
    FREAD
    SENDF Wake 2 5
    FSENT
    STOP
    EOF

A line is the command word, a blank and its arguments: LOAD and IDFILTER take the rest of the
line (StringIn1), LFPWR a percentage (ByteIn1), SENDF and FEXISTS a frame name, a frame count, an
interframe in ms and optionally a carrier duration in ms and up to three parameter values. At the
end of its input it ends the program with SIGTERM and removes the block. The block is TELLAVIX_SM
when that is set, else /Tellavix_SM; on Linux a shared-memory object is the file of that name in
/dev/shm.

Python reads and writes the block's bytes one access at a time, in program order, which is the
acquire and release ordering that Status needs on x86-64 (not on processors that reorder plain
accesses, such as ARM: use C there).
"""
import ctypes
import mmap
import os
import signal
import subprocess
import sys
import time

BLOCK_SIZE = 531465
TEXT = 1024
STRING_IN = (0, 1024, 2048, 3072)  # StringIn1..StringIn4
BYTE_IN1, BYTE_IN2, BYTE_IN3, BYTE_IN4 = 4096, 4097, 4098, 4099
STRING_OUT1, STRING_OUT2 = 4100, 5124
BYTE_OUT1, BYTE_OUT2, BYTE_OUT4 = 8196, 8197, 8199
COMMAND, STATUS = 8200, 9224
FREAD_SLOTS1, FREAD_SLOTS2 = 9225, 270345
POSTED = ord("c")
PR_SET_PDEATHSIG = 1


class Peer:
    def __init__(self, program):
        name = os.environ.get("TELLAVIX_SM") or "/Tellavix_SM"
        self.path = "/dev/shm/" + name.lstrip("/")
        # This user's alone (mode 0600, whatever the umask), zero-filled, so Status is 0.
        fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            os.fchmod(fd, 0o600)
            os.ftruncate(fd, BLOCK_SIZE)
            self.block = mmap.mmap(fd, BLOCK_SIZE)
        except OSError:
            os.unlink(self.path)
            raise
        finally:
            os.close(fd)
        # The program ends with its peer, even a killed one (Linux's PR_SET_PDEATHSIG).
        libc = ctypes.CDLL(None, use_errno=True)
        self.program = subprocess.Popen(
            [program, "+IPC"], preexec_fn=lambda: libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM))

    def text(self, offset):
        """A text field: up to its NUL, never past its end (Windows-1252)."""
        raw = self.block[offset:offset + TEXT]
        return raw.split(b"\0", 1)[0].decode("cp1252", errors="replace")

    def put_text(self, offset, text, encode=lambda t: t.encode("cp1252")):
        data = encode(text)[:TEXT - 1] + b"\0"
        self.block[offset:offset + len(data)] = data

    def post(self, word):
        """Writes the word, then Status, and waits for the answer; None once the program ended."""
        while self.block[STATUS] == POSTED:
            if self.program.poll() is not None:
                return None
            time.sleep(0.0001)
        self.put_text(COMMAND, word)
        self.block[STATUS] = POSTED  # last
        while True:
            status = self.block[STATUS]
            if status != POSTED:
                return status
            if self.program.poll() is not None:
                return None
            time.sleep(0.0001)

    def frame_inputs(self, arguments):
        """name count interframe [duration [p1 [p2 [p3]]]]"""
        fields = arguments.split()
        duration = int(fields[3]) if len(fields) > 3 else 0
        self.put_text(STRING_IN[0], fields[0] if fields else "")
        self.block[BYTE_IN1] = (int(fields[1]) if len(fields) > 1 else 1) & 0xFF
        self.block[BYTE_IN2] = (int(fields[2]) if len(fields) > 2 else 0) & 0xFF
        self.block[BYTE_IN3] = duration & 0xFF
        self.block[BYTE_IN4] = (duration >> 8) & 0xFF
        for k in range(3):
            self.put_text(STRING_IN[k + 1], fields[4 + k] if len(fields) > 4 + k else "")

    def outputs(self, word):
        b = self.block
        if word == "FREAD":
            # The oldest row is in StringOut1/StringOut2, the next ones in slots n-2 down to 0.
            n = b[BYTE_OUT1]
            print("  ByteOut1 %d\n  ByteOut4 %d" % (n, b[BYTE_OUT4]))
            if n:
                print("  row " + self.text(STRING_OUT1))
                print("  hex " + self.text(STRING_OUT2))
            for slot in range(n - 2, -1, -1):
                print("  row " + self.text(FREAD_SLOTS1 + TEXT * slot))
                print("  hex " + self.text(FREAD_SLOTS2 + TEXT * slot))
        elif word == "IDREAD":
            print("  ByteOut1 %d" % b[BYTE_OUT1])
            print("  StringOut1 " + self.text(STRING_OUT1))
            print("  StringOut2 " + self.text(STRING_OUT2))
        elif word == "READLSE":
            print("  StringOut1 " + self.text(STRING_OUT1))
            print("  StringOut2 " + self.text(STRING_OUT2))
            print("  ByteOut1 %d\n  ByteOut2 %d" % (b[BYTE_OUT1], b[BYTE_OUT2]))
        elif word in ("FEXISTS", "FSENT"):
            print("  ByteOut1 %d" % b[BYTE_OUT1])

    def command(self, line):
        """One input line; False once the program ended."""
        word, _, arguments = line.rstrip("\r\n").partition(" ")
        if not word:
            return True
        if word == "LOAD":
            self.put_text(STRING_IN[0], arguments, os.fsencode)  # a path: the file system's bytes
        elif word == "IDFILTER":
            self.put_text(STRING_IN[0], arguments)
        elif word == "LFPWR":
            self.block[BYTE_IN1] = int(arguments or 0) & 0xFF
        elif word in ("SENDF", "FEXISTS"):
            self.frame_inputs(arguments)
        result = self.post(word)
        if result is None:
            return False
        print("%s -> %d" % (word, result))
        if result == 0:
            self.outputs(word)
        sys.stdout.flush()  # each answer is seen at once through a pipe
        return True

    def close(self):
        if self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
            self.program.wait()
        status = self.program.returncode
        if status < 0:
            print("ipc_peer.py: tellavix ended by signal %d" % -status, file=sys.stderr)
        else:
            print("ipc_peer.py: tellavix ended with status %d" % status, file=sys.stderr)
        self.block.close()
        os.unlink(self.path)


def main():
    if len(sys.argv) != 2:
        print("usage: ipc_peer.py PATH/TO/tellavix < commands", file=sys.stderr)
        return 2
    peer = Peer(sys.argv[1])
    rc = 0
    try:
        for line in sys.stdin:
            if not peer.command(line):
                rc = 1  # the program is gone
                break
    finally:
        peer.close()
    return rc


if __name__ == "__main__":
    sys.exit(main())
