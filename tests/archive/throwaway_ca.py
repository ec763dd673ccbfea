"""Certificates for one test's TLS archive, made with the openssl command in a folder of the
test's: a CA; a server certificate for 127.0.0.1 and localhost signed by it; a second CA that
signed nothing of these; a server certificate of the first CA whose validity ended long ago; a
client certificate of the first CA. RSA 2048 and SHA-256; the keys are unencrypted PEM files.

    certificates = make_certificates(folder)
    certificates.ca, certificates.server, certificates.server_key, ...
"""
import dataclasses
import os
import subprocess

OPENSSL = os.environ.get("OPENSSL", "openssl")
VALID_DAYS = 2
# The expired certificate's validity, wholly in the past (UTCTime, as `openssl ca` takes it).
EXPIRED_FROM = "200101000000Z"
EXPIRED_UNTIL = "210101000000Z"

# One configuration for every step, so that nothing of the machine's openssl.cnf counts.
CONFIGURATION = """\
[ req ]
distinguished_name = subject
prompt = no
[ subject ]
CN = unused

[ ca_extensions ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ server_extensions ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ client_extensions ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ ca ]
default_ca = signing
[ signing ]
dir = {folder}
database = $dir/ca-index.txt
serial = $dir/ca-serial.txt
new_certs_dir = $dir/ca-issued
default_md = sha256
policy = any_subject
unique_subject = no
email_in_dn = no
copy_extensions = none
[ any_subject ]
commonName = supplied
"""


@dataclasses.dataclass(frozen=True)
class Certificates:
    """Paths of the PEM files made."""
    ca: str                   # the CA that signed server, expired and client
    ca_key: str
    server: str               # CN=localhost, subjectAltName IP:127.0.0.1, DNS:localhost
    server_key: str
    other_ca: str             # an unrelated CA: nothing here is signed by it
    other_ca_key: str
    expired: str              # like server, valid only from 2020-01-01 to 2021-01-01
    expired_key: str
    client: str               # CN=MOTIONREVIEW, for client authentication
    client_key: str


def _openssl(folder, *arguments):
    """Runs one openssl command in `folder`; raises with its output when it fails."""
    done = subprocess.run([OPENSSL, *arguments], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(arguments)} failed ({done.returncode}):\n"
                           f"{done.stdout}{done.stderr}")


def _key(folder, name):
    """A new RSA 2048 key, unencrypted."""
    _openssl(folder, "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
             "-out", name)
    return os.path.join(folder, name)


def _make_ca(folder, name, subject):
    """A self-signed CA certificate and its key."""
    key = _key(folder, name + ".key")
    _openssl(folder, "req", "-config", "openssl.cnf", "-new", "-x509", "-key", key,
             "-subj", subject, "-days", str(VALID_DAYS), "-sha256",
             "-extensions", "ca_extensions", "-out", name + ".pem")
    return os.path.join(folder, name + ".pem"), key


def _request(folder, name, subject):
    """A key and a certificate request for it."""
    key = _key(folder, name + ".key")
    _openssl(folder, "req", "-config", "openssl.cnf", "-new", "-key", key, "-subj", subject,
             "-out", name + ".csr")
    return key


def _signed(folder, name, subject, ca, ca_key, extensions):
    """A certificate signed by `ca`, valid from now for two days."""
    key = _request(folder, name, subject)
    _openssl(folder, "x509", "-req", "-in", name + ".csr", "-CA", ca, "-CAkey", ca_key,
             "-CAcreateserial", "-days", str(VALID_DAYS), "-sha256", "-extfile", "openssl.cnf",
             "-extensions", extensions, "-out", name + ".pem")
    return os.path.join(folder, name + ".pem"), key


def _expired(folder, name, ca, ca_key):
    """A server certificate signed by `ca` whose validity ended years ago (`openssl ca` is the
    command that sets both ends of the validity in OpenSSL 3.0)."""
    key = _request(folder, name, "/CN=localhost")
    os.makedirs(os.path.join(folder, "ca-issued"), exist_ok=True)
    open(os.path.join(folder, "ca-index.txt"), "w", encoding="ascii").close()
    with open(os.path.join(folder, "ca-serial.txt"), "w", encoding="ascii") as serial:
        serial.write("1000\n")
    _openssl(folder, "ca", "-config", "openssl.cnf", "-batch", "-notext", "-in", name + ".csr",
             "-cert", ca, "-keyfile", ca_key, "-startdate", EXPIRED_FROM,
             "-enddate", EXPIRED_UNTIL, "-extensions", "server_extensions", "-out", name + ".pem")
    return os.path.join(folder, name + ".pem"), key


def make_certificates(folder):
    """Makes every certificate and key into `folder` (made if missing); returns their paths."""
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "openssl.cnf"), "w", encoding="utf-8") as configuration:
        configuration.write(CONFIGURATION.replace("{folder}", folder))
    ca, ca_key = _make_ca(folder, "ca", "/CN=motion-export test CA")
    other_ca, other_ca_key = _make_ca(folder, "other-ca", "/CN=motion-export unrelated CA")
    server, server_key = _signed(folder, "server", "/CN=localhost", ca, ca_key,
                                 "server_extensions")
    expired, expired_key = _expired(folder, "expired", ca, ca_key)
    client, client_key = _signed(folder, "client", "/CN=MOTIONREVIEW", ca, ca_key,
                                 "client_extensions")
    return Certificates(ca, ca_key, server, server_key, other_ca, other_ca_key, expired,
                        expired_key, client, client_key)
