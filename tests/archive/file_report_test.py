"""motion-export-cli --file-report against a real Orthanc (tests/archive's orthanc.py): the session
report, as a DICOM document, stored into the archive the recordings were fetched from, where it
joins their patient and study; and archives that refuse it (Orthanc closing the association,
fake_archive answering a failure status), which leave the files written.

    file_report_test.py --cli PATH --sample-maker PATH --fake-archive PATH [unittest arguments]
"""
import argparse
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None
RUN_SECONDS = 120
ENCAPSULATED_PDF = "1.2.840.10008.5.1.4.1.1.104.1"


def cli(*arguments, environment=None):
    """Runs motion-export-cli; its exit status, standard output and error."""
    done = subprocess.run(shlex.split(ARGS.runner) + [ARGS.cli, *arguments], capture_output=True, text=True,
                          timeout=RUN_SECONDS, env=environment)
    return done.returncode, done.stdout, done.stderr


def section(name, port, aet):
    return "\n".join([f"[{name}]", "host = 127.0.0.1", f"port = {port}", f"called_ae = {aet}",
                      "calling_ae = MOTION", "timeout = 10"]) + "\n"


def data_set_of(dicom_bytes):
    """A DICOM file's data set: what follows its file meta information, whose group length
    (0002,0000, UL) comes first after the preamble and "DICM"."""
    if dicom_bytes[128:132] != b"DICM" or dicom_bytes[132:138] != b"\x02\x00\x00\x00UL":
        raise AssertionError("not a DICOM file with a meta information group length")
    (group_length,) = struct.unpack_from("<I", dicom_bytes, 140)
    return dicom_bytes[144 + group_length:]


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def refusing_orthanc(folder):
    """An Orthanc that takes no C-STORE from an AE it does not know (ours): it aborts the
    association, as an archive does that lets this workstation fetch but not file documents."""
    class refusing(orthanc.Orthanc):
        def configuration(self):
            config = super().configuration()
            config["DicomAlwaysAllowStore"] = False
            return config
    return refusing(folder)


class file_report(unittest.TestCase):
    """Two Orthancs holding the two sample recordings: one that takes the report, one that
    refuses it."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        recordings = cls.recordings = os.path.join(cls.folder.name, "recordings")
        subprocess.run([ARGS.sample_maker, recordings, "50", "2"], check=True,
                       capture_output=True, timeout=RUN_SECONDS)
        cls.taking = orthanc.Orthanc(os.path.join(cls.folder.name, "taking"))
        cls.refusing = refusing_orthanc(os.path.join(cls.folder.name, "refusing"))
        cls.config = os.path.join(cls.folder.name, "archives.ini")
        with open(cls.config, "w", encoding="utf-8") as config:
            for name, pacs in (("TAKING", cls.taking), ("REFUSING", cls.refusing)):
                pacs.start()
                for recording in sorted(os.listdir(recordings)):
                    pacs.upload(os.path.join(recordings, recording))
                config.write(section(name, pacs.dicom_port, pacs.aet))
        tags = cls.taking.tags(cls.taking.instances()[0]["ID"])
        cls.patient, cls.study = tags["PatientID"], tags["StudyInstanceUID"]

    @classmethod
    def tearDownClass(cls):
        cls.taking.stop()
        cls.refusing.stop()
        cls.folder.cleanup()

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)

    def path(self, name):
        return os.path.join(self.work.name, name)

    def run_from(self, archive, *outputs, environment=None, config=None):
        return cli("-q", "--archives", config or self.config, "--archive", archive, "--patient",
                   self.patient,
                   "--fetch-to", self.path("fetched"), "-o", self.path("motion.txt"), *outputs,
                   environment=environment)

    def reports_in(self, pacs):
        """The IDs of the Encapsulated PDF instances the archive holds."""
        return {instance["ID"] for instance in pacs.instances()
                if pacs.tags(instance["ID"]).get("SOPClassUID") == ENCAPSULATED_PDF}

    def test_the_report_joins_the_recordings_patient_and_study_in_the_archive(self):
        before = self.reports_in(self.taking)
        status, out, err = self.run_from("TAKING", "--report", self.path("r.pdf"),
                                         "--report-dicom", self.path("r.dcm"), "--file-report")
        self.assertEqual((status, out, err), (0, "", ""))
        new = self.reports_in(self.taking) - before
        self.assertEqual(len(new), 1)
        report = new.pop()
        # The archive holds what was written, and files it under the one patient and study.
        with open(self.path("r.dcm"), "rb") as written:
            self.assertEqual(data_set_of(self.taking.file(report)), data_set_of(written.read()))
        self.assertEqual(len(self.taking.find("Patient", {})), 1)
        studies = self.taking.find("Study", {})
        self.assertEqual([study["MainDicomTags"]["StudyInstanceUID"] for study in studies],
                         [self.study])
        tags = self.taking.tags(report)
        self.assertEqual((tags["Modality"], tags["SeriesDescription"], tags["DocumentTitle"]),
                         ("DOC", "Motion review", "Motion report"))

    def test_a_report_filed_is_said_with_its_study(self):
        tags = self.taking.tags(self.taking.instances()[0]["ID"])
        date = tags["StudyDate"]
        readable = f"{date[:4]}-{date[4:6]}-{date[6:]}"
        accession = tags.get("AccessionNumber", "") or "(no accession number)"
        status, out, err = cli("--archives", self.config, "--archive", "TAKING", "--patient",
                               self.patient, "--fetch-to", self.path("fetched"), "--file-report")
        self.assertEqual((status, err), (0, ""))
        lines = out.splitlines()
        # The text file, not named, and the report filed, after the progress lines.
        written = lines[-2][len("Written - "):]
        if ARGS.runner:  # printed with Windows' separator throughout
            written = written.replace("\\", "/")
        self.assertTrue(lines[-2].startswith("Written - "), lines)
        self.assertTrue(written.startswith(self.path("fetched")), lines)
        self.assertTrue(os.path.isfile(written), lines)
        self.assertEqual(lines[-1], f"Filed - in TAKING, study {readable} {accession}")

    def test_without_report_dicom_the_document_is_made_for_the_archive_alone(self):
        os.makedirs(self.path("tmp"))
        os.makedirs(self.path("runtime"), mode=0o700)
        environment = dict(os.environ, TMPDIR=self.path("tmp"), XDG_RUNTIME_DIR=self.path("runtime"))
        if ARGS.runner:
            # Wine keeps its own server's folder in TMPDIR; the program's temporary folder is
            # Windows' own there, which this check does not see.
            del environment["TMPDIR"]
        before = len(self.reports_in(self.taking))
        status, out, err = self.run_from("TAKING", "--file-report", environment=environment)
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertEqual(len(self.reports_in(self.taking)), before + 1)
        # Only the text file and the recordings fetched stay: no PDF, no DICOM file, nothing in
        # the temporary folder.
        self.assertEqual([name for name in files_under(self.work.name)
                          if not name.startswith("fetched")], ["motion.txt"])

    def test_an_archive_that_refuses_the_report_is_an_error_and_the_files_stay(self):
        status, out, err = self.run_from("REFUSING", "--report", self.path("r.pdf"),
                                         "--report-dicom", self.path("r.dcm"), "--file-report")
        self.assertEqual(status, 1, err)
        self.assertTrue(err.startswith("motion-export-cli: "), err)
        self.assertIn("REFUSING", err)
        self.assertIn("r.dcm", err)
        for name in ("motion.txt", "r.pdf", "r.dcm"):
            self.assertTrue(os.path.getsize(self.path(name)) > 0, name)
        self.assertEqual(self.reports_in(self.refusing), set())


    def test_a_refusal_status_is_an_error_naming_the_archive_the_report_and_its_status(self):
        # The report is named as the user knows it: by the DICOM file written, else by its PDF,
        # else as the report made for the archive alone (a temporary file, gone by then).
        cases = [(("--report", self.path("r.pdf"), "--report-dicom", self.path("r.dcm")),
                  self.path("r.dcm"), ("motion.txt", "r.pdf", "r.dcm")),
                 (("--report", self.path("r.pdf")),
                  f"the session report {self.path('r.pdf')} (as a DICOM document made for "
                  "--file-report)", ("motion.txt", "r.pdf")),
                 ((), "the session report (made for --file-report)", ("motion.txt",))]
        recording = os.path.join(self.recordings, sorted(os.listdir(self.recordings))[0])
        for outputs, named, kept in cases:
            with self.subTest(outputs=outputs), fake_archive_process.running(
                    ARGS.fake_archive, "refuse-store", "--file", recording) as port:
                for name in ("motion.txt", "r.pdf", "r.dcm"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                config = self.path("fake.ini")
                with open(config, "w", encoding="utf-8") as out:
                    out.write(section("FAKE", port, "FAKEPACS"))
                status, out, err = self.run_from("FAKE", *outputs, "--file-report", config=config)
                self.assertEqual(sorted(n for n in os.listdir(self.work.name)
                                        if n not in ("fetched", "fake.ini")), sorted(kept))
                self.assertEqual(status, 1, err)
                self.assertEqual(err, f"motion-export-cli: the archive FAKE refused {named}: "
                                      "status 0xA700 (out of resources)\n")
                for name in kept:
                    self.assertTrue(os.path.getsize(self.path(name)) > 0, name)

    def test_one_patient_id_under_two_names_files_no_report(self):
        # The second recording's name changed by one letter ("Tarou" to "Taroo"), as a record
        # corrected between two sessions: two patients to the report, so none is filed.
        names = sorted(os.listdir(self.recordings))
        with open(os.path.join(self.recordings, names[1]), "rb") as recording:
            renamed = recording.read()
        self.assertEqual(renamed.count(b"Yamada^Tarou"), 1)
        with open(self.path("renamed.dcm"), "wb") as out:
            out.write(renamed.replace(b"Yamada^Tarou", b"Yamada^Taroo"))
        with orthanc.Orthanc(self.path("pacs")) as pacs:
            pacs.upload(os.path.join(self.recordings, names[0]))
            pacs.upload(self.path("renamed.dcm"))
            config = self.path("renamed.ini")
            with open(config, "w", encoding="utf-8") as out:
                out.write(section("RENAMED", pacs.dicom_port, pacs.aet))
            status, out, err = self.run_from("RENAMED", "--report", self.path("r.pdf"),
                                             "--file-report", config=config)
            self.assertEqual(self.reports_in(pacs), set())
        self.assertEqual(status, 1, err)
        self.assertTrue(err.startswith("motion-export-cli: --file-report: no DICOM report is "
                                       "written: the recordings are of 2 different patients"), err)
        for name in ("motion.txt", "r.pdf"):
            self.assertTrue(os.path.getsize(self.path(name)) > 0, name)

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sample-maker", required=True)
    parser.add_argument("--fake-archive", required=True)
    parser.add_argument("--runner", default="")  # put before the program: Wine for Windows'
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import fake_archive_process  # noqa: E402
    import orthanc  # noqa: E402
    unittest.main(argv=[sys.argv[0], *rest])
