"""SCRAM-SHA-1 (RFC 5802), server side, against the keys the account store keeps."""

import base64
import hashlib
import hmac
import secrets


class ScramError(Exception):
    """The exchange failed; the session answers with a SASL failure."""


def _attributes(message: str) -> dict:
    fields = {}
    for part in message.split(","):
        if len(part) < 2 or part[1] != "=":
            raise ScramError("malformed message")
        fields[part[0]] = part[2:]
    return fields


def _unescape_name(name: str) -> str:
    return name.replace("=2C", ",").replace("=3D", "=")


class ScramServer:
    """One exchange. `lookup(user)` returns the account record or None."""

    def __init__(self, lookup):
        self._lookup = lookup
        self.user = None
        self._record = None
        self._gs2_header = ""
        self._client_first_bare = ""
        self._server_first = ""
        self._nonce = ""

    def first(self, client_first: str) -> str:
        """Takes client-first-message, returns server-first-message."""
        parts = client_first.split(",", 2)
        if len(parts) != 3 or parts[0] not in ("n", "y"):
            raise ScramError("unsupported channel binding")
        self._gs2_header = parts[0] + "," + parts[1] + ","
        self._client_first_bare = parts[2]
        fields = _attributes(self._client_first_bare)
        if "n" not in fields or "r" not in fields:
            raise ScramError("missing user or nonce")
        self.user = _unescape_name(fields["n"])
        self._record = self._lookup(self.user)
        self._nonce = fields["r"] + secrets.token_urlsafe(18)
        if self._record and "salt" in self._record:
            salt, iterations = self._record["salt"], self._record["iterations"]
        else:  # same shape of answer for unknown users; the proof will fail
            salt, iterations = base64.b64encode(secrets.token_bytes(16)).decode(), 4096
        self._server_first = f"r={self._nonce},s={salt},i={iterations}"
        return self._server_first

    def final(self, client_final: str) -> str:
        """Takes client-final-message, returns server-final-message; raises on a wrong proof."""
        without_proof, _, proof_part = client_final.rpartition(",p=")
        fields = _attributes(without_proof)
        binding = base64.b64encode(self._gs2_header.encode()).decode()
        if fields.get("r") != self._nonce or fields.get("c") != binding:
            raise ScramError("nonce or channel binding mismatch")
        if not self._record or "stored_key" not in self._record:
            raise ScramError("not authorized")
        try:
            proof = base64.b64decode(proof_part, validate=True)
        except ValueError as error:
            raise ScramError("bad proof") from error
        auth_message = ",".join((self._client_first_bare, self._server_first, without_proof))
        stored_key = base64.b64decode(self._record["stored_key"])
        signature = hmac.new(stored_key, auth_message.encode(), hashlib.sha1).digest()
        if len(proof) != len(signature):
            raise ScramError("bad proof")
        client_key = bytes(a ^ b for a, b in zip(proof, signature))
        if not hmac.compare_digest(hashlib.sha1(client_key).digest(), stored_key):
            raise ScramError("not authorized")
        server_key = base64.b64decode(self._record["server_key"])
        verifier = hmac.new(server_key, auth_message.encode(), hashlib.sha1).digest()
        return "v=" + base64.b64encode(verifier).decode()
