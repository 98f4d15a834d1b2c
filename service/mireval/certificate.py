"""The service's own TLS certificate: made at its first start on an address with Debian's openssl
command, kept in the state folder's tls/ (the key readable by its owner only), naming that
address, so that a client can trust exactly this certificate (scripts/run.sh hands it to the
program) and verify it against the address it connects to."""

import ipaddress
import os
import ssl
import subprocess
import tempfile

OPENSSL = "/usr/bin/openssl"
FOLDER = "tls"
DAYS = 3650


class CertificateError(Exception):
    """No certificate could be made; the service does not start without one."""


def paths(state_dir: str, address: str):
    """(certificate, key) of the address: one pair per address a state folder is served on."""
    folder = os.path.join(state_dir, FOLDER)
    return os.path.join(folder, f"{address}.pem"), os.path.join(folder, f"{address}.key")


def ensure(state_dir: str, address: str, log) -> tuple:
    """The certificate and key of the address, made when they are missing."""
    certificate, key = paths(state_dir, address)
    if os.path.exists(certificate) and os.path.exists(key):
        return certificate, key
    folder = os.path.dirname(certificate)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    with tempfile.TemporaryDirectory(dir=folder) as work:
        new_certificate, new_key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        _make(address, new_certificate, new_key)
        os.chmod(new_key, 0o600)
        os.chmod(new_certificate, 0o600)
        # The key first: a certificate on its own is never taken for a pair.
        os.replace(new_key, key)
        os.replace(new_certificate, certificate)
    log(f"made the TLS certificate of {address}: {certificate}")
    return certificate, key


def _make(address: str, certificate: str, key: str):
    """A self-signed certificate for the address, valid for DAYS days, with a new P-256 key.
    It is no authority (CA:FALSE): trusting it trusts this one server alone."""
    try:
        ipaddress.ip_address(address)
        names = f"subjectAltName=IP:{address},DNS:{address}"
    except ValueError:
        names = f"subjectAltName=DNS:{address}"
    command = [OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt",
               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", certificate,
               "-days", str(DAYS), "-subj", f"/CN={address}", "-addext", names,
               "-addext", "basicConstraints=critical,CA:FALSE",
               "-addext", "keyUsage=critical,digitalSignature",
               "-addext", "extendedKeyUsage=serverAuth"]
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60, check=False)
    except (OSError, subprocess.SubprocessError) as error:
        raise CertificateError(f"cannot run {OPENSSL}: {error}") from error
    if done.returncode != 0:
        raise CertificateError(f"{OPENSSL} failed: {done.stderr.strip()}")


def server_context(certificate: str, key: str) -> ssl.SSLContext:
    """The TLS context the service offers its certificate with (TLS 1.2 and later)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    try:
        context.load_cert_chain(certificate, key)
    except (OSError, ssl.SSLError) as error:
        raise CertificateError(f"{certificate} with {key} cannot be read: {error}") from error
    return context
