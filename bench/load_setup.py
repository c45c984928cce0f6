#!/usr/bin/python3
"""Prepares a running corvanta for the load bench: creates the vault, saves
ENTITIES entities, and turns automatic sync on towards a loopback WebDAV
address where nothing listens, so every maintenance turn runs a sync that
fails at once and prints one "Sync: " line on standard error.

Usage: load_setup.py ORIGIN TOKEN ENTITIES DEAD_PORT"""

import json
import sys
import urllib.request
import uuid

origin, token, count, dead_port = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
NOW = "2026-03-01T08:00:00+00:00"


def invoke(command, args=None):
    body = json.dumps({"command": command, "args": args}).encode()
    request = urllib.request.Request(origin + "/api/invoke", data=body, method="POST")
    request.add_header("Authorization", "Bearer " + token)
    request.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(request, timeout=300) as reply:
        answer = json.loads(reply.read())
    if not answer["ok"]:
        raise SystemExit("%s: %s" % (command, answer["error"]))
    return answer["data"]


invoke("initialize_vault", {"password": "load bench master password"})
snapshot = invoke("load_snapshot")
snapshot["entities"] = [
    {"id": str(uuid.uuid4()), "name": "Account %05d" % i, "templateId": None, "category": "Email",
     "status": "ACTIVE", "privacy": "PRIVATE", "tags": ["bench"], "fields": [],
     "createdAt": NOW, "updatedAt": NOW}
    for i in range(count)]
invoke("save_snapshot", {"snapshot": snapshot})
invoke("sync_configure", {"config": {"kind": "webdav", "url": "http://127.0.0.1:%d/vault.json" % dead_port,
                                     "username": "bench", "password": "bench", "automatic": True}})
status = invoke("vault_status")
print("vault ready: %d entities, unlocked %s" % (status["entityCount"], status["unlocked"]))
