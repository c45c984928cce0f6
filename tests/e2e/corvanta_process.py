"""Starts the corvanta executable on a free loopback port with a fresh data
directory and sends commands to it through "/api/invoke"."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import urllib.request

TOKEN = "e2e-token-" + "7" * 54  # 64 bytes


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Corvanta:
    def __init__(self, binary, extra_env=None):
        self.dir = tempfile.mkdtemp(prefix="corvanta-e2e-")
        self.port = free_port()
        self.origin = "http://127.0.0.1:%d" % self.port
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "CORVANTA_DATA_DIR": os.path.join(self.dir, "data"),
            "CORVANTA_BIND": "127.0.0.1:%d" % self.port,
            "CORVANTA_ORIGIN": self.origin,
            "CORVANTA_ACCESS_TOKEN": TOKEN,
        }
        # Sanitizer settings of the test run, when any.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra_env or {})
        self.proc = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.start_line = self.proc.stdout.readline().decode()
        if not self.start_line:
            raise RuntimeError("corvanta did not start: " + self.proc.stderr.read().decode())
        self.err_lines = []
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read_err(self):
        for line in self.proc.stderr:
            self.err_lines.append(line.decode())

    def data_dir(self):
        return os.path.join(self.dir, "data")

    def post(self, path, body, token=TOKEN):
        request = urllib.request.Request(self.origin + path, data=body, method="POST")
        request.add_header("Content-Type", "application/json")
        if token is not None:
            request.add_header("Authorization", "Bearer " + token)
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def invoke(self, command, args=None):
        """The reply envelope of one command as a dict."""
        body = {"command": command}
        if args is not None:
            body["args"] = args
        status, text = self.post("/api/invoke", json.dumps(body).encode())
        assert status == 200, (status, text)
        return json.loads(text)

    def ok(self, command, args=None):
        reply = self.invoke(command, args)
        assert reply.get("ok") is True, (command, reply)
        return reply["data"]

    def fails(self, command, args=None):
        reply = self.invoke(command, args)
        assert reply.get("ok") is False, (command, reply)
        return reply["error"]

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
