#!/usr/bin/python3
"""A throw-away FTP server for the FTP tests and benchmarks.

Serves one user over a root folder on 127.0.0.1 and prints "PORT <n>" on stdout once it
listens. Options let a test refuse folder creation (--perm without "m") and drop the
control connection once, when a command argument first contains a marker (--drop-on).
Run it with Debian's /usr/bin/python3, which sees the python3-pyftpdlib module.
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", default="user")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--perm", default="elradfmwMT")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--drop-on", default="")
    ap.add_argument("--tls-cert", default="", help="PEM with key and certificate: offer AUTH TLS")
    ap.add_argument("--log-commands", default="",
                    help="append every command line received, as received, to this file")
    ap.add_argument("--throttle", type=int, default=0,
                    help="bytes per second each data connection moves at most (0: no limit)")
    ap.add_argument("--exit-on-eof", action="store_true",
                    help="end when standard input closes (the starting test died)")
    args = ap.parse_args()

    if args.exit_on_eof:
        def watch():
            sys.stdin.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm=args.perm)

    base = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler

        class DataHandler(TLS_DTPHandler):
            # A client may open the TLS session of a data connection before it sends the
            # transfer command; pyftpdlib takes that early traffic for a hang-up.
            def readable(self):
                if self._ssl_accepting and not self.receive and not self._initialized:
                    return True
                return super().readable()

    class Handler(base):
        dropped = False

        def pre_process_command(self, line, cmd, arg):
            if args.log_commands:
                with open(args.log_commands, "a") as log:
                    log.write(line + "\n")
            if args.drop_on and not Handler.dropped and arg and args.drop_on in arg:
                Handler.dropped = True
                self.close()
                return
            return super().pre_process_command(line, cmd, arg)

    if args.throttle and not args.tls_cert:
        from pyftpdlib.handlers import ThrottledDTPHandler

        class SlowDataHandler(ThrottledDTPHandler):
            read_limit = args.throttle
            write_limit = args.throttle

        Handler.dtp_handler = SlowDataHandler
    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    if args.tls_cert:
        Handler.certfile = args.tls_cert
        Handler.dtp_handler = DataHandler
    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.max_cons = 64
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
