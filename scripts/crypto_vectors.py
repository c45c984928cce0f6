#!/usr/bin/python3
# Prints reference values for the crypto tests, computed by python3-argon2
# and python3-nacl independently of our code:
#   Argon2id (version 0x13, 32-byte output) keys, and one XChaCha20-Poly1305
#   IETF sealing with a fixed key and nonce.
# Run: /usr/bin/python3 scripts/crypto_vectors.py
from argon2.low_level import Type, hash_secret_raw
from nacl.bindings import crypto_aead_xchacha20poly1305_ietf_encrypt

cases = [
    # password, salt, memoryKib, iterations, lanes
    (b"correct horse battery staple", bytes(range(16)), 8192, 2, 4),
    ("主密码测试用例".encode("utf-8"), b"saltsaltsaltsalt", 8192, 1, 1),
    (b"", b"\xff" * 16, 16384, 3, 8),
    (b"correct horse battery staple", bytes(range(16)), 65536, 3, 4),
]
for password, salt, memory, iterations, lanes in cases:
    key = hash_secret_raw(password, salt, time_cost=iterations, memory_cost=memory,
                          parallelism=lanes, hash_len=32, type=Type.ID, version=19)
    print("argon2id", memory, iterations, lanes, key.hex())

key = bytes(range(32))
nonce = bytes(range(100, 124))
aad = b"tovik-varnel:record:v1:0f8fad5b-d9cb-469f-a165-70867728950e:manifest"
plaintext = b'{"revision":7,"recordHashes":[]}'
sealed = crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, aad, nonce, key)
print("xchacha20poly1305", sealed.hex())
print("xchacha20poly1305-json", '{"id":"manifest","nonce":[%s],"ciphertext":[%s]}' % (
    ",".join(str(b) for b in nonce), ",".join(str(b) for b in sealed)))
