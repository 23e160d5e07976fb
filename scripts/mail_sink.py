#!/usr/bin/python3
"""Local stand-in for the mail web service: records every POST (headers and raw body)
in the sink folder as <n>.http, the readable mail (recipient, subject and decoded body) beside it
as <n>.txt, and answers with a short text. Tests may choose the answer
with the query parameters `reply` (the text) and `status` (the HTTP status)."""
import argparse, base64, email, email.policy, http.server, os, threading, urllib.parse

lock = threading.Lock()


def readable(content_type, body):
    """The form's fields as text, with the Base64 body (Html or Texto) decoded."""
    message = email.message_from_bytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body, policy=email.policy.HTTP)
    lines = []
    for part in message.iter_parts() if message.is_multipart() else []:
        name = part.get_param("name", header="content-disposition") or ""
        value = part.get_payload(decode=True) or b""
        if name in ("Html", "Texto"):
            try:
                value = base64.b64decode(value)
            except ValueError:
                pass
        lines.append("%s: %s" % (name, value.decode("utf-8", "replace")))
    return "\n".join(lines) + "\n"


class Sink(http.server.BaseHTTPRequestHandler):
    folder = "."
    reply = "OK"

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            n = len([f for f in os.listdir(self.folder) if f.endswith(".http")]) + 1
            with open(os.path.join(self.folder, "%06d.http" % n), "wb") as f:
                f.write(("POST %s\r\n" % self.path).encode())
                f.write(str(self.headers).encode())
                f.write(body)
            with open(os.path.join(self.folder, "%06d.txt" % n), "w", encoding="utf-8") as f:
                f.write(readable(self.headers.get("Content-Type", ""), body))
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        data = query.get("reply", [self.reply])[0].encode()
        self.send_response(int(query.get("status", ["200"])[0]))
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--host", default="127.0.0.1")
    a.add_argument("--port", type=int, required=True)
    a.add_argument("--dir", required=True)
    a.add_argument("--reply", default="OK")
    o = a.parse_args()
    os.makedirs(o.dir, exist_ok=True)
    Sink.folder, Sink.reply = o.dir, o.reply
    http.server.ThreadingHTTPServer((o.host, o.port), Sink).serve_forever()


if __name__ == "__main__":
    main()
