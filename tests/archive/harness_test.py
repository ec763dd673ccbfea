#!/usr/bin/env python3
"""The archive tests' own archives work as those tests expect: Orthanc run by orthanc.py stores,
finds and hands back a sample recording and leaves nothing running; over TLS with throwaway_ca.py's
certificates it is trusted through its CA only, and an expired certificate is not; fake_archive
misbehaves in each of its modes as it says.

    harness_test.py --fake-archive PATH --sample-maker PATH [unittest arguments]
"""
import argparse
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dicom_peer  # noqa: E402
import fake_archive_process  # noqa: E402
from dicom_peer import Association, Context  # noqa: E402
from orthanc import Orthanc, OrthancError, free_port  # noqa: E402
from throwaway_ca import make_certificates  # noqa: E402

PROGRAMS = {}
SAMPLE_PATIENT = "SAMPLE-0001"
SAMPLE_STUDY = "2.25.116229263188941009289270201671840370276"
CALLING = "MOTIONREVIEW"
QUIET_SECONDS = 2
FETCH_CONTEXTS = [Context(dicom_peer.VERIFICATION), Context(dicom_peer.STUDY_FIND),
                  Context(dicom_peer.STUDY_GET), Context(dicom_peer.STUDY_MOVE),
                  Context(dicom_peer.RESPIRATORY_WAVEFORM, scp_role=True)]


def sample_recordings(folder, count=2):
    """Sample recordings made by the project's sample maker: their paths."""
    made = subprocess.run([PROGRAMS["sample_maker"], folder, "50", str(count)], check=True,
                          capture_output=True, text=True, timeout=60)
    return made.stdout.split()


def gone(pid):
    """Whether no process of this id exists (a reaped child leaves nothing in /proc)."""
    return not os.path.exists(f"/proc/{pid}")


def refused(port):
    """Whether nothing listens on this loopback port any more."""
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return False
    except ConnectionRefusedError:
        return True


class OrthancArchiveTest(unittest.TestCase):
    """One plain Orthanc, holding a sample recording uploaded through its REST API."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="archive-harness-")
        cls.recordings = sample_recordings(os.path.join(cls.folder.name, "recordings"))
        cls.archive = Orthanc(os.path.join(cls.folder.name, "orthanc")).start()
        cls.instance = cls.archive.upload(cls.recordings[0])

    @classmethod
    def tearDownClass(cls):
        cls.archive.stop()
        cls.folder.cleanup()

    def test_the_uploaded_recording_is_found_and_handed_back_whole(self):
        instances = self.archive.instances()
        self.assertEqual([self.instance], [found["ID"] for found in instances])
        series = self.archive.find("Series", {"Modality": "RESP"})
        self.assertEqual(SAMPLE_STUDY + ".1", series[0]["MainDicomTags"]["SeriesInstanceUID"])
        self.assertEqual([], self.archive.find("Study", {"PatientID": "NOBODY"}))
        tags = self.archive.tags(self.instance)
        self.assertEqual((SAMPLE_PATIENT, dicom_peer.RESPIRATORY_WAVEFORM),
                         (tags["PatientID"], tags["SOPClassUID"]))
        with open(self.recordings[0], "rb") as original:
            self.assertEqual(original.read(), self.archive.file(self.instance))

    def test_a_file_that_is_not_dicom_is_refused_with_a_message(self):
        not_dicom = os.path.join(self.folder.name, "not-dicom.dcm")
        with open(not_dicom, "w", encoding="ascii") as text:
            text.write("plain text\n")
        with self.assertRaisesRegex(OrthancError, "POST /instances"):
            self.archive.upload(not_dicom)

    def test_it_answers_echo_find_and_get_over_dicom(self):
        with Association.open("127.0.0.1", self.archive.dicom_port, CALLING, self.archive.aet,
                              FETCH_CONTEXTS) as peer:
            self.assertEqual(0, peer.echo())
            answers, status = peer.find({"QueryRetrieveLevel": "SERIES",
                                         "PatientID": SAMPLE_PATIENT, "SeriesInstanceUID": ""})
            self.assertEqual((0, [SAMPLE_STUDY + ".1"]),
                             (status, [a["SeriesInstanceUID"] for a in answers]))
            received, status = peer.get({"QueryRetrieveLevel": "SERIES",
                                         "SeriesInstanceUID": SAMPLE_STUDY + ".1"})
            self.assertEqual(0, status)
            self.assertEqual(1, len(received))
            self.assertIn(self.archive.tags(self.instance)["SOPInstanceUID"].encode(), received[0])
            peer.release()

    def test_a_wrong_called_ae_title_is_rejected(self):
        with self.assertRaises(dicom_peer.Rejected) as rejection:
            Association.open("127.0.0.1", self.archive.dicom_port, CALLING, "NOTORTHANC",
                             FETCH_CONTEXTS)
        self.assertEqual((1, 1, 7), (rejection.exception.result, rejection.exception.source,
                                     rejection.exception.reason))


class OrthancLifeTest(unittest.TestCase):
    """Starting and stopping: nothing is left running, whatever happens."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="archive-harness-")
        self.addCleanup(self.folder.cleanup)

    def test_stopping_leaves_no_process_and_no_port(self):
        with Orthanc(self.folder.name, aet="OTHERAET") as archive:
            self.assertTrue(archive.running())
            self.assertEqual("OTHERAET", archive.aet)
            self.assertNotEqual(archive.dicom_port, archive.http_port)
            pid, ports = archive.process.pid, (archive.dicom_port, archive.http_port)
        self.assertTrue(gone(pid))
        self.assertTrue(all(refused(port) for port in ports))
        self.assertFalse(archive.running())

    def test_an_exception_in_the_test_still_stops_it(self):
        archive = Orthanc(self.folder.name)
        with self.assertRaises(ZeroDivisionError):
            with archive:
                pid = archive.process.pid
                1 / 0
        self.assertTrue(gone(pid))

    def test_a_failed_start_says_why_and_leaves_nothing(self):
        tls = {"certificate": os.path.join(self.folder.name, "missing.pem"),
               "key": os.path.join(self.folder.name, "missing.key"),
               "trusted": os.path.join(self.folder.name, "missing-ca.pem")}
        archive = Orthanc(self.folder.name, tls=tls)
        with self.assertRaisesRegex(OrthancError, "ended with status") as failure:
            archive.start()
        self.assertIn("missing", str(failure.exception))
        self.assertTrue(gone(archive.process.pid))

    def test_free_ports_are_free(self):
        port = free_port()
        self.assertTrue(1024 <= port <= 65535)
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", port))


class OrthancTlsTest(unittest.TestCase):
    """Orthanc's DICOM port over TLS, with the throwaway CA's certificates."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="archive-harness-")
        cls.certificates = make_certificates(os.path.join(cls.folder.name, "certificates"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def tls_archive(self, name, certificate, key, **settings):
        tls = {"certificate": certificate, "key": key, "trusted": self.certificates.ca}
        return Orthanc(os.path.join(self.folder.name, name), tls=tls, **settings)

    def client(self, ca, certificate=None, key=None):
        """A client's TLS settings that verify the archive against `ca` and its address."""
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_verify_locations(ca)
        if certificate:
            context.load_cert_chain(certificate, key)
        return lambda connection: context.wrap_socket(connection, server_hostname="127.0.0.1")

    def echo(self, archive, wrap):
        with Association.open("127.0.0.1", archive.dicom_port, CALLING, archive.aet,
                              [Context(dicom_peer.VERIFICATION)], wrap=wrap) as peer:
            return peer.echo()

    def test_its_certificate_is_trusted_through_its_ca_only(self):
        c = self.certificates
        with self.tls_archive("server", c.server, c.server_key) as archive:
            self.assertEqual(0, self.echo(archive, self.client(c.ca)))
            with self.assertRaises(ssl.SSLCertVerificationError):
                self.echo(archive, self.client(c.other_ca))
            with self.assertRaises((dicom_peer.Aborted, ConnectionError, TimeoutError)):
                self.echo(archive, None)

    def test_an_expired_certificate_fails_verification(self):
        c = self.certificates
        with self.tls_archive("expired", c.expired, c.expired_key) as archive:
            with self.assertRaises(ssl.SSLCertVerificationError) as failure:
                self.echo(archive, self.client(c.ca))
        self.assertIn("expired", failure.exception.verify_message)

    def test_a_required_client_certificate_is_asked_for(self):
        c = self.certificates
        with self.tls_archive("client", c.server, c.server_key,
                              remote_certificate_required=True) as archive:
            self.assertEqual(0, self.echo(archive, self.client(c.ca, c.client, c.client_key)))
            with self.assertRaises((ssl.SSLError, dicom_peer.Aborted, ConnectionError)):
                self.echo(archive, self.client(c.ca))


def fake_archive(mode, *arguments, aet="FAKEPACS"):
    """fake_archive running on a free port until the block ends; yields the port."""
    return fake_archive_process.running(PROGRAMS["fake_archive"], mode, *arguments, aet=aet)


def quiet(connection, seconds=QUIET_SECONDS):
    """Whether nothing at all arrives on the connection within `seconds`."""
    connection.settimeout(seconds)
    try:
        return connection.recv(1) is None
    except TimeoutError:
        return True


class FakeArchiveTest(unittest.TestCase):
    """fake_archive's modes, asked as the tool's client would ask."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="archive-harness-")
        cls.recordings = sample_recordings(os.path.join(cls.folder.name, "recordings"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def associate(self, port, called="FAKEPACS"):
        return Association.open("127.0.0.1", port, CALLING, called, FETCH_CONTEXTS)

    def test_silent_takes_the_connection_and_says_nothing(self):
        with fake_archive("silent") as port:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
                connection.sendall(dicom_peer.associate_request(CALLING, "FAKEPACS",
                                                                FETCH_CONTEXTS))
                started = time.monotonic()
                self.assertTrue(quiet(connection))
                self.assertGreaterEqual(time.monotonic() - started, QUIET_SECONDS - 0.1)

    def test_reject_ae_rejects_even_its_own_title(self):
        with fake_archive("reject-ae") as port:
            for called in ("FAKEPACS", "SOMEONE"):
                with self.subTest(called=called):
                    with self.assertRaises(dicom_peer.Rejected) as rejection:
                        self.associate(port, called)
                    self.assertEqual(7, rejection.exception.reason)

    def test_wrong_patient_answers_with_another_patient(self):
        with fake_archive("wrong-patient", "--patient", "P1", "--file",
                          self.recordings[0]) as port, self.associate(port) as peer:
            for level in ("STUDY", "SERIES", "IMAGE"):
                with self.subTest(level=level):
                    answers, status = peer.find({"QueryRetrieveLevel": level, "PatientID": "P1",
                                                 "SOPClassUID": "", "SOPInstanceUID": ""})
                    self.assertEqual(0, status)
                    self.assertEqual(["P1X"], [a["PatientID"] for a in answers])
                    self.assertEqual(dicom_peer.RESPIRATORY_WAVEFORM, answers[0]["SOPClassUID"])
                    # The sample maker's instances are under its own root.
                    self.assertTrue(answers[0]["SOPInstanceUID"].startswith(
                        "2.25.116229263188941009289270201671840370276."))
            received, status = peer.get({"QueryRetrieveLevel": "IMAGE",
                                         "SOPInstanceUID": answers[0]["SOPInstanceUID"]})
            self.assertEqual((0, 1), (status, len(received)))
            self.assertIn(answers[0]["SOPInstanceUID"].encode(), received[0])

    def test_the_storage_class_may_be_sent_to_us(self):
        with fake_archive("stall", "--file", self.recordings[0]) as port:
            with self.associate(port) as peer:
                self.assertEqual(set(c.abstract_syntax for c in FETCH_CONTEXTS),
                                 set(peer.accepted.values()))
                self.assertEqual({dicom_peer.RESPIRATORY_WAVEFORM}, peer.scp_roles)

    def test_stall_answers_echo_and_find_like_an_archive(self):
        with fake_archive("stall", "--file", *self.recordings) as port, \
                self.associate(port) as peer:
            self.assertEqual(0, peer.echo())
            cases = [({"QueryRetrieveLevel": "STUDY", "PatientID": SAMPLE_PATIENT}, 1),
                     ({"QueryRetrieveLevel": "SERIES", "PatientID": SAMPLE_PATIENT}, 2),
                     ({"QueryRetrieveLevel": "IMAGE", "PatientID": "SAMPLE-*"}, 2),
                     ({"QueryRetrieveLevel": "STUDY", "PatientID": "NOBODY"}, 0),
                     ({"QueryRetrieveLevel": "STUDY", "PatientID": SAMPLE_PATIENT,
                       "StudyDate": "20261201-"}, 1),
                     ({"QueryRetrieveLevel": "STUDY", "PatientID": SAMPLE_PATIENT,
                       "StudyDate": "-20261130"}, 0),
                     ({"QueryRetrieveLevel": "IMAGE", "SeriesInstanceUID": SAMPLE_STUDY + ".2",
                       "SOPClassUID": "1.2.3\\" + dicom_peer.RESPIRATORY_WAVEFORM}, 1)]
            for keys, count in cases:
                with self.subTest(keys=keys):
                    answers, status = peer.find({**keys, "StudyInstanceUID": ""})
                    self.assertEqual((0, count), (status, len(answers)))
                    for answer in answers:
                        self.assertEqual(SAMPLE_STUDY, answer["StudyInstanceUID"])

    def test_stall_stops_answering_after_the_first_store(self):
        with fake_archive("stall", "--file", *self.recordings) as port, \
                self.associate(port) as peer:
            peer.request(dicom_peer.STUDY_GET, dicom_peer.C_GET_RQ,
                         dicom_peer.identifier({"QueryRetrieveLevel": "STUDY",
                                                "StudyInstanceUID": SAMPLE_STUDY}))
            context_id, fields, data_set = peer.receive()
            self.assertEqual(dicom_peer.C_STORE_RQ, dicom_peer.command_field(fields))
            self.assertIn(b"motion-export samples", data_set)
            peer.store_answer(context_id, fields)
            self.assertTrue(quiet(peer.connection))

    def test_move_without_a_move_port_is_an_unknown_destination(self):
        with fake_archive("stall", "--file", self.recordings[0]) as port, \
                self.associate(port) as peer:
            status = peer.move({"QueryRetrieveLevel": "STUDY", "StudyInstanceUID": SAMPLE_STUDY},
                               CALLING)
            self.assertEqual(0xA801, status)

    def test_move_stores_into_the_destination_at_the_move_port(self):
        query = {"QueryRetrieveLevel": "STUDY", "StudyInstanceUID": SAMPLE_STUDY}
        with Orthanc(os.path.join(self.folder.name, "destination")) as destination:
            cases = [("wrong-patient", ["--patient", "P1", "--file", self.recordings[0]], 1),
                     ("stall", ["--file", self.recordings[1]], 2)]
            for mode, extra, held in cases:
                with self.subTest(mode=mode), fake_archive(
                        mode, *extra, "--move-port", str(destination.dicom_port)) as port, \
                        self.associate(port) as peer:
                    if mode == "stall":
                        peer.request(dicom_peer.STUDY_MOVE, dicom_peer.C_MOVE_RQ,
                                     dicom_peer.identifier(query),
                                     {dicom_peer.MOVE_DESTINATION: destination.aet})
                        self.assertTrue(quiet(peer.connection))
                    else:
                        self.assertEqual(0, peer.move(query, destination.aet))
                    self.assertEqual(held, len(destination.instances()))

    def test_bad_command_lines_are_refused(self):
        missing = os.path.join(self.folder.name, "missing.dcm")
        cases = [(["--mode", "stall", "--port", "104", "--aet", "A"], 2, "stall needs --file"),
                 (["--mode", "chatty", "--port", "104", "--aet", "A"], 2, "unknown option"),
                 (["--mode", "silent", "--port", "70000", "--aet", "A"], 2, "bad --port"),
                 (["--mode", "wrong-patient", "--port", "104", "--aet", "A", "--file", missing],
                  2, "need --patient and --file"),
                 (["--mode", "stall", "--port", str(free_port()), "--aet", "A", "--file",
                   missing], 1, "cannot read " + missing)]
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([PROGRAMS["fake_archive"], *arguments], capture_output=True,
                                      text=True, timeout=30)
                self.assertEqual(status, done.returncode)
                self.assertIn(message, done.stderr)
                self.assertEqual("", done.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fake-archive", required=True)
    parser.add_argument("--sample-maker", required=True)
    known, rest = parser.parse_known_args()
    PROGRAMS.update(fake_archive=known.fake_archive, sample_maker=known.sample_maker)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
