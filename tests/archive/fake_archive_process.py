"""fake_archive (fake_archive.cpp) run for a test on a free loopback port:

    with running(program, "stall", "--file", recording) as port:
        ...

Python's standard library only.
"""
import contextlib
import subprocess
import threading

from orthanc import free_port

LISTEN_SECONDS = 10


@contextlib.contextmanager
def running(program, mode, *arguments, aet="FAKEPACS"):
    """fake_archive in `mode` until the block ends (then killed); yields its port."""
    port = free_port()
    process = subprocess.Popen([program, "--port", str(port), "--aet", aet, "--mode", mode,
                                *arguments],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        first_line = []
        reader = threading.Thread(target=lambda: first_line.append(process.stdout.readline()),
                                  daemon=True)
        reader.start()
        reader.join(timeout=LISTEN_SECONDS)
        if first_line != ["listening\n"]:
            raise AssertionError(f"fake_archive did not say it listens: {first_line}")
        yield port
    finally:
        process.kill()
        process.wait(timeout=10)
        process.stdout.close()
        process.stderr.close()
