#!/usr/bin/python3
"""A scripted HTTP/1.1 server for tests (Python standard library only).

Usage:
  fake_http_server.py --script FILE --log FILE [--cert FILE --key FILE]

Listens on 127.0.0.1 on a port chosen by the system and prints that port on
one line of standard output once it accepts connections. With --cert and
--key it speaks TLS.

Every request is appended to the log file as one JSON line, before it is
answered:
  {"method", "target", "version", "headers": [[name, value], ...],
   "body_hex": the raw body bytes in hexadecimal}
A connection whose TLS handshake fails is logged as {"tls_error": text}.

The script file is a JSON list of responses, used one per request in the
order the requests arrive (over all connections). Once the list is used up
every further request gets status 500. Each response is an object; all keys
are optional:
  status               the status code (200)
  reason               the reason phrase (a standard one for the status)
  headers              [[name, value], ...] or {name: value}, sent in order
  body                 the body as text (UTF-8)
  body_hex             the body as hexadecimal bytes
  body_size, body_fill a body of body_size bytes repeating body_fill ("x")
  content_length       a Content-Length value to declare instead of the
                       real length, or null to send none (the body then
                       ends when the connection closes)
  chunked              send the body with Transfer-Encoding: chunked
  chunk_size           bytes per chunk (65536)
  interim              list of 1xx statuses sent before the final head
  delay_before_head    seconds to wait before sending the head
  delay_before_body    seconds to wait between the head and the body
  stall_after_bytes    send this many body bytes, then send nothing more
  close_without_answer close the connection without sending anything
  close                close the connection after this response
  raw / raw_hex        send exactly these bytes as the whole answer, then close
"""

import argparse
import json
import os
import socket
import sys
import threading
import time
from http import HTTPStatus

MAX_HEAD = 1 << 20


class Script:
    def __init__(self, path, log_path):
        with open(path, "rb") as f:
            self.responses = json.loads(f.read().decode("utf-8"))
        if not isinstance(self.responses, list):
            raise SystemExit("script must be a JSON list")
        self.next = 0
        self.lock = threading.Lock()
        self.log = open(log_path, "a", encoding="utf-8")

    def take(self):
        with self.lock:
            if self.next < len(self.responses):
                entry = self.responses[self.next]
                self.next += 1
                return entry
            return {"status": 500, "body": "fake server: script used up", "close": True}

    def record(self, entry):
        line = json.dumps(entry, ensure_ascii=True, separators=(",", ":"))
        with self.lock:
            self.log.write(line + "\n")
            self.log.flush()
            os.fsync(self.log.fileno())


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            return False
        self.buffer += data
        return True

    def read_until(self, marker, limit):
        while marker not in self.buffer:
            if len(self.buffer) > limit or not self.fill():
                return None
        index = self.buffer.index(marker) + len(marker)
        data, self.buffer = self.buffer[:index], self.buffer[index:]
        return data

    def read_exact(self, count):
        while len(self.buffer) < count:
            if not self.fill():
                return None
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data


def read_request(conn):
    """One request as a log entry, or None when the connection ended."""
    head = conn.read_until(b"\r\n\r\n", MAX_HEAD)
    if head is None:
        return None
    lines = head[:-4].split(b"\r\n")
    parts = lines[0].decode("latin-1").split(" ")
    if len(parts) != 3:
        return None
    method, target, version = parts
    headers = []
    for line in lines[1:]:
        text = line.decode("latin-1")
        if text[:1] in (" ", "\t") and headers:
            headers[-1][1] += " " + text.strip(" \t")
            continue
        name, _, value = text.partition(":")
        # Leading white space is not part of a value; trailing bytes are kept
        # so that tests see exactly what was sent.
        headers.append([name, value.lstrip(" \t")])
    lower = {}
    for name, value in headers:
        lower.setdefault(name.lower(), value)
    body = b""
    if "chunked" in lower.get("transfer-encoding", "").lower():
        while True:
            size_line = conn.read_until(b"\r\n", MAX_HEAD)
            if size_line is None:
                return None
            size = int(size_line.split(b";")[0].strip(), 16)
            if size == 0:
                while True:
                    trailer = conn.read_until(b"\r\n", MAX_HEAD)
                    if trailer is None or trailer == b"\r\n":
                        break
                break
            chunk = conn.read_exact(size + 2)
            if chunk is None:
                return None
            body += chunk[:-2]
    elif "content-length" in lower:
        body = conn.read_exact(int(lower["content-length"]))
        if body is None:
            return None
    return {
        "method": method,
        "target": target,
        "version": version,
        "headers": headers,
        "body_hex": body.hex(),
    }


def reason_of(status):
    try:
        return HTTPStatus(status).phrase
    except ValueError:
        return "Status"


def body_of(entry):
    if "body_hex" in entry:
        return bytes.fromhex(entry["body_hex"])
    if "body_size" in entry:
        fill = entry.get("body_fill", "x").encode("utf-8")
        size = entry["body_size"]
        return (fill * (size // len(fill) + 1))[:size]
    return entry.get("body", "").encode("utf-8")


def header_pairs(entry):
    headers = entry.get("headers", [])
    if isinstance(headers, dict):
        return list(headers.items())
    return [(name, value) for name, value in headers]


def answer(conn, entry):
    """Sends one scripted answer; False when the connection must close."""
    sock = conn.sock
    if entry.get("close_without_answer"):
        return False
    if "raw" in entry or "raw_hex" in entry:
        raw = bytes.fromhex(entry["raw_hex"]) if "raw_hex" in entry else entry["raw"].encode("utf-8")
        if entry.get("delay_before_head"):
            time.sleep(entry["delay_before_head"])
        sock.sendall(raw)
        return False
    if entry.get("delay_before_head"):
        time.sleep(entry["delay_before_head"])
    for status in entry.get("interim", []):
        sock.sendall(f"HTTP/1.1 {status} {reason_of(status)}\r\n\r\n".encode("latin-1"))
    status = entry.get("status", 200)
    body = body_of(entry)
    chunked = entry.get("chunked", False)
    keep = not entry.get("close", False)
    head = [f"HTTP/1.1 {status} {entry.get('reason', reason_of(status))}"]
    for name, value in header_pairs(entry):
        head.append(f"{name}: {value}")
    if chunked:
        head.append("Transfer-Encoding: chunked")
    elif "content_length" in entry:
        if entry["content_length"] is None:
            keep = False
        else:
            head.append(f"Content-Length: {entry['content_length']}")
            if entry["content_length"] != len(body):
                keep = False
    else:
        head.append(f"Content-Length: {len(body)}")
    if not keep:
        head.append("Connection: close")
    sock.sendall(("\r\n".join(head) + "\r\n\r\n").encode("utf-8"))
    if entry.get("delay_before_body"):
        time.sleep(entry["delay_before_body"])
    if "stall_after_bytes" in entry:
        sock.sendall(body[: entry["stall_after_bytes"]])
        while sock.recv(65536):
            pass
        return False
    if chunked:
        size = entry.get("chunk_size", 65536)
        for start in range(0, len(body), size):
            piece = body[start : start + size]
            sock.sendall(f"{len(piece):x}\r\n".encode("ascii") + piece + b"\r\n")
        sock.sendall(b"0\r\n\r\n")
    else:
        sock.sendall(body)
    return keep


def serve_connection(sock, script, tls):
    try:
        if tls is not None:
            try:
                sock = tls.wrap_socket(sock, server_side=True)
            except OSError as error:  # ssl.SSLError is an OSError
                script.record({"tls_error": str(error)})
                return
        conn = Connection(sock)
        while True:
            request = read_request(conn)
            if request is None:
                return
            script.record(request)
            if not answer(conn, script.take()):
                return
    except OSError:
        pass
    finally:
        try:
            sock.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    script = Script(args.script, args.log)
    tls = None
    if args.cert:
        import ssl  # only when serving TLS: it is slow to load

        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)

    while True:
        sock, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(sock, script, tls), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
