#!/usr/bin/python3
"""Reads and writes Corvanta vault data without Corvanta's own code.

An independent reader and writer of the sealed formats, built only on
argon2-cffi, PyNaCl and the standard library, for tests that check what a
round trip through one implementation cannot: the wrap associated data, the
record associated data, the manifest's hash input and the Argon2 lanes.

  vault_fixture.py inspect DATABASE PASSWORD
      Derives the key-encryption key, opens the wrapped data key, the
      manifest and every record, checks the manifest against the records and
      prints one JSON object: vaultId, revision, recordHashes and the
      plaintexts of the records in row order.

  vault_fixture.py make-backup OUT PASSWORD
      Writes a backup file of a new vault of its own (lowest Argon2 costs)
      holding two entities, a relation and an event, revision 7.
"""

import hashlib
import json
import os
import sqlite3
import sys
import uuid

from argon2.low_level import Type, hash_secret_raw
from nacl.bindings import (
    crypto_aead_xchacha20poly1305_ietf_decrypt as aead_open,
    crypto_aead_xchacha20poly1305_ietf_encrypt as aead_seal,
)

RECORD_PREFIX = "tovik-varnel:record:v1:"


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def wrap_aad(vault_id, format_version, kdf_name, kdf, salt, cipher_suite):
    return compact([
        "tovik-varnel:wrap:v1", vault_id, format_version, kdf_name,
        {"memoryKib": kdf["memoryKib"], "iterations": kdf["iterations"], "lanes": kdf["lanes"]},
        list(salt), cipher_suite,
    ]).encode("utf-8")


def derive(password, salt, kdf):
    return hash_secret_raw(
        secret=password.encode("utf-8"), salt=bytes(salt), time_cost=kdf["iterations"],
        memory_cost=kdf["memoryKib"], parallelism=kdf["lanes"], hash_len=32, type=Type.ID, version=19)


def record_aad(vault_id, record_id):
    return (RECORD_PREFIX + vault_id + ":" + record_id).encode("utf-8")


def record_hash(nonce, ciphertext):
    return hashlib.sha256(bytes(nonce) + bytes(ciphertext)).hexdigest()


def inspect(database, password):
    db = sqlite3.connect(database)
    rows = db.execute("SELECT * FROM vault_meta").fetchall()
    if len(rows) != 1:
        raise SystemExit("expected one header row")
    vault_id, fmt, kdf_name, kdf_json, salt, suite, wrap_nonce, wrapped = rows[0]
    kdf = json.loads(kdf_json)
    kek = derive(password, salt, kdf)
    data_key = aead_open(bytes(wrapped), wrap_aad(vault_id, fmt, kdf_name, kdf, salt, suite), bytes(wrap_nonce), kek)
    if len(data_key) != 32:
        raise SystemExit("data key is not 32 bytes")

    records = db.execute("SELECT id, nonce, ciphertext FROM encrypted_records ORDER BY id").fetchall()
    by_id = {r[0]: r for r in records}
    manifest_row = by_id["manifest"]
    manifest = json.loads(aead_open(bytes(manifest_row[2]), record_aad(vault_id, "manifest"),
                                    bytes(manifest_row[1]), data_key))
    pairs = sorted([r[0], record_hash(r[1], r[2])] for r in records if r[0] != "manifest")
    if manifest["recordHashes"] != pairs:
        raise SystemExit("manifest does not match the records")

    plaintexts = []
    for record_id, nonce, ciphertext in records:
        if record_id == "manifest":
            continue
        text = aead_open(bytes(ciphertext), record_aad(vault_id, record_id), bytes(nonce), data_key)
        plaintexts.append(json.loads(text.decode("utf-8")))
    print(compact({"vaultId": vault_id, "revision": manifest["revision"],
                   "recordHashes": manifest["recordHashes"], "records": plaintexts}))


def seal(key, record_id, plaintext, aad):
    nonce = os.urandom(24)
    return {"id": record_id, "nonce": list(nonce), "ciphertext": list(aead_seal(plaintext, aad, nonce, key))}


def make_backup(out, password):
    vault_id = str(uuid.uuid4())
    kdf = {"memoryKib": 8192, "iterations": 1, "lanes": 2}
    salt = os.urandom(16)
    data_key = os.urandom(32)
    kek = derive(password, salt, kdf)
    aad = wrap_aad(vault_id, 1, "Argon2id", kdf, salt, "XChaCha20-Poly1305")
    wrapped = seal(kek, "key", data_key, aad)

    time = "2026-02-03T04:05:06+00:00"
    entity = {"id": "e-py-1", "name": "邮箱 Python", "templateId": None, "category": "Email", "status": "ACTIVE",
              "privacy": "PRIVATE", "tags": ["fixture"], "fields": [], "createdAt": time, "updatedAt": time}
    account = dict(entity, id="e-py-2", name="Account", category="Account", tags=[])
    relation = {"id": "r-py-1", "sourceId": "e-py-2", "type": "REGISTERED_WITH", "targetId": "e-py-1",
                "note": "由脚本写入", "privacy": "PRIVATE", "createdAt": time}
    event = {"id": "v-py-1", "entityId": "e-py-2", "type": "RENEWAL", "dueAt": "2027-01-01", "recurrence": None,
             "policy": None, "status": "UPCOMING", "note": None}
    # Envelopes in several accepted shapes: "data" first, an extra key, the
    # array form.
    plaintexts = [
        compact({"kind": "Entity", "data": entity}),
        compact({"data": account, "note": [1, 2], "kind": "Entity"}),
        compact(["Relation", relation]),
        compact({"kind": "Event", "data": event}),
    ]
    records = []
    for text in plaintexts:
        record_id = str(uuid.uuid4())
        records.append(seal(data_key, record_id, text.encode("utf-8"), record_aad(vault_id, record_id)))
    pairs = sorted([r["id"], record_hash(r["nonce"], r["ciphertext"])] for r in records)
    manifest = compact({"revision": 7, "recordHashes": pairs}).encode("utf-8")
    records.append(seal(data_key, "manifest", manifest, record_aad(vault_id, "manifest")))
    records.sort(key=lambda r: r["id"].encode("utf-8"))

    meta = {"vaultId": vault_id, "formatVersion": 1, "kdfName": "Argon2id", "kdfParams": kdf, "salt": list(salt),
            "cipherSuite": "XChaCha20-Poly1305", "wrappedKey": wrapped}
    with open(out, "w", encoding="utf-8") as f:
        f.write(compact({"format": "tovik-varnel-backup", "version": 1, "meta": meta, "records": records}))


def main(argv):
    if len(argv) == 4 and argv[1] == "inspect":
        inspect(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "make-backup":
        make_backup(argv[2], argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
