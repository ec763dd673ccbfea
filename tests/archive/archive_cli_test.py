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


def section(name, port, aet, timeout=5, calling_ae="MOTION", **keys):
    lines = [f"[{name}]", "host = 127.0.0.1", f"port = {port}", f"called_ae = {aet}",
             f"calling_ae = {calling_ae}", f"timeout = {timeout}"]
    lines += [f"{key} = {value}" for key, value in keys.items()]
    return "\n".join(lines) + "\n"


def shown(path):
    """A path the program made, as it prints it: under Wine, with Windows' separator throughout."""
    return path.replace("/", "\\") if ARGS.runner else path


def on_disk(printed):
    """A path the program printed, as this (Linux) test opens it."""
    return printed.replace("\\", "/") if ARGS.runner else printed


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
        # DEAF is known to the archive at a port where nothing listens: it cannot be sent to.
        cls.deaf_port = orthanc.free_port()
        cls.pacs = orthanc.Orthanc(os.path.join(cls.folder.name, "pacs"),
                                   modalities={"MOTION": ["MOTION", "127.0.0.1", cls.move_port],
                                               "DEAF": ["DEAF", "127.0.0.1", cls.deaf_port]})
        cls.pacs.start()
        for name in sorted(os.listdir(cls.recordings)):
            cls.pacs.upload(os.path.join(cls.recordings, name))
        instance = cls.pacs.instances()[0]
        tags = cls.pacs.tags(instance["ID"] if isinstance(instance, dict) else instance)
        cls.patient, cls.study_date = tags["PatientID"], tags["StudyDate"]
        cls.config = os.path.join(cls.folder.name, "archives.ini")
        cls.missing_ca = os.path.join(cls.folder.name, "no such ca.pem")
        with open(cls.config, "w", encoding="utf-8") as config:
            # A section with a fault comes first: every test here runs with it in the file.
            config.write(section("BROKEN", cls.pacs.dicom_port, cls.pacs.aet, tls="yes",
                                 ca_file=cls.missing_ca))
            config.write(section("GET", cls.pacs.dicom_port, cls.pacs.aet))
            config.write(section("MOVE", cls.pacs.dicom_port, cls.pacs.aet, retrieve="move",
                                 move_port=cls.move_port))
            config.write(section("WRONGAE", cls.pacs.dicom_port, "NOTORTHANC"))
            config.write(section("GONE", orthanc.free_port(), "NOBODY"))
            # C-MOVEs the archive cannot deliver: to an AE title it does not know, and to one it
            # knows at a port where nothing listens.
            config.write(section("STRANGER", cls.pacs.dicom_port, cls.pacs.aet, retrieve="move",
                                 move_port=cls.move_port, calling_ae="STRANGER"))
            config.write(section("DEAF", cls.pacs.dicom_port, cls.pacs.aet, retrieve="move",
                                 move_port=cls.move_port, calling_ae="DEAF"))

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

    def test_a_faulty_section_stops_only_its_own_archive(self):
        fault = f"{self.config}: [BROKEN] ca_file: names \"{self.missing_ca}\", which cannot be read"
        for arguments in (("--archives-check", "BROKEN"),
                          ("--archive", "BROKEN", "--patient", self.patient, "--list")):
            with self.subTest(arguments=arguments):
                status, out, err = cli("--archives", self.config, *arguments)
                self.assertEqual((status, out, err), (1, "", f"motion-export-cli: {fault}\n"))
        status, out, err = cli("--archives", self.config, "--archives-check", "GET")
        self.assertEqual(status, 0, err)
        self.assertIn("the echo (C-ECHO) succeeded", out)
        status, out, err = cli("--archives", self.config, "--archives-check", "NOPE")
        self.assertEqual(status, 1)
        self.assertEqual(err, f"motion-export-cli: {self.config}: no archive [NOPE] is "
                              "configured, only [BROKEN], [GET], [MOVE], [WRONGAE], [GONE], "
                              "[STRANGER] and [DEAF]\n")

    def test_spaces_at_either_end_of_the_patient_id_are_not_significant(self):
        for typed in (self.patient + " ", " " + self.patient, "  " + self.patient + "  "):
            with self.subTest(patient=typed):
                status, out, err = cli("--archives", self.config, "--archive", "GET",
                                       "--patient", typed, "--list")
                self.assertEqual(status, 0, err)
                self.assertEqual([line.split("\t")[0] for line in out.splitlines()[1:]],
                                 [self.patient] * 2)
        with tempfile.TemporaryDirectory() as work:
            status, out, err = cli("--archives", self.config, "--archive", "GET", "--patient",
                                   self.patient + " ", "--fetch-to", work, "-q")
            self.assertEqual(status, 0, err)
            self.assertEqual(os.listdir(work), [self.patient])

    def test_every_destination_is_tried_before_the_archive_is_asked(self):
        with tempfile.TemporaryDirectory() as work:
            plain = os.path.join(work, "plain.txt")
            with open(plain, "w", encoding="utf-8") as out:
                out.write("a file, not a folder\n")
            missing = os.path.join(work, "no such folder")
            fetched = os.path.join(work, "fetched")
            os.makedirs(fetched)
            # A file where the patient's folder in the fetch folder goes.
            taken = os.path.join(work, "taken")
            os.makedirs(taken)
            with open(os.path.join(taken, self.patient), "w", encoding="utf-8") as out:
                out.write("a file where a folder goes\n")
            into = "the recordings cannot be fetched into"
            again = "; choose another folder with --fetch-to DIR"
            cases = [
                (("--fetch-to", plain),
                 f'{into} "{plain}": "{shown(plain)}" is a file, not a folder{again}'),
                (("--fetch-to", os.path.join(plain, "deeper")),
                 f'{into} "{os.path.join(plain, "deeper")}": "{shown(plain)}" is a file, not a '
                 f'folder{again}'),
                (("--fetch-to", taken), f'{into} "{taken}": '
                 f'"{shown(os.path.join(taken, self.patient))}" is a file, not a folder{again}'),
            ]
            for option in ("-o", "--summary", "--report", "--report-dicom", "--plot"):
                target = os.path.join(missing, "out.pdf")
                named = "--output" if option == "-o" else option
                cases.append(((option, target, "--fetch-to", fetched),
                              f'{named} "{target}" cannot be written: there is no folder "{missing}"'))
            if sys.platform.startswith("linux") and not ARGS.runner:
                # /sys takes no new file from anyone, root included.
                refused = self.unwritable("/sys")
                cases.append((("--fetch-to", "/sys/fetched"), f'{into} "/sys/fetched": no file can '
                              f'be created in the folder "/sys" ({refused}){again}'))
            for arguments, message in cases:
                with self.subTest(arguments=arguments):
                    status, out, err = self.archive("GET", *arguments)
                    self.assertEqual((status, out), (2, ""), err)
                    self.assertTrue(err.startswith(f"motion-export-cli: {message}\nUsage: "), err)
                    self.assertEqual(files_under(fetched), [])
                    self.assertEqual(files_under(taken), [os.path.join(taken, self.patient)])
            if sys.platform.startswith("linux") and not ARGS.runner:
                # Fetched into the current folder, and it takes no file.
                status, out, err = cli("--archives", self.config, "--archive", "GET",
                                       "--patient", self.patient, cwd="/sys")
                self.assertEqual((status, out), (2, ""), err)
                self.assertTrue(err.startswith(f'motion-export-cli: {into} the current folder '
                                               f'"/sys": no file can be created in the folder '
                                               f'"/sys" ({refused}){again}\n'), err)

    @staticmethod
    def unwritable(folder):
        """The system's words for a file that cannot be made in `folder`."""
        try:
            with open(os.path.join(folder, "motion-export-test"), "x"):
                pass
        except OSError as refused:
            return refused.strerror
        raise AssertionError(f"{folder} took a new file")

    def test_a_move_the_archive_cannot_deliver_says_what_to_ask_its_administrator(self):
        cases = [("STRANGER", "it may not know our AE title \"STRANGER\" at this machine's address "
                  f"and move_port {self.move_port}; ask its administrator"),
                 ("DEAF", "it may not know our AE title \"DEAF\" at this machine's address and "
                  f"move_port {self.move_port}; ask its administrator")]
        for name, words in cases:
            with self.subTest(archive=name), tempfile.TemporaryDirectory() as work:
                status, out, err = self.archive(name, "--fetch-to", work)
                self.assertEqual((status, out), (1, ""), err)
                self.assertIn(f"the archive {name} did not send recording 1 of 2 (status 0x", err)
                self.assertTrue(err.endswith(words + "\n"), err)
                self.assertEqual(files_under(work), [])

    def test_the_run_ends_saying_what_it_wrote_that_was_not_named(self):
        with tempfile.TemporaryDirectory() as work:
            status, out, err = self.archive("GET", "--fetch-to", work)
            self.assertEqual(status, 0, err)
            fetched = [line[len("Fetching - "):] for line in out.splitlines()
                       if line.startswith("Fetching - ")]
            self.assertEqual(len(fetched), 2, out)
            first = min(fetched)  # named after their start: the first in the export's order
            text = os.path.splitext(first)[0] + ".txt"
            self.assertEqual(out.splitlines()[-1], f"Written - {text}")
            self.assertEqual(out.count("Written - "), 1)
            self.assertTrue(os.path.getsize(on_disk(text)) > 0)
            # One separator throughout: the folder given, the patient's folder and the file's name.
            self.assertEqual(text, shown(os.path.join(work, self.patient, os.path.basename(
                on_disk(text)))))
            # Named with -o, it is not said again; a second run, fetching nothing, says it too.
            status, out, err = self.archive("GET", "--fetch-to", work, "-o",
                                            os.path.join(work, "named.txt"))
            self.assertEqual(status, 0, err)
            self.assertNotIn("Written - ", out)
            status, out, err = self.archive("GET", "--fetch-to", work)
            self.assertEqual((status, out.splitlines()[-1]), (0, f"Written - {text}"), err)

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

    def run_against(self, mode, method, *arguments, fake=(), timeout=TIMEOUT,
                    knows_move_port=True):
        """motion-export-cli against fake_archive in `mode`, in a new folder: (status, out, err,
        seconds, folder); the fetch folder is FOLDER/fetched, the text file FOLDER/motion.txt.
        Unless it `knows_move_port`, the archive answers a C-MOVE with 0xA801 (destination
        unknown)."""
        work = tempfile.mkdtemp(dir=self.folder.name)
        move_port = orthanc.free_port()
        told = ("--move-port", str(move_port)) if knows_move_port else ()
        with fake_archive_process.running(ARGS.fake_archive, mode, *fake, *told) as port:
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
                  "than SAMPLE-0001: nothing of it was kept")]
        for mode, method, arguments, words in cases:
            with self.subTest(mode=mode, method=method, arguments=arguments):
                status, out, err, _, work = self.run_against(
                    mode, method, "--archive", "FAKE", "--patient", SAMPLE_PATIENT, *arguments,
                    fake=("--patient", SAMPLE_PATIENT, "--file", self.recordings[0]))
                self.assertEqual((status, out), (1, ""), err)
                self.assertIn("the archive FAKE ", err)
                self.assertIn(words, err)
                self.assertEqual(files_under(work), [])

    def test_a_move_destination_the_archive_does_not_know_says_what_to_ask_for(self):
        status, out, err, _, work = self.run_against(
            "stall", "MOVE", "--archive", "FAKE", "--patient", SAMPLE_PATIENT, "--fetch-to",
            "fetched", fake=("--file", *self.recordings), knows_move_port=False)
        self.assertEqual((status, out), (1, ""), err)
        self.assertRegex(err, r'^motion-export-cli: the archive FAKE does not know our AE title '
                              r'"MOTION" as a move destination \(status 0xA801 \(move destination '
                              r'unknown\)\): ask its administrator to add it, with this machine\'s '
                              r'address and move_port \d+\n$')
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
        # A certificate made for clients only cannot be shown by the service the archive sends
        # to over TLS: the archive refuses it, and the run says why.
        for_clients = {"certificate_file": c.client, "key_file": c.client_key}
        cases = [(ours, 0, ""),
                 ({}, 1, "certificate_file: is missing (with tls = yes, retrieve = move needs "
                  "our certificate"),
                 (for_clients, 1, "the archive PACS did not send recording 1 of 2 (status 0x"),
                 (for_clients, 1, f": over TLS it sends to us as to a TLS server, and our "
                  f"certificate_file \"{c.client}\" is made for clients only (its extended key "
                  "usage lacks serverAuth); ask for a certificate that has it\n")]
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
            # The mover wants a certificate of ours, and none is configured.
            ("mover", {"tls": "yes", "ca_file": c.ca}, 1,
             "the archive PACS ended the TLS connection after showing its certificate: it may "
             "want a certificate of ours; set certificate_file and key_file in [PACS] of "
             f"{os.path.join(self.folder.name, 'tls.ini')} to one it trusts"),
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
