#!/usr/bin/python3
"""Local SMTP server for the agenda's mail: STARTTLS required before AUTH on one port,
implicit TLS on another, and optionally a port that offers no TLS at all (to test that a
client which asks for TLS refuses it). Every accepted message is written to the mail
folder as <n>.eml with its envelope beside it as <n>.json.

A client must log in to send, except, with --loopback-without-login, one connected from this
machine: the template's settings carry no login, so that no account holds a shared password.
A client that does log in must give the right password in either case."""
import argparse, asyncio, ipaddress, json, os, signal, ssl, threading
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    lock = threading.Lock()  # one numbering for every port writing into the folder

    def __init__(self, folder, implicit_tls=False):
        self.folder = folder
        self.implicit_tls = implicit_tls
        os.makedirs(folder, exist_ok=True)

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            n = len([f for f in os.listdir(self.folder) if f.endswith(".eml")]) + 1
            base = os.path.join(self.folder, "%06d" % n)
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + ".json", "w") as f:
                json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                           "tls": self.implicit_tls or session.ssl is not None,
                           "user": (session.auth_data.login.decode() if session.auth_data else None)}, f)
        return "250 Message accepted for delivery"


class Users:
    def __init__(self, user, password):
        self.user, self.password = user.encode(), password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and \
            auth_data.login == self.user and auth_data.password == self.password
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


def from_loopback(peer):
    if not peer:
        return False
    try:
        address = ipaddress.ip_address(peer[0])
    except ValueError:
        return False
    mapped = getattr(address, "ipv4_mapped", None)
    return (mapped or address).is_loopback


class LoopbackSMTP(SMTP):
    """Lets a client on this machine send without logging in; anyone else still must."""

    async def check_auth_needed(self, caller_method):
        if not self.session.authenticated and from_loopback(self.session.peer):
            return False
        return await super().check_auth_needed(caller_method)


class LoopbackController(Controller):
    def factory(self):
        return LoopbackSMTP(self.handler, **self.SMTP_kwargs)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--host", default="127.0.0.1")
    a.add_argument("--port", type=int, help="STARTTLS port")
    a.add_argument("--tls-port", type=int, help="implicit TLS port")
    a.add_argument("--plain-port", type=int, help="port without any TLS (AUTH in the clear)")
    a.add_argument("--cert")
    a.add_argument("--key")
    a.add_argument("--mail-dir", required=True)
    a.add_argument("--user", required=True)
    a.add_argument("--password-file", required=True)
    a.add_argument("--loopback-without-login", action="store_true",
                   help="a client on this machine may send without AUTH")
    o = a.parse_args()
    if o.port is None and o.tls_port is None and o.plain_port is None:
        a.error("at least one of --port, --tls-port, --plain-port is needed")
    if (o.port is not None or o.tls_port is not None) and not (o.cert and o.key):
        a.error("--port and --tls-port need --cert and --key")
    with open(o.password_file) as f:
        password = f.read().strip()
    users = Users(o.user, password)
    common = dict(hostname=o.host, authenticator=users, auth_required=True, ready_timeout=10)
    serve = LoopbackController if o.loopback_without_login else Controller
    controllers = []
    if o.port is not None or o.tls_port is not None:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(o.cert, o.key)
        if o.port is not None:
            controllers.append(serve(Store(o.mail_dir), port=o.port, tls_context=ctx,
                                     require_starttls=True, auth_require_tls=True, **common))
        if o.tls_port is not None:
            # The connection is encrypted from the first byte: AUTH needs no STARTTLS here.
            controllers.append(serve(Store(o.mail_dir, implicit_tls=True), port=o.tls_port,
                                     ssl_context=ctx, auth_require_tls=False, **common))
    if o.plain_port is not None:
        controllers.append(serve(Store(o.mail_dir), port=o.plain_port,
                                 auth_require_tls=False, **common))
    for c in controllers:
        c.start()
    done = threading.Event()
    for s in (signal.SIGINT, signal.SIGTERM):
        signal.signal(s, lambda *_: done.set())
    done.wait()
    for c in controllers:
        c.stop()


if __name__ == "__main__":
    main()
