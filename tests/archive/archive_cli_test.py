"""motion-export-cli against real archives: Orthanc on free loopback ports (tests/archive's
orthanc.py), plain and over TLS with throwaway certificates (throwaway_ca.py), and fake_archive
for what a real archive does not do on demand.

    archive_cli_test.py --cli PATH --sample-maker PATH --fake-archive PATH --store-run PATH
                        [--runner PREFIX] [unittest arguments]

--runner is a command put before the program (empty on Linux; Wine for the Windows build), kept
apart from its path.
"""
import argparse
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
RUN_SECONDS = 60


def cli(*arguments, cwd=None):
    """Runs motion-export-cli; its exit status, standard output and error."""
    done = subprocess.run(cli_command(*arguments), capture_output=True, text=True, timeout=RUN_SECONDS, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def slack_seconds():
    return SLACK_SECONDS + (WINE_SLACK_SECONDS if ARGS.runner else 0)


def cli_command(*arguments):
    return shlex.split(ARGS.runner) + [ARGS.cli, *arguments]


def section(name, port, aet, timeout=5, **keys):
    lines = [f"[{name}]", "host = 127.0.0.1", f"port = {port}", f"called_ae = {aet}",
             "calling_ae = MOTION", f"timeout = {timeout}"]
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


SAMPLE_PATIENT = "SAMPLE-0001"
TIMEOUT = 3        # the fake archives' timeout, seconds
SLACK_SECONDS = 6  # what a run may take beyond it (start, the find, the export's start)
WINE_SLACK_SECONDS = 6  # and under Wine, its own start and stop


def sample_recordings(folder, count=2):
    """Sample recordings of SAMPLE_PATIENT made by the project's sample maker: their paths."""
    made = subprocess.run([ARGS.sample_maker, folder, "50", str(count)], check=True,
                          capture_output=True, text=True, timeout=RUN_SECONDS)
    return sorted(made.stdout.split())


class misbehaving_archive(unittest.TestCase):
    """fake_archive stalling, silent or answering another patient: each run ends within the
    archive's timeout and a few seconds, with a message naming the archive, exit status 1 and
    nothing left in the fetch folder, neither a file that looks whole nor a temporary one."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.recordings = sample_recordings(os.path.join(cls.folder.name, "recordings"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_against(self, mode, method, *arguments, fake=(), timeout=TIMEOUT):
        """motion-export-cli against fake_archive in `mode`, in a new folder: (status, out, err,
        seconds, folder); the fetch folder is FOLDER/fetched, the text file FOLDER/motion.txt."""
        work = tempfile.mkdtemp(dir=self.folder.name)
        move_port = orthanc.free_port()
        with fake_archive_process.running(ARGS.fake_archive, mode, *fake,
                                          "--move-port", str(move_port)) as port:
            config = os.path.join(work, "archives.ini")
            keys = {"retrieve": "move", "move_port": move_port} if method == "MOVE" else {}
            with open(config, "w", encoding="utf-8") as out:
                out.write(section("FAKE", port, "FAKEPACS", timeout=timeout, **keys))
            started = time.monotonic()
            status, out, err = cli("--archives", config, *arguments, cwd=work)
            seconds = time.monotonic() - started
        os.remove(config)
        return status, out, err, seconds, work

    def fetch(self, mode, method, fake=()):
        return self.run_against(mode, method, "--archive", "FAKE", "--patient", SAMPLE_PATIENT,
                                "--fetch-to", "fetched", "-o", "motion.txt", fake=fake)

    def test_an_archive_that_stops_mid_fetch_is_left_after_its_timeout(self):
        for method in ("GET", "MOVE"):
            with self.subTest(method=method):
                status, out, err, seconds, work = self.fetch(
                    "stall", method, fake=("--file", *self.recordings))
                self.assertEqual(status, 1, err)
                self.assertLess(seconds, TIMEOUT + slack_seconds())
                self.assertIn(f"the archive FAKE: it did not answer within {TIMEOUT} seconds "
                              "while fetching recording 1 of 2", err)
                self.assertNotIn("Fetching - ", out)
                self.assertEqual(files_under(work), [])

    def test_a_silent_archive_is_left_after_its_timeout(self):
        asking = ("--archive", "FAKE", "--patient", SAMPLE_PATIENT)
        cases = [("--archives-check", "FAKE"), (*asking, "--list"),
                 (*asking, "--fetch-to", "fetched", "-o", "motion.txt")]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                status, out, err, seconds, work = self.run_against("silent", "GET", *arguments)
                self.assertEqual(status, 1, err)
                self.assertLess(seconds, TIMEOUT + slack_seconds())
                self.assertIn(f"the archive FAKE at 127.0.0.1:", err)
                self.assertIn(f"accepted the connection but did not answer within {TIMEOUT} "
                              "seconds", err)
                self.assertEqual(files_under(work), [])

    def test_another_patients_answer_is_refused_and_nothing_of_it_kept(self):
        listing = ("--list",)
        fetching = ("--fetch-to", "fetched", "-o", "motion.txt")
        cases = [("wrong-patient", "GET", listing, "answered the question for the patient's "
                  "studies with a recording of another patient than SAMPLE-0001"),
                 ("wrong-patient", "GET", fetching, "with a recording of another patient"),
                 ("wrong-patient-file", "GET", fetching, "sent a recording of another patient "
                  "than SAMPLE-0001: nothing of it was kept"),
                 ("wrong-patient-file", "MOVE", fetching, "sent a recording of another patient "
                  "than SAMPLE-0001: nothing of it was kept"),
                 # The same ID of another issuer is another patient.
                 ("two-issuers", "GET", listing, "answered the question for the patient's "
                  "studies with a recording of another patient than SAMPLE-0001 (issuer "
                  "HOSP-A): nothing is listed or fetched"),
                 ("two-issuers", "GET", fetching, "with a recording of another patient than "
                  "SAMPLE-0001 (issuer HOSP-A)"),
                 ("other-issuer-file", "GET", fetching, "sent a recording of another patient "
                  "than SAMPLE-0001 (issuer HOSP-A): nothing of it was kept"),
                 ("other-issuer-file", "MOVE", fetching, "sent a recording of another patient "
                  "than SAMPLE-0001 (issuer HOSP-A): nothing of it was kept")]
        for mode, method, arguments, words in cases:
            with self.subTest(mode=mode, method=method, arguments=arguments):
                status, out, err, _, work = self.run_against(
                    mode, method, "--archive", "FAKE", "--patient", SAMPLE_PATIENT, *arguments,
                    fake=("--patient", SAMPLE_PATIENT, "--file", self.recordings[0]))
                self.assertEqual((status, out), (1, ""), err)
                self.assertIn("the archive FAKE ", err)
                self.assertIn(words, err)
                self.assertEqual(files_under(work), [])

    def test_an_interrupted_fetch_leaves_nothing_that_looks_whole(self):
        cases = [(signal.SIGINT, "GET"), (signal.SIGTERM, "GET"), (signal.SIGINT, "MOVE"),
                 (signal.SIGTERM, "MOVE")]
        if ARGS.runner:
            # Windows has no signals: Ctrl+C reaches a console program through its console, which
            # the program has none of under this test, and a signal sent to Wine from outside
            # reaches it as nothing a Windows program can answer.
            self.skipTest("no console Ctrl+C can be sent to a program under Wine from outside")
        for number, method in cases:
            with self.subTest(signal=number.name, method=method):
                self.interrupt_mid_fetch(number, method)

    def interrupt_mid_fetch(self, number, method):
        """A fetch from a stalling archive with a long timeout, interrupted once the first
        recording has arrived (as a temporary file): it ends at once, with 128 + the signal's
        number, saying it was cancelled, and the temporary file is gone."""
        work = tempfile.mkdtemp(dir=self.folder.name)
        fetched = os.path.join(work, "fetched")
        move_port = orthanc.free_port()
        with fake_archive_process.running(ARGS.fake_archive, "stall", "--file", *self.recordings,
                                          "--move-port", str(move_port)) as port:
            config = os.path.join(self.folder.name, "interrupted.ini")
            keys = {"retrieve": "move", "move_port": move_port} if method == "MOVE" else {}
            with open(config, "w", encoding="utf-8") as out:
                out.write(section("FAKE", port, "FAKEPACS", timeout=60, **keys))
            run = subprocess.Popen(cli_command("--archives", config, "--archive", "FAKE",
                                               "--patient", SAMPLE_PATIENT, "--fetch-to", fetched,
                                               "-o", os.path.join(work, "motion.txt")),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                deadline = time.monotonic() + 20
                while not files_under(fetched) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(len(files_under(fetched)), 1, "the first recording did not come")
                self.assertTrue(os.path.basename(files_under(fetched)[0]).startswith("."))
                run.send_signal(number)
                started = time.monotonic()
                out, err = run.communicate(timeout=20)
                self.assertLess(time.monotonic() - started, 5)
            finally:
                if run.poll() is None:
                    run.kill()
                    run.communicate()
        self.assertEqual(run.returncode, 128 + number, err)
        self.assertIn("the fetch from the archive FAKE was cancelled", err)
        self.assertEqual(files_under(work), [])


class storing(unittest.TestCase):
    """store_into_archive (the filing of a session report): a document taken is in the archive;
    one refused is an error naming the archive and the status."""

    def test_a_stored_document_is_in_the_archive_and_a_refusal_says_its_status(self):
        with tempfile.TemporaryDirectory() as work:
            document = sample_recordings(os.path.join(work, "recordings"), 1)[0]
            config = os.path.join(work, "archives.ini")
            with orthanc.Orthanc(os.path.join(work, "pacs")) as pacs, \
                    fake_archive_process.running(ARGS.fake_archive, "refuse-store") as refusing:
                with open(config, "w", encoding="utf-8") as out:
                    out.write(section("PACS", pacs.dicom_port, pacs.aet))
                    out.write(section("REFUSING", refusing, "FAKEPACS"))
                store = [*shlex.split(ARGS.runner), ARGS.store_run, config]
                done = subprocess.run(store + ["PACS", document], capture_output=True,
                                      text=True, timeout=RUN_SECONDS)
                self.assertEqual(done.returncode, 0, done.stderr)
                held = pacs.instances()
                self.assertEqual(len(held), 1)
                with open(document, "rb") as original:
                    self.assertEqual(pacs.file(held[0]["ID"]), original.read())
                done = subprocess.run(store + ["REFUSING", document], capture_output=True,
                                      text=True, timeout=RUN_SECONDS)
                self.assertEqual(done.returncode, 1)
                self.assertIn(f"the archive REFUSING refused {document}: status 0xA700 "
                              "(out of resources)", done.stderr)


class tls_archive(unittest.TestCase):
    """Orthanc over TLS with a good and an expired certificate, and one without TLS."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        # In a folder named beyond every ANSI code page, so that on Windows the certificates are
        # read by their names as written.
        cls.certificates = throwaway_ca.make_certificates(os.path.join(cls.folder.name, "ca Ω"))
        c = cls.certificates
        cls.archives = {
            "good": orthanc.Orthanc(os.path.join(cls.folder.name, "good"),
                                    tls={"certificate": c.server, "key": c.server_key, "trusted": c.ca}),
            "expired": orthanc.Orthanc(os.path.join(cls.folder.name, "expired"),
                                       tls={"certificate": c.expired, "key": c.expired_key,
                                            "trusted": c.ca}),
            "plain": orthanc.Orthanc(os.path.join(cls.folder.name, "plain")),
        }
        # The mover sends to our storage service over TLS, and trusts it through the CA.
        cls.move_port = orthanc.free_port()
        cls.archives["mover"] = orthanc.Orthanc(
            os.path.join(cls.folder.name, "mover"),
            tls={"certificate": c.server, "key": c.server_key, "trusted": c.ca},
            remote_certificate_required=True,
            modalities={"MOTION": {"AET": "MOTION", "Host": "127.0.0.1", "Port": cls.move_port,
                                   "UseDicomTls": True}})
        for archive in cls.archives.values():
            archive.start()
        for recording in sample_recordings(os.path.join(cls.folder.name, "recordings")):
            cls.archives["mover"].upload(recording)

    @classmethod
    def tearDownClass(cls):
        for archive in cls.archives.values():
            archive.stop()
        cls.folder.cleanup()

    def check(self, archive, **keys):
        return cli("--archives", self.configure(archive, **keys), "--archives-check", "PACS")

    def configure(self, archive, **keys):
        config = os.path.join(self.folder.name, "tls.ini")
        pacs = self.archives[archive]
        with open(config, "w", encoding="utf-8") as out:
            out.write(section("PACS", pacs.dicom_port, pacs.aet, **keys))
        return config

    def test_a_move_over_tls_is_received_over_tls_with_our_certificate(self):
        c = self.certificates
        move = {"retrieve": "move", "move_port": self.move_port, "tls": "yes", "ca_file": c.ca}
        ours = {"certificate_file": c.server, "key_file": c.server_key}
        cases = [(ours, 0, ""),
                 ({}, 1, "certificate_file: is missing (with tls = yes, retrieve = move needs "
                  "our certificate")]
        for keys, expected, words in cases:
            with self.subTest(keys=keys), tempfile.TemporaryDirectory() as work:
                config = self.configure("mover", **move, **keys)
                status, out, err = cli("--archives", config, "--archive", "PACS", "--patient",
                                       SAMPLE_PATIENT, "--fetch-to", "fetched", "-o",
                                       "motion.txt", cwd=work)
                self.assertEqual(status, expected, err)
                self.assertIn(words, err)
                fetched = files_under(os.path.join(work, "fetched"))
                self.assertEqual(len(fetched), 2 if expected == 0 else 0)
                self.assertEqual(out.count("Fetching - "), len(fetched))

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
    parser.add_argument("--fake-archive", required=True)
    parser.add_argument("--store-run", required=True)
    parser.add_argument("--runner", default="")
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import fake_archive_process  # noqa: E402
    import orthanc  # noqa: E402
    import throwaway_ca  # noqa: E402
    unittest.main(argv=[sys.argv[0], *rest])
