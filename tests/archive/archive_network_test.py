"""What motion-export-cli asks of an archive and where it listens, against fake_archive
(fake_archive.cpp), which counts the questions it is asked:

    archive_network_test.py --cli PATH --sample-maker PATH --fake-archive PATH [unittest arguments]

- A patient's series of images (a CT, an RT structure set) are not asked at IMAGE level; series
  of a waveform modality, and those whose Modality is empty or not one this tool knows, are.
- A C-MOVE fetch whose move_port another fetch on this machine already listens on says so.
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None
RUN_SECONDS = 60
PATIENT = "SAMPLE-0001"  # the sample recordings' patient
CT_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.2"
RT_STRUCTURE_SET_STORAGE = "1.2.840.10008.5.1.4.1.1.481.3"
EXPLICIT_LITTLE_ENDIAN = "1.2.840.10008.1.2.1"


def cli(*arguments, cwd=None):
    """Runs motion-export-cli; its exit status, standard output and error."""
    done = subprocess.run([ARGS.cli, *arguments], capture_output=True, text=True,
                          timeout=RUN_SECONDS, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def section(name, port, **keys):
    lines = [f"[{name}]", "host = 127.0.0.1", f"port = {port}", "called_ae = FAKEPACS",
             "calling_ae = MOTION", "timeout = 5"]
    lines += [f"{key} = {value}" for key, value in keys.items()]
    return "\n".join(lines) + "\n"


def files_under(folder):
    return sorted(os.path.join(root, name) for root, _, names in os.walk(folder) for name in names)


def element(group, number, vr, value):
    """One data element in explicit VR little endian, its value padded to an even length."""
    if isinstance(value, str):
        value = value.encode("ascii")
        value += (b"\0" if vr == "UI" else b" ") * (len(value) % 2)
    return struct.pack("<HH2sH", group, number, vr.encode("ascii"), len(value)) + value


def write_instance(path, attributes):
    """A DICOM file of the attributes given ((group, number, VR, value), in tag order): the
    preamble, the file meta information and the data set in explicit VR little endian. Enough
    for an archive to index it; no pixels."""
    sop_class = next(value for group, number, _, value in attributes if (group, number) == (8, 0x16))
    sop_instance = next(value for group, number, _, value in attributes
                        if (group, number) == (8, 0x18))
    meta = (struct.pack("<HH2sHI", 2, 1, b"OB", 0, 2) + b"\0\1" +
            element(2, 2, "UI", sop_class) + element(2, 3, "UI", sop_instance) +
            element(2, 0x10, "UI", EXPLICIT_LITTLE_ENDIAN))
    with open(path, "wb") as out:
        out.write(b"\0" * 128 + b"DICM" + element(2, 0, "UL", struct.pack("<I", len(meta))) +
                  meta + b"".join(element(*attribute) for attribute in attributes))


def image(path, study_uid, series_uid, instance, modality, sop_class):
    write_instance(path, [(8, 0x16, "UI", sop_class),
                          (8, 0x18, "UI", f"{series_uid}.{instance}"),
                          (8, 0x60, "CS", modality),
                          (0x10, 0x10, "PN", "Sample^Patient"),
                          (0x10, 0x20, "LO", PATIENT),
                          (0x20, 0x0D, "UI", study_uid),
                          (0x20, 0x0E, "UI", series_uid),
                          (0x20, 0x11, "IS", "90"),
                          (0x20, 0x13, "IS", str(instance))])


def study_uid_of(path):
    """The StudyInstanceUID of a sample recording (explicit VR little endian, as the sample maker
    writes it)."""
    with open(path, "rb") as recording:
        data = recording.read()
    at = data.index(struct.pack("<HH2s", 0x20, 0x0D, b"UI"))
    length = struct.unpack_from("<H", data, at + 6)[0]
    return data[at + 8:at + 8 + length].rstrip(b"\0 ").decode("ascii")


def with_modality(path, modality):
    """The sample recording at `path` rewritten with another Modality of four characters."""
    with open(path, "rb") as recording:
        data = recording.read()
    original = struct.pack("<HH2sH", 8, 0x60, b"CS", 4) + b"RESP"
    assert data.count(original) == 1, "the sample recording's Modality is not RESP"
    with open(path, "wb") as recording:
        recording.write(data.replace(original, original[:-4] + modality.encode("ascii")))


class questions(unittest.TestCase):
    """Three recordings, one a series each, one with Modality RESP, one OT (other) and one
    empty, beside a CT of five slices and an RT structure set in the same study: the study, its
    series and the three series that may hold recordings are asked (five questions), never the
    CT's or the structure set's; all three recordings are listed."""

    def test_only_series_that_can_hold_waveforms_are_asked_for_their_instances(self):
        with tempfile.TemporaryDirectory() as work:
            made = subprocess.run([ARGS.sample_maker, os.path.join(work, "recordings"), "50", "3"],
                                  check=True, capture_output=True, text=True, timeout=RUN_SECONDS)
            recordings = sorted(made.stdout.split())
            with_modality(recordings[1], "OT  ")
            with_modality(recordings[2], "    ")
            study = study_uid_of(recordings[0])
            others = []
            for instance in range(1, 6):
                others.append(os.path.join(work, f"ct-{instance}.dcm"))
                image(others[-1], study, study + ".90", instance, "CT", CT_IMAGE_STORAGE)
            others.append(os.path.join(work, "structures.dcm"))
            image(others[-1], study, study + ".91", 1, "RTSTRUCT", RT_STRUCTURE_SET_STORAGE)
            log = os.path.join(work, "questions.txt")
            with fake_archive_process.running(ARGS.fake_archive, "stall", "--find-log", log,
                                              "--file", *recordings, *others) as port:
                config = os.path.join(work, "archives.ini")
                with open(config, "w", encoding="utf-8") as out:
                    out.write(section("FAKE", port))
                status, out, err = cli("--archives", config, "--archive", "FAKE", "--patient",
                                       PATIENT, "--list")
            self.assertEqual(status, 0, err)
            listed = out.splitlines()[1:]
            self.assertEqual(len(listed), 3, out)
            with open(log, encoding="ascii") as asked:
                levels = asked.read().split()
            self.assertEqual(levels, ["STUDY", "SERIES", "IMAGE", "IMAGE", "IMAGE"])


class move_port(unittest.TestCase):
    """Two fetches by C-MOVE on one machine: while one receives on move_port, the other ends at
    once with exit status 1, saying that another fetch is receiving there and what to do, and
    leaves nothing in its fetch folder."""

    def test_a_move_port_another_fetch_listens_on_is_said_to_be_taken(self):
        with tempfile.TemporaryDirectory() as work, \
                socket.socket(socket.AF_INET, socket.SOCK_STREAM) as other_fetch:
            made = subprocess.run([ARGS.sample_maker, os.path.join(work, "recordings"), "50", "1"],
                                  check=True, capture_output=True, text=True, timeout=RUN_SECONDS)
            # As DCMTK's storage service listens: on every address of the machine.
            other_fetch.bind(("0.0.0.0", 0))
            other_fetch.listen()
            taken = other_fetch.getsockname()[1]
            with fake_archive_process.running(ARGS.fake_archive, "stall", "--move-port",
                                              str(taken), "--file", *made.stdout.split()) as port:
                config = os.path.join(work, "archives.ini")
                with open(config, "w", encoding="utf-8") as out:
                    out.write(section("PACS", port, retrieve="move", move_port=taken))
                status, out, err = cli("--archives", config, "--archive", "PACS", "--patient",
                                       PATIENT, "--fetch-to", "fetched", "-o", "motion.txt",
                                       cwd=work)
            self.assertEqual(status, 1, err)
            self.assertIn(f"the archive PACS: another fetch from this machine is receiving on "
                          f"port {taken} (move_port), or another program listens there: wait "
                          f"until that fetch has ended and try again, or fetch by C-GET "
                          f"(retrieve = get in [PACS] of {config})", err)
            self.assertNotIn("cannot be listened on", err)
            self.assertEqual(files_under(os.path.join(work, "fetched")), [])
            self.assertFalse(os.path.exists(os.path.join(work, "motion.txt")))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sample-maker", required=True)
    parser.add_argument("--fake-archive", required=True)
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import fake_archive_process  # noqa: E402
    unittest.main(argv=[sys.argv[0], *rest])
