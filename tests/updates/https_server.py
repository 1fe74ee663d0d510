#!/usr/bin/env python3
"""A small HTTPS server for the updater's tests, on 127.0.0.1 only.

Answers from DIR/routes.json, read afresh for every request:
  {"/path": {"status": 200, "body": "text" | "body_file": "name",
             "headers": {"Name": "value"}, "omit_length": false}}
Unknown paths get 404. Every request is appended to DIR/requests.log as one
JSON line {"path": ..., "headers": {...}}. Prints "PORT <n>" once listening.
Stops when standard input closes or after --lifetime seconds.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_GET(self):
            with lock:
                with open(os.path.join(args.dir, "requests.log"), "a", encoding="utf-8") as log:
                    log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
            try:
                with open(os.path.join(args.dir, "routes.json"), encoding="utf-8") as f:
                    routes = json.load(f)
            except FileNotFoundError:
                routes = {}
            route = routes.get(self.path)
            if route is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if "body_file" in route:
                with open(os.path.join(args.dir, route["body_file"]), "rb") as f:
                    body = f.read()
            else:
                body = route.get("body", "").encode("utf-8")
            status = route.get("status", 200)
            self.send_response(status)
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            if status != 204 and not route.get("omit_length", False) and "Content-Length" not in route.get("headers", {}):
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if status != 204:
                self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        server.shutdown()

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    timer = threading.Timer(args.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
