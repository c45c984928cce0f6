#!/usr/bin/python3
"""The vault and file commands end to end through "/api/invoke" on the real
executable. Usage: vault_commands_e2e.py PATH-TO-corvanta"""

import json
import os
import sys
import unittest
import uuid

from corvanta_process import Corvanta

BINARY = None
PASSWORD = "Plenty of words make a password"
NOW = "2026-03-01T08:00:00+00:00"


def entity(name, category="Email"):
    return {"id": str(uuid.uuid4()), "name": name, "templateId": None, "category": category,
            "status": "ACTIVE", "privacy": "PRIVATE", "tags": [], "fields": [],
            "createdAt": NOW, "updatedAt": NOW}


class VaultCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = Corvanta(BINARY)

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def status(self):
        return self.app.ok("vault_status")

    def test_vault_lifecycle(self):
        app = self.app
        self.assertEqual(self.status(), {"deviceUnlockEnabled": False, "entityCount": 0, "exists": False,
                                         "idleMinutes": 0, "unlocked": False})
        self.assertIsNone(app.ok("initialize_vault", {"password": PASSWORD}))
        self.assertEqual(self.status()["unlocked"], True)
        self.assertEqual(self.status()["exists"], True)

        # Save: the revision must be the stored one and is raised by one.
        loaded = app.ok("load_snapshot")
        gmail = entity("me@gmail.example")
        loaded["entities"] = [gmail]
        saved = app.ok("save_snapshot", {"snapshot": loaded})
        self.assertEqual(saved["revision"], loaded["revision"] + 1)
        self.assertEqual([e["name"] for e in saved["entities"]], ["me@gmail.example"])
        stale = dict(loaded)
        stale["entities"] = []
        self.assertEqual(app.fails("save_snapshot", {"snapshot": stale}), "数据已在插件或其他入口更新；请刷新后重试")
        self.assertEqual(app.ok("load_snapshot"), saved)
        self.assertEqual(self.status()["entityCount"], 1)

        # A website account linked to that identity.
        captured = app.ok("capture_website_account", {"request": {
            "title": "Example Shop", "url": "https://shop.example/login", "identityId": gmail["id"]}})
        self.assertEqual(len(captured["entities"]), 2)
        self.assertEqual(len(captured["relations"]), 1)
        # Removing the identity with its relation needs its id among the unlink ids.
        current = app.ok("load_snapshot")
        current["entities"] = [e for e in current["entities"] if e["id"] != gmail["id"]]
        current["relations"] = []
        self.assertEqual(app.fails("save_snapshot", {"snapshot": current, "unlinkIds": gmail["id"]}),
                         "实体仍有关系；需要明确确认解除关系后删除")
        unlinked = app.ok("save_snapshot", {"snapshot": current, "unlinkIds": [1, gmail["id"]]})
        self.assertEqual(len(unlinked["entities"]), 1)

        # Idle limit: only the allowed minutes; reported while locked too.
        self.assertEqual(app.fails("set_idle_minutes", {"minutes": "15"}), "参数 minutes 无效")
        self.assertIsNotNone(app.fails("set_idle_minutes", {"minutes": 7}))
        self.assertIsNone(app.ok("set_idle_minutes", {"minutes": 15}))

        # Backup while unlocked, then lock and unlock.
        backup = app.ok("export_backup")
        self.assertIsInstance(backup, str)
        self.assertIsNone(app.ok("lock_vault", [1]))
        self.assertEqual(self.status(), {"deviceUnlockEnabled": False, "entityCount": 0, "exists": True,
                                         "idleMinutes": 15, "unlocked": False})
        self.assertEqual(app.fails("load_snapshot"), "Vault 已锁定")
        self.assertEqual(app.fails("unlock_vault", {"password": "not it"}), "认证失败：密码错误或数据被篡改")
        self.assertIsNone(app.ok("unlock_vault", {"password": PASSWORD}))
        self.assertEqual(self.status()["entityCount"], 1)

        # Restore the backup: the collection as it was when backed up.
        changed = app.ok("load_snapshot")
        changed["entities"] = []
        changed = app.ok("save_snapshot", {"snapshot": changed})
        self.assertEqual(app.fails("import_backup", {"payload": backup, "password": "not it"}),
                         "认证失败：密码错误或数据被篡改")
        restored = app.ok("import_backup", {"payload": backup, "password": PASSWORD})
        self.assertEqual(len(restored["entities"]), 1)
        self.assertEqual(app.ok("load_snapshot")["entities"], restored["entities"])

        # Export file, preview and import.
        self.assertEqual(app.fails("export_redacted", {}), "参数 maskPrivate 无效")
        exported = app.ok("export_redacted", {"maskPrivate": False})
        self.assertTrue(exported.startswith('{\n  "format": "tovik-varnel",\n  "version": 1,'), exported[:80])
        file = json.loads(exported)
        self.assertEqual(len(file["snapshot"]["entities"]), 1)

        mine = app.ok("load_snapshot")
        incoming = {"format": "tovik-varnel", "version": 1, "snapshot": {
            "revision": 0, "entities": [mine["entities"][0], entity("second@mail.example")],
            "relations": [], "events": []}}
        preview = app.ok("preview_varnel_json", {"text": json.dumps(incoming)})
        self.assertEqual(preview, {"duplicateEntityCount": 1, "duplicateEventCount": 0,
                                   "duplicateRelationCount": 0, "entityCount": 2, "eventCount": 0,
                                   "relationCount": 0})
        self.assertEqual(app.ok("load_snapshot"), mine)  # a preview saves nothing
        merged = app.ok("import_varnel_json", {"text": json.dumps(incoming)})
        self.assertEqual(sorted(e["name"] for e in merged["entities"]),
                         ["Example Shop", "second@mail.example"])
        self.assertIsInstance(app.fails("import_varnel_json", {"text": "{"}), str)

    def test_transport_checks(self):
        status, _ = self.app.post("/api/invoke", b'{"command":"vault_status"}', token="wrong")
        self.assertEqual(status, 401)
        status, text = self.app.post("/api/invoke", b'{"command":"cloud_status"}')
        self.assertEqual((status, json.loads(text)), (200, {"error": "当前入口不支持此操作", "ok": False}))


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
