"""api_host.py: a host of libtellavix.so (docs/libraries.md) in Python, through ctypes. It loads
the library, registers a host function that counts the rows of a run, carries out the commands it
reads on standard input, one a line, and prints each result with the outputs the command gives:

    TELLAVIX_HOME=$PWD python3 api_host.py PATH/TO/libtellavix.so <<'EOF'
    LOAD /home/bench/Station.cfg
    RUN
    FREAD
    SENDF Wake 2 5
    STOP
    EOF

A line is the command word, a blank and its arguments: LOAD, IDFILTER and CALLBACK take the rest
of the line (StringIn1), LFPWR a percentage (ByteIn1), SENDF and FEXISTS a frame name, a frame
count and an interframe in ms. After each row the host function prints "* row N". While no line
comes the host calls FSENT every 10 ms, so that the library's timers and rows go on. ctypes never
unloads a library: at the end of the input the interpreter ends with it loaded, and the library
cleans up at the process's exit (a run still active is stopped, its files closed).

Set TELLAVIX_HOME: the library's program folder is otherwise the interpreter's folder.
"""
import ctypes
import os
import select
import sys

BLOCK_SIZE = 8197  # StringIn1 up to and including ByteOut1
TEXT = 1024
STRING_IN1, BYTE_IN1, BYTE_IN2 = 0, 4096, 4097
STRING_OUT1, STRING_OUT2, BYTE_OUT1 = 4100, 5124, 8196


class Host:
    def __init__(self, library):
        # Loaded on this thread, which makes every call.
        self.lib = ctypes.CDLL(library)
        self.lib.API.restype = ctypes.c_ubyte
        self.lib.API.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        self.block = ctypes.create_string_buffer(BLOCK_SIZE)
        self.rows = 0
        # The host function; the ctypes object must live as long as it is registered.
        self.on_row = ctypes.CFUNCTYPE(None)(self.row)
        self.put_text(STRING_IN1, str(ctypes.cast(self.on_row, ctypes.c_void_p).value))
        print("CALLBACK -> %d" % self.lib.API(b"CALLBACK", self.block))

    def row(self):
        """Called on this thread, inside an API call, after each row of the run."""
        self.rows += 1
        print("* row %d" % self.rows)

    def text(self, offset):
        """A text field: up to its NUL, never past its end (Windows-1252)."""
        raw = self.block.raw[offset:offset + TEXT]
        return raw.split(b"\0", 1)[0].decode("cp1252", errors="replace")

    def put_text(self, offset, text, encode=lambda t: t.encode("cp1252")):
        data = encode(text)[:TEXT - 1] + b"\0"
        ctypes.memmove(ctypes.addressof(self.block) + offset, data, len(data))

    def put_byte(self, offset, value):
        self.block[offset] = bytes([value & 0xFF])

    def api(self, word):
        return self.lib.API(word.encode("cp1252"), self.block)

    def outputs(self, word):
        raw = self.block.raw
        if word == "FREAD":
            print("  ByteOut1 %d" % raw[BYTE_OUT1])  # the rows that were waiting
            if raw[BYTE_OUT1]:
                print("  row " + self.text(STRING_OUT1))
                print("  hex " + self.text(STRING_OUT2))
        elif word == "IDREAD":
            print("  ByteOut1 %d" % raw[BYTE_OUT1])
            print("  StringOut1 " + self.text(STRING_OUT1))
            print("  StringOut2 " + self.text(STRING_OUT2))
        elif word in ("FEXISTS", "FSENT"):
            print("  ByteOut1 %d" % raw[BYTE_OUT1])

    def command(self, line):
        word, _, arguments = line.rstrip("\r\n").partition(" ")
        if not word:
            return
        if word == "LOAD":
            self.put_text(STRING_IN1, arguments, os.fsencode)  # a path: the file system's bytes
        elif word in ("IDFILTER", "CALLBACK"):
            self.put_text(STRING_IN1, arguments)
        elif word == "LFPWR":
            self.put_byte(BYTE_IN1, int(arguments or 0))
        elif word in ("SENDF", "FEXISTS"):
            fields = arguments.split()  # name count interframe
            self.put_text(STRING_IN1, fields[0] if fields else "")
            self.put_byte(BYTE_IN1, int(fields[1]) if len(fields) > 1 else 1)
            self.put_byte(BYTE_IN2, int(fields[2]) if len(fields) > 2 else 0)
        result = self.api(word)
        print("%s -> %d" % (word, result))
        if result == 0:
            self.outputs(word)


def main():
    if len(sys.argv) != 2:
        print("usage: api_host.py PATH/TO/libtellavix.so < commands", file=sys.stderr)
        return 2
    # Each answer is seen at once through a pipe.
    sys.stdout.reconfigure(line_buffering=True)
    host = Host(sys.argv[1])
    pending = b""
    while True:
        ready, _, _ = select.select([sys.stdin.fileno()], [], [], 0.01)
        if not ready:
            host.api("FSENT")  # lets the library handle its events
            continue
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            break  # the end of the input
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            host.command(line.decode("utf-8", errors="replace"))
    if pending:
        host.command(pending.decode("utf-8", errors="replace"))
    return 0  # the interpreter ends with the library loaded


if __name__ == "__main__":
    sys.exit(main())
