"""A real Orthanc archive for one test: its own configuration, storage, ports and log in a folder
of the test's, reachable on 127.0.0.1 only, stopped when the test is done with it.

    with Orthanc(folder, modalities={"MOTIONREVIEW": ["MOTIONREVIEW", "127.0.0.1", port]}) as pacs:
        instance = pacs.upload("recording.dcm")
        ... pacs.dicom_port, pacs.aet ...

Python's standard library only. The binary is /usr/sbin/Orthanc unless ORTHANC names another.
"""
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request
import weakref

ORTHANC = os.environ.get("ORTHANC", "/usr/sbin/Orthanc")
START_SECONDS = 30
STOP_SECONDS = 10
START_ATTEMPTS = 3
LOG_TAIL_LINES = 30


class OrthancError(RuntimeError):
    """Orthanc did not start, or refused or failed a request."""


class _EndedEarly(OrthancError):
    """Orthanc ended before it answered (a port taken meanwhile, say)."""


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on now (the system's choice)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _stop_process(process):
    """Ends Orthanc as it asks to be ended (SIGTERM), killing it when it does not within 10 s."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=STOP_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=STOP_SECONDS)


class Orthanc:
    """One Orthanc process with its configuration, storage, index and log in `workdir`."""

    def __init__(self, workdir, aet="ORTHANC", modalities=None, tls=None,
                 remote_certificate_required=False, allow_get=True, allow_move=True,
                 check_called_aet=True, default_encoding="Utf8"):
        self.workdir = os.path.abspath(workdir)
        self.aet = aet
        self.modalities = dict(modalities or {})
        self.tls = tls
        self.remote_certificate_required = remote_certificate_required
        self.allow_get = allow_get
        self.allow_move = allow_move
        self.check_called_aet = check_called_aet
        self.default_encoding = default_encoding
        self.dicom_port = None
        self.http_port = None
        self.config_path = os.path.join(self.workdir, "orthanc.json")
        self.log_path = os.path.join(self.workdir, "orthanc.log")
        self.process = None
        self._finalizer = None
        # Requests go straight to 127.0.0.1 whatever proxy the environment names.
        self._http = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def configuration(self):
        """The JSON configuration for the ports chosen: nothing shared, nothing from outside."""
        config = {
            "Name": "motion-export test archive",
            "DicomAet": self.aet,
            "DicomPort": self.dicom_port,
            "HttpPort": self.http_port,
            "StorageDirectory": os.path.join(self.workdir, "storage"),
            "IndexDirectory": os.path.join(self.workdir, "index"),
            "Plugins": [],
            "RemoteAccessAllowed": False,
            "AuthenticationEnabled": False,
            "SslEnabled": False,
            "DicomCheckCalledAet": self.check_called_aet,
            "DicomAlwaysAllowEcho": True,
            "DicomAlwaysAllowStore": True,
            "DicomAlwaysAllowFind": True,
            "DicomAlwaysAllowGet": self.allow_get,
            "DicomAlwaysAllowMove": self.allow_move,
            "DicomModalities": self.modalities,
            # The character set of C-FIND answers: names of any script survive in UTF-8.
            "DefaultEncoding": self.default_encoding,
            "DicomScpTimeout": 30,
            "DicomScuTimeout": 10,
            "SaveJobs": False,
            "HttpProxy": "",
        }
        if self.tls:
            config.update({
                "DicomTlsEnabled": True,
                "DicomTlsCertificate": os.path.abspath(self.tls["certificate"]),
                "DicomTlsPrivateKey": os.path.abspath(self.tls["key"]),
                "DicomTlsTrustedCertificates": os.path.abspath(self.tls["trusted"]),
                "DicomTlsRemoteCertificateRequired": self.remote_certificate_required,
            })
        return config

    def start(self):
        """Starts Orthanc on free loopback ports and returns once its REST API answers (30 s at
        most; otherwise it is stopped and OrthancError carries the end of its log). A port taken
        by someone else between its choice and Orthanc's start costs another try, three in all."""
        if self.process is not None:
            raise OrthancError("Orthanc is already started")
        os.makedirs(self.workdir, exist_ok=True)
        for attempt in range(START_ATTEMPTS):
            try:
                self._start_once()
                return self
            except _EndedEarly:
                if attempt + 1 == START_ATTEMPTS:
                    raise
                self.process = None
        return self

    def _start_once(self):
        """One start on newly chosen ports, waiting until Orthanc answers."""
        self.dicom_port, self.http_port = free_port(), free_port()
        while self.http_port == self.dicom_port:
            self.http_port = free_port()
        with open(self.config_path, "w", encoding="utf-8") as config_file:
            json.dump(self.configuration(), config_file, indent=2)
        self.process = subprocess.Popen(
            [ORTHANC, "--logfile=" + self.log_path, self.config_path], cwd=self.workdir,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._finalizer = weakref.finalize(self, _stop_process, self.process)
        try:
            self._wait_until_ready()
        except BaseException:
            self.stop()
            raise

    def _wait_until_ready(self):
        """Waits for GET /system to answer; raises with the log's tail if it does not in time."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise _EndedEarly(f"Orthanc ended with status {self.process.returncode} before "
                                   f"it was ready:\n{self.log_tail()}")
            try:
                self._request("GET", "/system", timeout=2)
                return
            except (OSError, OrthancError):
                time.sleep(0.1)
        raise OrthancError(f"Orthanc did not answer GET /system within {START_SECONDS} s:\n"
                           f"{self.log_tail()}")

    def stop(self):
        """Stops Orthanc (SIGTERM, then SIGKILL after 10 s); does nothing when it is not running."""
        if self.process is not None:
            _stop_process(self.process)
            self._finalizer.detach()

    def running(self):
        """Whether the Orthanc process is still there."""
        return self.process is not None and self.process.poll() is None

    def log_tail(self, lines=LOG_TAIL_LINES):
        """The last lines of Orthanc's log, for a failure's message."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return "".join(log.readlines()[-lines:])
        except OSError as error:
            return f"(no log: {error})"

    def __enter__(self):
        if self.process is None:
            self.start()
        return self

    def __exit__(self, *exception):
        self.stop()
        return False

    def _request(self, method, path, body=None, content_type=None, timeout=30):
        """The body of Orthanc's answer to one REST request; OrthancError on an HTTP error."""
        if self.http_port is None:
            raise OrthancError("Orthanc is not started")
        request = urllib.request.Request(f"http://127.0.0.1:{self.http_port}{path}", data=body,
                                         method=method)
        if content_type:
            request.add_header("Content-Type", content_type)
        try:
            with self._http.open(request, timeout=timeout) as answer:
                return answer.read()
        except urllib.error.HTTPError as error:
            detail = error.read().decode("utf-8", "replace")
            raise OrthancError(f"Orthanc answered {method} {path} with HTTP {error.code}: "
                               f"{detail}") from None

    def _json(self, method, path, value=None):
        body = None if value is None else json.dumps(value).encode("utf-8")
        return json.loads(self._request(method, path, body, "application/json" if body else None))

    def upload(self, path):
        """Stores a DICOM file through the REST API (POST /instances); returns its instance ID."""
        with open(path, "rb") as dicom_file:
            answer = json.loads(self._request("POST", "/instances", dicom_file.read(),
                                              "application/dicom"))
        if answer.get("Status") not in ("Success", "AlreadyStored"):
            raise OrthancError(f"Orthanc did not store {path}: {answer}")
        return answer["ID"]

    def find(self, level, query):
        """What POST /tools/find finds at `level` ("Patient", "Study", "Series", "Instance") for
        `query` (DICOM keyword: value), each expanded (its MainDicomTags and the like)."""
        return self._json("POST", "/tools/find", {"Level": level, "Query": query, "Expand": True})

    def instances(self):
        """Every instance Orthanc holds, expanded."""
        return self.find("Instance", {})

    def tags(self, instance_id):
        """An instance's attributes, keyword: value (GET /instances/ID/simplified-tags)."""
        return self._json("GET", f"/instances/{instance_id}/simplified-tags")

    def file(self, instance_id):
        """An instance's DICOM file as Orthanc keeps it (GET /instances/ID/file)."""
        return self._request("GET", f"/instances/{instance_id}/file")
