#!/usr/bin/python3
"""SMTP peer for the alert tests.

Listens on 127.0.0.1 on a free port, prints "PORT <n>" on its first output line
once it accepts connections, and stores every message it receives as
<outdir>/<n>.eml, with the envelope in <n>.env ("from" line, then one "to" line per
recipient) and what Python's e-mail parser reads from it in <n>.json (subject, from,
to, date, message_id, headers, decoded body, defects). Each file is written to a
temporary name and renamed, and .json comes last, so a reader that sees it sees all.
With --user and --password the server demands AUTH PLAIN or LOGIN with exactly
those credentials before it accepts mail. Ends on stdin EOF or SIGTERM.
"""
import argparse
import email
import email.policy
import json
import logging
import os
import signal
import socket
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Store:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        base = os.path.join(self.outdir, str(n))
        with open(base + ".env.tmp", "w", encoding="utf-8") as f:
            f.write("from " + envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                f.write("to " + rcpt + "\n")
        os.replace(base + ".env.tmp", base + ".env")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.replace(base + ".eml.tmp", base + ".eml")
        # What a standards-following reader makes of the message.
        msg = email.message_from_bytes(envelope.original_content or envelope.content,
                                       policy=email.policy.default)
        parsed = {
            "subject": str(msg["Subject"] or ""),
            "from": str(msg["From"] or ""),
            "to": str(msg["To"] or ""),
            "date": str(msg["Date"] or ""),
            "message_id": str(msg["Message-ID"] or ""),
            "headers": list(msg.keys()),
            "body": (msg.get_content() if not msg.is_multipart() else "").replace("\r\n", "\n"),
            "defects": [type(d).__name__ for d in msg.defects],
            "date_ok": msg["Date"] is not None and msg["Date"].datetime is not None,
        }
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(parsed, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


class Authenticator:
    def __init__(self, user, password):
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == self.user
              and auth_data.password == self.password)
        # handled=False lets the server answer a failed login itself (535).
        return AuthResult(success=ok, handled=False)


def main():
    # The tests use plain-text AUTH on purpose; keep stderr for real failures.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--user")
    ap.add_argument("--password")
    args = ap.parse_args()

    port = free_port()
    kwargs = {}
    if args.user is not None:
        kwargs = dict(authenticator=Authenticator(args.user, args.password or ""),
                      auth_required=True, auth_require_tls=False)
    controller = Controller(Store(args.outdir), hostname="127.0.0.1", port=port,
                            server_hostname="smtp.test", **kwargs)
    controller.start()
    print("PORT", port, flush=True)

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
