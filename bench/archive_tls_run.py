#!/usr/bin/env python3
"""The archive over TLS against the same archive without it:

    python3 bench/archive_tls_run.py [BUILD [REPETITIONS]]

A course of 30 recordings of 90,000 samples (six channels) of one patient is loaded into two
Orthancs of their own on 127.0.0.1, one plain and one speaking only TLS (its certificate made by
the archive tests' throwaway CA). Then, REPETITIONS times (default 5), each step on the plain
archive and at once on the TLS one, so that both meet the same conditions:
- list: motion-export-cli --archive ... --patient ID --list (the questions, C-FIND),
- get: the same with --fetch-to and -o into empty folders (find, fetch by C-GET, export),
- move: the same by C-MOVE (our storage service receives each recording, over TLS from the TLS
  archive, with our certificate).
Prints the median wall times and the ratio TLS / plain of each. The target: TLS takes at most 1.5
times plain for each. The text files of the two archives must be equal, or the run fails.

BUILD is a build folder with motion-export-cli and make_sample_recordings (default
build-release, as bench/run.sh makes it). Exits 0 when the target holds, 1 when it is missed, 2
when a run fails.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "archive"))
from orthanc import Orthanc, free_port  # noqa: E402
import throwaway_ca  # noqa: E402

RECORDINGS = 30
SAMPLES = 90000
PATIENT = "SAMPLE-0001"  # the sample recordings' patient
CALLING_AE = "MOTIONBENCH"
TARGET = 1.5
STEPS = ("list", "get", "move")


def fail(message):
    print(f"bench/archive_tls_run.py: {message}", file=sys.stderr)
    sys.exit(2)


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        fail(f"failed ({result.returncode}): {' '.join(command)}\n{result.stderr}")
    return result


def seconds(command):
    start = time.perf_counter()
    result = run(command)
    return time.perf_counter() - start, result


def section(name, pacs, **keys):
    lines = [f"[{name}]", "host = 127.0.0.1", f"port = {pacs.dicom_port}",
             f"called_ae = {pacs.aet}", f"calling_ae = {CALLING_AE}"]
    lines += [f"{key} = {value}" for key, value in keys.items()]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) > 3 or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        fail("usage: bench/archive_tls_run.py [BUILD [REPETITIONS]]")
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release"))
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cli = os.path.join(build, "app", "motion-export-cli")
    maker = os.path.join(build, "tools", "make_sample_recordings")
    for program in (cli, maker):
        if not os.access(program, os.X_OK):
            fail(f"{program} is not built")

    with tempfile.TemporaryDirectory() as work:
        recordings = os.path.join(work, "recordings")
        run([maker, recordings, str(SAMPLES), str(RECORDINGS)])
        c = throwaway_ca.make_certificates(os.path.join(work, "ca"))
        plain_move_port, tls_move_port = free_port(), free_port()
        archives = {
            "plain": Orthanc(os.path.join(work, "plain"), modalities={
                CALLING_AE: [CALLING_AE, "127.0.0.1", plain_move_port]}),
            "tls": Orthanc(os.path.join(work, "tls"),
                           tls={"certificate": c.server, "key": c.server_key, "trusted": c.ca},
                           remote_certificate_required=True,
                           modalities={CALLING_AE: {"AET": CALLING_AE, "Host": "127.0.0.1",
                                                    "Port": tls_move_port, "UseDicomTls": True}}),
        }
        try:
            for pacs in archives.values():
                pacs.start()
                for name in sorted(os.listdir(recordings)):
                    pacs.upload(os.path.join(recordings, name))
            config = os.path.join(work, "archives.ini")
            tls_keys = {"tls": "yes", "ca_file": c.ca, "certificate_file": c.server,
                        "key_file": c.server_key}
            with open(config, "w", encoding="utf-8") as file:
                file.write(section("plain-get", archives["plain"], retrieve="get"))
                file.write(section("plain-move", archives["plain"], retrieve="move",
                                   move_port=plain_move_port))
                file.write(section("tls-get", archives["tls"], retrieve="get", **tls_keys))
                file.write(section("tls-move", archives["tls"], retrieve="move",
                                   move_port=tls_move_port, **tls_keys))
            times = {(step, kind): [] for step in STEPS for kind in archives}
            for repetition in range(repetitions):
                for step in STEPS:
                    texts = {}
                    for kind in archives:
                        name = f"{kind}-{'move' if step == 'move' else 'get'}"
                        asking = [cli, "--archives", config, "--archive", name, "--patient",
                                  PATIENT, "-q"]
                        if step == "list":
                            took, result = seconds(asking + ["--list"])
                            texts[kind] = result.stdout.encode()
                        else:
                            folder = os.path.join(work, f"round-{repetition}", step, kind)
                            text = folder + ".txt"
                            # Every destination is tried before the archive is asked: the text
                            # file's folder is there beforehand.
                            os.makedirs(os.path.dirname(folder), exist_ok=True)
                            took, _ = seconds(asking + ["--fetch-to", folder, "-o", text])
                            with open(text, "rb") as written:
                                texts[kind] = written.read()
                        times[(step, kind)].append(took)
                    if texts["plain"] != texts["tls"]:
                        fail(f"the plain and the TLS archive gave different output for {step}")
                shutil.rmtree(os.path.join(work, f"round-{repetition}"), ignore_errors=True)
        finally:
            for pacs in archives.values():
                pacs.stop()

    print(f"{RECORDINGS} recordings of {SAMPLES} samples x 6 channels, plain and TLS, "
          f"median of {repetitions}:")
    print(f"  {'':34} {'plain':>8} {'TLS':>8} {'TLS / plain':>12}")
    met = True
    labels = {"list": "--list (find)", "get": "find, fetch by C-GET, export",
              "move": "find, fetch by C-MOVE, export"}
    for step in STEPS:
        plain = statistics.median(times[(step, "plain")])
        tls = statistics.median(times[(step, "tls")])
        ratio = tls / plain
        met = met and ratio <= TARGET
        print(f"  {labels[step]:34} {plain:7.2f}s {tls:7.2f}s {ratio:12.2f}  (target <= {TARGET})")
    sys.exit(0 if met else 1)


if __name__ == "__main__":
    main()
