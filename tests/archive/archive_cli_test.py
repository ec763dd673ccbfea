"""motion-export-cli against real archives: Orthanc on free loopback ports (tests/archive's
orthanc.py), plain and over TLS with throwaway certificates (throwaway_ca.py).

    archive_cli_test.py --cli PATH --sample-maker PATH [--runner PREFIX] [unittest arguments]

--runner is a command put before the program (empty on Linux; Wine for the Windows build), kept
apart from its path.
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

ARGS = None
RUN_SECONDS = 60


def cli(*arguments, cwd=None):
    """Runs motion-export-cli; its exit status, standard output and error."""
    command = shlex.split(ARGS.runner) + [ARGS.cli, *arguments]
    done = subprocess.run(command, capture_output=True, text=True, timeout=RUN_SECONDS, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def section(name, port, aet, **keys):
    lines = [f"[{name}]", "host = 127.0.0.1", f"port = {port}", f"called_ae = {aet}",
             "calling_ae = MOTION", "timeout = 5"]
    lines += [f"{key} = {value}" for key, value in keys.items()]
    return "\n".join(lines) + "\n"


def files_under(folder):
    return sorted(os.path.join(root, name) for root, _, names in os.walk(folder) for name in names)


class plain_archive(unittest.TestCase):
    """One Orthanc holding two sample recordings, asked by C-GET and by C-MOVE."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.recordings = os.path.join(cls.folder.name, "recordings")
        subprocess.run([ARGS.sample_maker, cls.recordings, "50", "2"], check=True,
                       capture_output=True, timeout=RUN_SECONDS)
        cls.move_port = orthanc.free_port()
        cls.pacs = orthanc.Orthanc(os.path.join(cls.folder.name, "pacs"),
                                   modalities={"MOTION": ["MOTION", "127.0.0.1", cls.move_port]})
        cls.pacs.start()
        for name in sorted(os.listdir(cls.recordings)):
            cls.pacs.upload(os.path.join(cls.recordings, name))
        instance = cls.pacs.instances()[0]
        tags = cls.pacs.tags(instance["ID"] if isinstance(instance, dict) else instance)
        cls.patient, cls.study_date = tags["PatientID"], tags["StudyDate"]
        cls.config = os.path.join(cls.folder.name, "archives.ini")
        with open(cls.config, "w", encoding="utf-8") as config:
            config.write(section("GET", cls.pacs.dicom_port, cls.pacs.aet))
            config.write(section("MOVE", cls.pacs.dicom_port, cls.pacs.aet, retrieve="move",
                                 move_port=cls.move_port))
            config.write(section("WRONGAE", cls.pacs.dicom_port, "NOTORTHANC"))
            config.write(section("GONE", orthanc.free_port(), "NOBODY"))

    @classmethod
    def tearDownClass(cls):
        cls.pacs.stop()
        cls.folder.cleanup()

    def archive(self, name, *arguments):
        return cli("--archives", self.config, "--archive", name, "--patient", self.patient,
                   *arguments)

    def test_list_takes_the_date_range_either_end_open(self):
        day = int(self.study_date)
        cases = [((), 2), (("--from", str(day)), 2), (("--to", str(day)), 2),
                 (("--from", str(day - 1), "--to", str(day + 1)), 2), (("--from", str(day + 1)), 0),
                 (("--to", str(day - 1)), 0)]
        for dates, count in cases:
            with self.subTest(dates=dates):
                status, out, err = self.archive("GET", *dates, "--list")
                lines = out.splitlines()
                if count == 0:
                    self.assertEqual((status, out), (1, ""))
                    self.assertIn("holds no waveform recording", err)
                    continue
                self.assertEqual(status, 0, err)
                self.assertEqual(lines[0].split("\t")[0], "patient_id")
                self.assertEqual(len(lines), 1 + count)
                self.assertTrue(all(line.split("\t")[0] == self.patient for line in lines[1:]))

    def test_get_and_move_fetch_and_export_as_the_files_given_as_arguments(self):
        for method in ("GET", "MOVE"):
            with self.subTest(method=method), tempfile.TemporaryDirectory() as work:
                fetched = os.path.join(work, "fetched")
                text = os.path.join(work, "archive.txt")
                status, out, err = self.archive(method, "--fetch-to", fetched, "-o", text)
                self.assertEqual(status, 0, err)
                files = files_under(fetched)
                self.assertEqual(len(files), 2)
                self.assertEqual(out.count("Fetching - "), 2)
                self.assertTrue(all(not os.path.basename(f).startswith(".") for f in files))
                direct = os.path.join(work, "direct.txt")
                status, _, err = cli("-q", "-o", direct, *files)
                self.assertEqual(status, 0, err)
                with open(text, "rb") as one, open(direct, "rb") as other:
                    self.assertEqual(one.read(), other.read())
                # A second fetch finds them there and fetches nothing.
                status, out, err = self.archive(method, "--fetch-to", fetched, "-o", text)
                self.assertEqual(status, 0, err)
                self.assertNotIn("Fetching - ", out)
                self.assertEqual(files_under(fetched), files)

    def test_an_archive_not_there_or_refusing_our_ae_title_ends_with_a_message(self):
        cases = [("GONE", "cannot be reached"), ("WRONGAE", "refused the association")]
        for name, words in cases:
            with self.subTest(archive=name), tempfile.TemporaryDirectory() as work:
                status, out, err = self.archive(name, "--fetch-to", work)
                self.assertEqual(status, 1)
                self.assertIn(f"the archive {name}", err)
                self.assertIn(words, err)
                self.assertEqual(files_under(work), [])


class tls_archive(unittest.TestCase):
    """Orthanc over TLS with a good and an expired certificate, and one without TLS."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.certificates = throwaway_ca.make_certificates(os.path.join(cls.folder.name, "ca"))
        c = cls.certificates
        cls.archives = {
            "good": orthanc.Orthanc(os.path.join(cls.folder.name, "good"),
                                    tls={"certificate": c.server, "key": c.server_key, "trusted": c.ca}),
            "expired": orthanc.Orthanc(os.path.join(cls.folder.name, "expired"),
                                       tls={"certificate": c.expired, "key": c.expired_key,
                                            "trusted": c.ca}),
            "plain": orthanc.Orthanc(os.path.join(cls.folder.name, "plain")),
        }
        for archive in cls.archives.values():
            archive.start()

    @classmethod
    def tearDownClass(cls):
        for archive in cls.archives.values():
            archive.stop()
        cls.folder.cleanup()

    def check(self, archive, **keys):
        config = os.path.join(self.folder.name, "tls.ini")
        pacs = self.archives[archive]
        with open(config, "w", encoding="utf-8") as out:
            out.write(section("PACS", pacs.dicom_port, pacs.aet, **keys))
        return cli("--archives", config, "--archives-check", "PACS")

    def test_the_certificate_is_verified_and_never_left_for_a_plain_connection(self):
        c = self.certificates
        cases = [
            ("good", {"tls": "yes", "ca_file": c.ca}, 0, "the echo (C-ECHO) succeeded"),
            ("good", {"tls": "yes", "ca_file": c.other_ca}, 1, "does not verify against ca_file"),
            ("expired", {"tls": "yes", "ca_file": c.ca}, 1, "its TLS certificate has expired"),
            ("good", {"tls": "no"}, 1, "it may expect TLS on port"),
            ("plain", {"tls": "yes", "ca_file": c.ca}, 1, "during the TLS handshake"),
        ]
        for archive, keys, expected, words in cases:
            with self.subTest(archive=archive, keys=keys):
                status, out, err = self.check(archive, **keys)
                self.assertEqual(status, expected, err)
                self.assertIn(words, out + err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sample-maker", required=True)
    parser.add_argument("--runner", default="")
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import orthanc  # noqa: E402
    import throwaway_ca  # noqa: E402
    unittest.main(argv=[sys.argv[0], *rest])
