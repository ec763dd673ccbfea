#!/usr/bin/env python3
"""Fetching from an archive and exporting, against DCMTK's getscu followed by the export:

    python3 bench/archive_run.py [BUILD [REPETITIONS]]

A course of 30 recordings of 90,000 samples (six channels) of one patient is loaded into an
Orthanc of its own on 127.0.0.1. Then, REPETITIONS times (default 3), one after the other so that
both meet the same conditions, into empty folders:
- ours: motion-export-cli --archive ... --patient ID (find, fetch by C-GET, export), and
- theirs: getscu fetching the same study, then motion-export-cli on the fetched files.
Prints the median wall times and their ratio. The target: ours takes no longer (ratio <= 1).
Both text files must be equal, or the run fails.

BUILD is a build folder with motion-export-cli and make_sample_recordings (default
build-release, as bench/run.sh makes it). getscu comes with Debian's dcmtk package, which this
script installs when it is missing (the benchmark only; the tool and its tests do not need it).
Exits 0 when the target holds, 1 when it is missed, 2 when a run fails.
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
from orthanc import Orthanc  # noqa: E402

RECORDINGS = 30
SAMPLES = 90000
PATIENT = "SAMPLE-0001"  # the sample recordings' patient
CALLING_AE = "MOTIONBENCH"


def fail(message):
    print(f"bench/archive_run.py: {message}", file=sys.stderr)
    sys.exit(2)


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=900, **options)
    if result.returncode != 0:
        fail(f"failed ({result.returncode}): {' '.join(command)}\n{result.stderr}")
    return result


def seconds(command, **options):
    start = time.perf_counter()
    run(command, **options)
    return time.perf_counter() - start


def getscu_program():
    found = shutil.which("getscu")
    if found:
        return found
    print("bench/archive_run.py: installing Debian's dcmtk package for getscu", file=sys.stderr)
    as_root = [] if os.geteuid() == 0 else ["sudo"]
    run(as_root + ["apt-get", "install", "-y", "-qq", "dcmtk"],
        env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
    return shutil.which("getscu") or fail("getscu is still missing")


def main():
    if len(sys.argv) > 3 or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        fail("usage: bench/archive_run.py [BUILD [REPETITIONS]]")
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release"))
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    cli = os.path.join(build, "app", "motion-export-cli")
    maker = os.path.join(build, "tools", "make_sample_recordings")
    for program in (cli, maker):
        if not os.access(program, os.X_OK):
            fail(f"{program} is not built")
    getscu = getscu_program()

    with tempfile.TemporaryDirectory() as work:
        recordings = os.path.join(work, "recordings")
        run([maker, recordings, str(SAMPLES), str(RECORDINGS)])
        with Orthanc(os.path.join(work, "orthanc")) as pacs:
            pacs.start()
            study_uid = None
            for name in sorted(os.listdir(recordings)):
                instance = pacs.upload(os.path.join(recordings, name))
                study_uid = study_uid or pacs.tags(instance)["StudyInstanceUID"]
            archives = os.path.join(work, "archives.ini")
            with open(archives, "w") as file:
                file.write(f"[bench]\nhost = 127.0.0.1\nport = {pacs.dicom_port}\n"
                           f"called_ae = {pacs.aet}\ncalling_ae = {CALLING_AE}\nretrieve = get\n")

            ours_times, theirs_times = [], []
            for repetition in range(repetitions):
                round_folder = os.path.join(work, f"round-{repetition}")
                ours_folder = os.path.join(round_folder, "ours")
                theirs_folder = os.path.join(round_folder, "theirs")
                os.makedirs(ours_folder)
                os.makedirs(theirs_folder)
                ours_text = os.path.join(round_folder, "ours.txt")
                theirs_text = os.path.join(round_folder, "theirs.txt")
                ours_times.append(seconds(
                    [cli, "--archives", archives, "--archive", "bench", "--patient", PATIENT,
                     "--fetch-to", ours_folder, "-q", "-o", ours_text]))

                def theirs():
                    run([getscu, "-aet", CALLING_AE, "-aec", pacs.aet, "127.0.0.1",
                         str(pacs.dicom_port), "-S", "-k", "QueryRetrieveLevel=STUDY",
                         "-k", f"StudyInstanceUID={study_uid}", "-od", theirs_folder])
                    # In the order the sample maker numbered them, which is their recording start.
                    fetched = sorted(os.path.join(theirs_folder, name)
                                     for name in os.listdir(theirs_folder))
                    if len(fetched) != RECORDINGS:
                        fail(f"getscu fetched {len(fetched)} files, not {RECORDINGS}")
                    run([cli, "-q", "-o", theirs_text] + order_by_sample_number(fetched))
                start = time.perf_counter()
                theirs()
                theirs_times.append(time.perf_counter() - start)
                with open(ours_text, "rb") as a, open(theirs_text, "rb") as b:
                    if a.read() != b.read():
                        fail(f"the two text files differ: {ours_text} {theirs_text}")
                shutil.rmtree(round_folder)

    ours, theirs = statistics.median(ours_times), statistics.median(theirs_times)
    ratio = ours / theirs
    print(f"{RECORDINGS} recordings of {SAMPLES} samples x 6 channels, median of {repetitions}:")
    print(f"  motion-export-cli --archive (find, fetch, export)  {ours:8.2f} s")
    print(f"  getscu, then motion-export-cli                     {theirs:8.2f} s")
    print(f"  ratio                                              {ratio:8.2f}  (target <= 1)")
    sys.exit(0 if ratio <= 1.0 else 1)


def order_by_sample_number(paths):
    """getscu names files by SOP instance UID; the samples' UIDs end in their number."""
    return sorted(paths, key=lambda path: int(path.rsplit(".", 1)[-1]))


if __name__ == "__main__":
    main()
