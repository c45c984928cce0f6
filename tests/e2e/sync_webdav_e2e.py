#!/usr/bin/python3
"""Two corvanta processes syncing one collection through one file on a real
WebDAV share (lighttpd with mod_webdav, and Apache with mod_dav, each with
Basic authentication on a free loopback port), driven only through
"/api/invoke".
Usage: sync_webdav_e2e.py PATH-TO-corvanta"""

import base64
import grp
import hashlib
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import uuid

from corvanta_process import Corvanta, free_port

BINARY = None
LIGHTTPD = "/usr/sbin/lighttpd"
APACHE = "/usr/sbin/apache2"
APACHE_MODULE_DIR = "/usr/lib/apache2/modules"
APACHE_USER = "www-data"
PASSWORD = "Plenty of words make a password"
OTHER_PASSWORD = "Another vault, another long password"
NOW = "2026-03-01T08:00:00+00:00"
USER, APP_PASSWORD = "alice", "s3cret"
FILE_NAME = "corvanta.varnel-backup.json"
RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|\+00:00)$")

UNCONFIGURED = {"automatic": False, "configured": False, "conflicts": [], "kind": "webdav",
                "lastSync": None, "url": "", "username": ""}


def entity(name):
    return {"id": str(uuid.uuid4()), "name": name, "templateId": None, "category": "Email",
            "status": "ACTIVE", "privacy": "PRIVATE", "tags": [], "fields": [],
            "createdAt": NOW, "updatedAt": NOW}


class Share:
    """A WebDAV server of our own on a free loopback port, serving "/dav/" as
    a writable folder for one Basic user, started from its own configuration
    in a temporary folder and stopped by its process id."""

    NAME = ""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="corvanta-dav-")
        os.makedirs(os.path.join(self.dir, "root", "dav"))
        self._prepare()
        self.proc = None
        for _ in range(5):
            self.port = free_port()
            if self._start():
                return
        raise RuntimeError("%s did not start: %s" % (self.NAME, self._error_log()))

    def _start(self):
        conf = os.path.join(self.dir, "server.conf")
        with open(conf, "w") as f:
            f.write(self._config())
        # A session of its own: Apache ends its whole process group when it
        # stops, which must not be the test's.
        with open(os.path.join(self.dir, "start.log"), "ab") as log:
            self.proc = subprocess.Popen(self._command(conf), stdout=subprocess.DEVNULL, stderr=log,
                                         start_new_session=True)
        for _ in range(400):
            if self.proc.poll() is not None:
                return False  # it ended: most likely the port was taken
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.025)
        self.stop_server()
        return False

    def _error_log(self):
        text = ""
        for name in ("start.log", "error.log"):
            try:
                with open(os.path.join(self.dir, name)) as f:
                    text += f.read()
            except OSError:
                pass
        return text

    def folder_url(self):
        return "http://127.0.0.1:%d/dav/" % self.port

    def path(self):
        return os.path.join(self.dir, "root", "dav", FILE_NAME)

    def exists(self):
        return os.path.exists(self.path())

    def content(self):
        with open(self.path(), "rb") as f:
            return f.read()

    def version(self):
        """What tells one stored version of the file from another: its bytes,
        inode and modification time, and the ETag the share answers."""
        st = os.stat(self.path())
        return (self.content(), st.st_ino, st.st_mtime_ns, self.etag())

    def etag(self):
        """The file's strong ETag; a share that answers a weak one for a file
        it has only just written is asked again for up to 3 seconds."""
        request = urllib.request.Request(self.folder_url() + FILE_NAME)
        credentials = base64.b64encode(("%s:%s" % (USER, APP_PASSWORD)).encode()).decode()
        request.add_header("Authorization", "Basic " + credentials)
        deadline = time.monotonic() + 3
        while True:
            with urllib.request.urlopen(request, timeout=30) as reply:
                tag = reply.headers.get("ETag")
            if not (tag or "").startswith("W/") or time.monotonic() > deadline:
                return tag
            time.sleep(0.2)

    def stop_server(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()

    def stop(self):
        self.stop_server()
        shutil.rmtree(self.dir, ignore_errors=True)


class LighttpdShare(Share):
    """lighttpd with mod_webdav, with strong ETags (inode, modification time,
    size) on the JSON file."""

    NAME = "lighttpd"

    def _prepare(self):
        with open(os.path.join(self.dir, "users"), "w") as f:
            f.write("%s:%s\n" % (USER, APP_PASSWORD))

    def _command(self, conf):
        return [LIGHTTPD, "-D", "-f", conf]

    def _config(self):
        d = self.dir
        return ('server.document-root = "%s/root"\n' % d +
                'server.bind = "127.0.0.1"\n'
                'server.port = %d\n' % self.port +
                'server.errorlog = "%s/error.log"\n' % d +
                'server.modules = ("mod_auth", "mod_authn_file", "mod_webdav")\n'
                # Without a type for the file the static answer carries no ETag.
                'mimetype.assign = (".json" => "application/json")\n'
                'static-file.etags = "enable"\n'
                'etag.use-inode = "enable"\n'
                'etag.use-mtime = "enable"\n'
                'etag.use-size = "enable"\n'
                # The file is also removed behind the server's back: no stale stat.
                'server.stat-cache-engine = "disable"\n'
                'auth.backend = "plain"\n'
                'auth.backend.plain.userfile = "%s/users"\n' % d +
                'auth.require = ("/dav/" => ("method" => "basic", "realm" => "sync", "require" => "valid-user"))\n'
                '$HTTP["url"] =~ "^/dav/" {\n'
                '  webdav.activate = "enable"\n'
                '  webdav.is-readonly = "disable"\n'
                '}\n')


APACHE_MODULES = ["mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic",
                  "dav", "dav_fs"]


def apache_available():
    return os.access(APACHE, os.X_OK) and all(
        os.path.exists(os.path.join(APACHE_MODULE_DIR, "mod_%s.so" % m)) for m in APACHE_MODULES)


class ApacheShare(Share):
    """Apache with mod_dav and mod_dav_fs. For about a second after a write it
    answers only a weak ETag for the file (it cannot vouch for a strong one
    within the file's own modification second). Started as root it serves as
    an unprivileged user, which then owns the folder. Its access log records
    the method, path, status and ETag of every answer."""

    NAME = "Apache"

    def _prepare(self):
        digest = base64.b64encode(hashlib.sha1(APP_PASSWORD.encode()).digest()).decode()
        with open(os.path.join(self.dir, "users"), "w") as f:
            f.write("%s:{SHA}%s\n" % (USER, digest))
        os.makedirs(os.path.join(self.dir, "lock"))
        self.user = None
        if os.geteuid() == 0:
            self.user = pwd.getpwnam(APACHE_USER)
            for folder, dirs, files in os.walk(self.dir):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.chown(name, self.user.pw_uid, self.user.pw_gid)

    def _command(self, conf):
        return [APACHE, "-f", conf, "-D", "FOREGROUND"]

    def _config(self):
        d = self.dir
        lines = ['ServerRoot "%s"' % d,
                 "ServerName 127.0.0.1",
                 "Listen 127.0.0.1:%d" % self.port,
                 'PidFile "%s/apache.pid"' % d,
                 'ErrorLog "%s/error.log"' % d,
                 "LogLevel warn",
                 'LogFormat "%m %U %>s %{ETag}o" sync',
                 'CustomLog "%s/access.log" sync' % d]
        if self.user is not None:
            group = grp.getgrgid(self.user.pw_gid).gr_name
            lines += ["User %s" % self.user.pw_name, "Group %s" % group]
        lines += ["LoadModule %s_module %s/mod_%s.so" % (m, APACHE_MODULE_DIR, m) for m in APACHE_MODULES]
        lines += ['DocumentRoot "%s/root"' % d,
                  'DavLockDB "%s/lock/dav"' % d,
                  '<Directory "%s/root/dav">' % d,
                  "  Dav On",
                  "  AuthType Basic",
                  '  AuthName "sync"',
                  "  AuthBasicProvider file",
                  '  AuthUserFile "%s/users"' % d,
                  "  Require valid-user",
                  "</Directory>"]
        return "\n".join(lines) + "\n"

    def answers(self):
        """(method, status, ETag) of every answer to the file so far."""
        try:
            with open(os.path.join(self.dir, "access.log")) as f:
                rows = [line.split(" ", 3) for line in f.read().splitlines()]
        except OSError:
            return []
        return [(r[0], r[2], r[3].replace("\\\"", "\"")) for r in rows
                if len(r) == 4 and r[1].endswith("/" + FILE_NAME)]


def conflict_copies(app):
    folder = os.path.join(app.data_dir(), "sync-conflicts")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def revision(app):
    return app.ok("load_snapshot")["revision"]


def name_of(app, entity_id):
    for e in app.ok("load_snapshot")["entities"]:
        if e["id"] == entity_id:
            return e["name"]
    return None


def rename(app, entity_id, name):
    snapshot = app.ok("load_snapshot")
    for e in snapshot["entities"]:
        if e["id"] == entity_id:
            e["name"] = name
    app.ok("save_snapshot", {"snapshot": snapshot})


def webdav_config(url, password=APP_PASSWORD):
    return {"config": {"kind": "webdav", "url": url, "username": USER, "password": password,
                       "automatic": False}}


@unittest.skipUnless(os.access(LIGHTTPD, os.X_OK), "lighttpd is not installed")
class SyncThroughLighttpd(unittest.TestCase):
    SHARE = LighttpdShare

    def setUp(self):
        self.share = self.SHARE()
        self.addCleanup(self.share.stop)

    def start(self):
        app = Corvanta(BINARY)
        self.addCleanup(app.stop)
        return app

    def assert_synced(self, status, url):
        self.assertEqual(status["conflicts"], [])
        self.assertTrue(status["configured"])
        self.assertEqual(status["url"], url)
        self.assertRegex(status["lastSync"] or "", RFC3339_UTC)

    def test_two_devices_through_one_file(self):
        share = self.share
        file_url = share.folder_url() + FILE_NAME

        # Device A: a collection of several records, not yet syncing.
        a = self.start()
        self.assertIsNone(a.ok("initialize_vault", {"password": PASSWORD}))
        snapshot = a.ok("load_snapshot")
        records = [entity("Alpha"), entity("Bravo"), entity("Charlie")]
        snapshot["entities"] = records
        a.ok("save_snapshot", {"snapshot": snapshot})
        first, second = records[0]["id"], records[1]["id"]

        # Unconfigured: the run answers the status and touches no share.
        self.assertEqual(a.ok("sync_status"), UNCONFIGURED)
        self.assertEqual(a.ok("sync_run"), UNCONFIGURED)
        self.assertFalse(share.exists())
        for word in ("Local", "both"):
            self.assertEqual(a.fails("sync_run", {"strategy": word}), "冲突选择无效")

        # A wrong app password is the share's 401; nothing is created.
        a.ok("sync_configure", webdav_config(file_url, password="wrong"))
        self.assertEqual(a.fails("sync_run"), "WebDAV 返回 401")
        self.assertFalse(share.exists())

        # The right app password for the same target: the first upload.
        configured = a.ok("sync_configure", webdav_config(file_url))
        self.assertEqual(configured, {"automatic": False, "configured": True, "conflicts": [],
                                      "kind": "webdav", "lastSync": None, "url": file_url,
                                      "username": USER})
        a_revision = revision(a)
        self.assert_synced(a.ok("sync_run"), file_url)
        self.assertTrue(share.exists())
        self.assertEqual(revision(a), a_revision)
        created = share.version()
        self.assertRegex(created[3] or "", r'^"[^"]+"$')  # a strong ETag

        # Device B: its own vault with sync set up, then replaced by A's
        # backup; the restore leaves sync unconfigured.
        backup = a.ok("export_backup")
        b = self.start()
        self.assertIsNone(b.ok("initialize_vault", {"password": OTHER_PASSWORD}))
        b.ok("sync_configure", webdav_config(file_url))
        restored = b.ok("import_backup", {"payload": backup, "password": PASSWORD})
        self.assertEqual(sorted(e["name"] for e in restored["entities"]), ["Alpha", "Bravo", "Charlie"])
        self.assertEqual(b.ok("sync_status"), UNCONFIGURED)

        # B joins through the folder address typed with blanks: the same file.
        joined = b.ok("sync_configure", webdav_config("  " + share.folder_url() + " \t"))
        self.assertEqual(joined["url"], file_url)
        b_revision = revision(b)
        self.assert_synced(b.ok("sync_run"), file_url)
        self.assertEqual(revision(b), b_revision)
        self.assertEqual(share.version(), created)

        # The same entity renamed on both devices: A uploads first, B finds a
        # conflict and changes nothing anywhere.
        rename(a, first, "Alpha on A")
        rename(b, first, "Alpha on device B")
        self.assert_synced(a.ok("sync_run"), file_url)
        after_a = share.version()
        self.assertNotEqual(after_a[0], created[0])
        self.assertNotEqual(after_a[3], created[3])
        b_revision = revision(b)
        b_last_sync = b.ok("sync_status")["lastSync"]
        conflicted = b.ok("sync_run")
        self.assertEqual(conflicted["conflicts"], ["Alpha on device B"])
        self.assertEqual(conflicted["lastSync"], b_last_sync)
        self.assertEqual(b.ok("sync_status"), conflicted)
        self.assertEqual(share.version(), after_a)
        self.assertEqual(revision(b), b_revision)
        self.assertEqual(conflict_copies(b), [])

        # "local": the conflict copies come first (B's backup and the remote
        # text as downloaded), then B's version goes up and reaches A.
        self.assert_synced(b.ok("sync_run", {"strategy": "local"}), file_url)
        copies = conflict_copies(b)
        self.assertEqual(len(copies), 2, copies)
        self.assertTrue(copies[0].endswith("-local.json") and copies[1].endswith("-remote.json"), copies)
        with open(os.path.join(b.data_dir(), "sync-conflicts", copies[1]), "rb") as f:
            self.assertEqual(f.read(), after_a[0])
        self.assertNotEqual(share.version()[0], after_a[0])
        self.assertEqual(name_of(b, first), "Alpha on device B")
        self.assertEqual(b.ok("sync_status")["conflicts"], [])
        self.assert_synced(a.ok("sync_run"), file_url)
        self.assertEqual(name_of(a, first), "Alpha on device B")

        # Repeat runs with nothing changed: no upload, no local store.
        settled = share.version()
        a_revision, b_revision = revision(a), revision(b)
        for app in (a, b, a):
            self.assert_synced(app.ok("sync_run"), file_url)
        self.assertEqual(share.version(), settled)
        self.assertEqual((revision(a), revision(b)), (a_revision, b_revision))

        # "remote" on a second conflict: A's version wins on B, and since the
        # result is the remote file, nothing goes up.
        rename(a, second, "Bravo on A")
        rename(b, second, "Bravo on device B")
        self.assert_synced(a.ok("sync_run"), file_url)
        self.assertEqual(b.ok("sync_run")["conflicts"], ["Bravo on device B"])
        before_remote = share.version()
        self.assert_synced(b.ok("sync_run", {"strategy": "remote"}), file_url)
        self.assertEqual(len(conflict_copies(b)), 4)
        self.assertEqual(name_of(b, second), "Bravo on A")
        self.assertEqual(name_of(b, first), "Alpha on device B")
        self.assertEqual(share.version(), before_remote)
        a_revision = revision(a)
        self.assert_synced(a.ok("sync_run"), file_url)
        self.assertEqual(revision(a), a_revision)
        self.assertEqual(share.version(), before_remote)
        a_entities = sorted(a.ok("load_snapshot")["entities"], key=lambda e: e["id"])
        b_entities = sorted(b.ok("load_snapshot")["entities"], key=lambda e: e["id"])
        self.assertEqual(a_entities, b_entities)

        # Disconnecting B: unconfigured again, and its runs leave the share alone.
        self.assertIsNone(b.ok("sync_disconnect"))
        self.assertEqual(b.ok("sync_status"), UNCONFIGURED)
        rename(b, first, "Alpha offline")
        self.assertEqual(b.ok("sync_run"), UNCONFIGURED)
        self.assertEqual(share.version(), before_remote)

        # No automatic run was involved, and none failed on its own.
        for app in (a, b):
            self.assertFalse([line for line in app.err_lines if line.startswith("Sync: ")], app.err_lines)

    def test_remote_file_deleted_after_a_sync(self):
        share = self.share
        app = self.start()
        app.ok("initialize_vault", {"password": PASSWORD})
        app.ok("sync_configure", webdav_config(share.folder_url()))
        app.ok("sync_run")
        os.remove(share.path())
        for _ in range(2):
            self.assertEqual(app.fails("sync_run"), "远端文件被删除，已暂停上传；重新连接后可创建新副本")
        self.assertFalse(share.exists())
        # Connecting again drops the baseline, so the next run creates the file.
        app.ok("sync_disconnect")
        app.ok("sync_configure", webdav_config(share.folder_url()))
        self.assert_synced(app.ok("sync_run"), share.folder_url() + FILE_NAME)
        self.assertTrue(share.exists())



@unittest.skipUnless(apache_available(), "Apache with mod_dav is not installed")
class SyncThroughApache(SyncThroughLighttpd):
    """The same runs against Apache, and a sync and an adoption in the second
    after an upload, while Apache answers only a weak ETag for the file."""

    SHARE = ApacheShare

    def gets_since(self, count, want=2):
        # Apache writes an access-log line after it has sent the answer, so
        # the line of the last GET may land a moment after the client has
        # its reply: wait briefly for the lines the test expects.
        deadline = time.monotonic() + 5
        while True:
            gets = [a for a in self.share.answers()[count:] if a[0] == "GET"]
            if len(gets) >= want or time.monotonic() > deadline:
                return gets
            time.sleep(0.05)

    def assert_asked_again(self, gets):
        # The file was fresh: a weak tag first, then the same GET once more,
        # answered with the strong form of the same tag.
        self.assertEqual(len(gets), 2, gets)
        self.assertEqual(gets[0][1], "200")
        self.assertTrue(gets[0][2].startswith('W/"'), gets)
        self.assertEqual(gets[1][2], gets[0][2][2:])

    def test_sync_and_adoption_right_after_an_upload(self):
        share = self.share
        file_url = share.folder_url() + FILE_NAME
        a = self.start()
        a.ok("initialize_vault", {"password": PASSWORD})
        snapshot = a.ok("load_snapshot")
        snapshot["entities"] = [entity("Alpha"), entity("Bravo")]
        a.ok("save_snapshot", {"snapshot": snapshot})
        first = snapshot["entities"][0]["id"]
        a.ok("sync_configure", webdav_config(file_url))
        b = self.start()
        b.ok("initialize_vault", {"password": OTHER_PASSWORD})
        b.ok("sync_configure", webdav_config(file_url))

        # A creates the file; B's run right after it finds another vault.
        self.assert_synced(a.ok("sync_run"), file_url)
        seen = len(share.answers())
        self.assertEqual(b.fails("sync_run"), "REMOTE_VAULT_DIFFERENT")
        self.assert_asked_again(self.gets_since(seen))

        # A changes a record and uploads it; B adopts A's vault right after.
        rename(a, first, "Alpha changed")
        self.assert_synced(a.ok("sync_run"), file_url)
        seen = len(share.answers())
        adopted = b.ok("sync_adopt", {"password": PASSWORD})
        self.assert_asked_again(self.gets_since(seen))
        self.assert_synced(adopted, file_url)
        self.assertEqual(name_of(b, first), "Alpha changed")

        # B changes a record and syncs; A's run right after takes the change.
        rename(b, first, "Alpha from B")
        self.assert_synced(b.ok("sync_run"), file_url)
        seen = len(share.answers())
        self.assert_synced(a.ok("sync_run"), file_url)
        self.assert_asked_again(self.gets_since(seen))
        self.assertEqual(name_of(a, first), "Alpha from B")
        for app in (a, b):
            self.assertFalse([line for line in app.err_lines if line.startswith("Sync: ")], app.err_lines)

if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
