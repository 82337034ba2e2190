"""kyber_alg.sm2 against the worked examples of GB/T 32918 (signature, encryption, key exchange) and
OpenSSL's SM2 test file; the key exchange through the independent model of sm2_reference.py, which is
first checked against the standard's example on the standard's own curve."""

from __future__ import annotations

import json
import secrets
from pathlib import Path

import pytest
import sm2_reference as ref

from kyber_alg import _testing, sm2
from kyber_alg.exceptions import InvalidSignature

VECTORS = Path(__file__).resolve().parents[1] / "vectors" / "sm"

EXAMPLES = json.loads((VECTORS / "sm2_examples.json").read_text())
KEX = json.loads((VECTORS / "sm2_key_exchange_example.json").read_text())
SIGNATURE = next(e for e in EXAMPLES["signature"] if e["id"] == "recommended-curve-signature")
ENCRYPTION = next(e for e in EXAMPLES["encryption"] if e["id"] == "recommended-curve-encryption")


def _int(record: dict, key: str) -> int:
    return int(record[key], 16)


def _example_curve(record: dict) -> ref.Curve:
    c = record["curve"]
    return ref.Curve(*(int(c[k], 16) for k in ("p", "a", "b", "Gx", "Gy", "n")))


def test_signature_worked_example(sm2api_path):
    key = sm2.SM2PrivateKey.from_private_bytes(bytes.fromhex(SIGNATURE["dA"]))
    pub = key.public_key()
    message = SIGNATURE["message_ascii"].encode()
    uid = SIGNATURE["user_id_ascii"].encode()
    assert uid == sm2.DEFAULT_UID
    e = ref.sm3(pub.z(uid) + message)
    raw = _testing.sm2_sign_digest_with_nonce(key, e, bytes.fromhex(SIGNATURE["k"]))
    assert raw.hex().upper() == SIGNATURE["r"] + SIGNATURE["s"]
    pub.verify(raw, message, encoding="raw")
    pub.verify_digest(raw, e, encoding="raw")
    with pytest.raises(InvalidSignature):
        pub.verify(raw, message + b"!", encoding="raw")


def test_model_signs_the_example_curve_example():
    # The model's Z, signing and verification on the standard's own curve, checked by the example there.
    e = next(e for e in EXAMPLES["signature"] if e["id"] == "example-curve-signature")
    curve = _example_curve(next(x for x in EXAMPLES["encryption"] if x["id"] == "example-curve-encryption"))
    pub = curve.mul(_int(e, "dA"), curve.g)
    assert pub == (_int(e, "derived_PA_x"), _int(e, "derived_PA_y"))
    z = curve.z(e["user_id_ascii"].encode(), pub)
    assert z.hex().upper() == e["derived_ZA"]
    digest = ref.sm3(z + e["message_ascii"].encode())
    assert curve.sign(_int(e, "dA"), digest, _int(e, "k")) == (_int(e, "r"), _int(e, "s"))
    assert curve.verify(pub, digest, _int(e, "r"), _int(e, "s"))


@pytest.mark.parametrize("fmt", ["c1c3c2", "c1c2c3", "der"])
def test_encryption_worked_example(sm2api_path, fmt):
    key = sm2.SM2PrivateKey.from_private_bytes(bytes.fromhex(ENCRYPTION["dB"]))
    message = ENCRYPTION["message_ascii"].encode()
    c1c3c2 = _testing.sm2_encrypt_with_nonce(key.public_key(), message, bytes.fromhex(ENCRYPTION["k"]))
    assert c1c3c2.hex().upper() == ENCRYPTION["derived_C1C3C2"].upper()
    converted = sm2.convert_ciphertext(c1c3c2, "c1c3c2", fmt)
    if fmt == "der":  # OpenSSL's DER: y has its top bit set, so its INTEGER takes a 00 byte
        assert converted.hex().upper() == ENCRYPTION["openssl_der_GMT0009"]
    assert key.decrypt(converted, fmt) == message
    assert sm2.convert_ciphertext(converted, fmt, "c1c3c2") == c1c3c2


def _evp_records() -> tuple[str, list[dict[str, str]]]:
    text = (VECTORS / "openssl_evppkey_sm2.txt").read_text()
    pem = text[text.index("-----BEGIN PRIVATE KEY-----") : text.index("-----END PRIVATE KEY-----") + 25]
    records, current = [], {}
    for line in text.splitlines() + [""]:
        if not line.strip():
            if current:
                records.append(current)
            current = {}
        elif not line.startswith("#") and " = " in line:
            name, _, value = line.partition(" = ")
            current.setdefault(name, value) if name != "Ctrl" else current.update(Ctrl=value)
    return pem, records


def test_openssl_evp_file():
    pem, records = _evp_records()
    key = sm2.load_pem_private_key(pem.encode())
    assert key.private_bytes() == pem.encode() + b"\n"  # the file's key, re-encoded byte for byte
    pub = key.public_key()
    verifies = [r for r in records if "Verify" in r and r["Ctrl"] == "digest:SM3"]
    decrypts = [r for r in records if "Decrypt" in r]
    mismatch = next(r for r in records if r.get("Result") == "KEYOP_MISMATCH")
    assert len(verifies) == 2 and len(decrypts) == 2
    for r in verifies:
        pub.verify_digest(bytes.fromhex(r["Output"]), bytes.fromhex(r["Input"]))
        with pytest.raises(InvalidSignature):
            pub.verify_digest(bytes.fromhex(r["Output"]), bytes.fromhex(r["Input"])[::-1])
    for r in decrypts:
        assert key.decrypt(bytes.fromhex(r["Input"]), "der") == r["Output"].strip('"').encode()
    # Its Sign entry is a random signature of another run: it must not verify.
    with pytest.raises(InvalidSignature):
        pub.verify_digest(bytes.fromhex(mismatch["Output"]), bytes.fromhex(mismatch["Input"]))


# ---------------------------------------------------------------- key exchange


def test_model_reproduces_the_key_exchange_example():
    curve = _example_curve(KEX)
    pa, pb = curve.mul(_int(KEX, "dA"), curve.g), curve.mul(_int(KEX, "dB"), curve.g)
    ra, rb = curve.mul(_int(KEX, "rA"), curve.g), curve.mul(_int(KEX, "rB"), curve.g)
    assert (pa, pb) == ((_int(KEX, "PA_x"), _int(KEX, "PA_y")), (_int(KEX, "PB_x"), _int(KEX, "PB_y")))
    assert (ra, rb) == ((_int(KEX, "RA_x"), _int(KEX, "RA_y")), (_int(KEX, "RB_x"), _int(KEX, "RB_y")))
    za, zb = curve.z(KEX["ID_A_ascii"].encode(), pa), curve.z(KEX["ID_B_ascii"].encode(), pb)
    assert (za.hex().upper(), zb.hex().upper()) == (KEX["ZA"], KEX["ZB"])
    assert (_int(KEX, "dA") + curve.x_bar(ra) * _int(KEX, "rA")) % curve.n == _int(KEX, "tA")
    assert (_int(KEX, "dB") + curve.x_bar(rb) * _int(KEX, "rB")) % curve.n == _int(KEX, "tB")
    klen = KEX["klen_bits"] // 8
    key_a, s_a, expect_b = curve.key_exchange(_int(KEX, "dA"), _int(KEX, "rA"), pb, rb, za, zb, klen, True)
    key_b, s_b, expect_a = curve.key_exchange(_int(KEX, "dB"), _int(KEX, "rB"), pa, ra, za, zb, klen, False)
    assert key_a.hex().upper() == key_b.hex().upper() == KEX["K"]
    assert s_a.hex().upper() == expect_a.hex().upper() == KEX["SA_S2"]
    assert s_b.hex().upper() == expect_b.hex().upper() == KEX["SB_S1"]


def _pub_pair(key: sm2.SM2PublicKey) -> tuple[int, int]:
    return key.x, key.y


@pytest.mark.parametrize("length", [1, 16, 32, 33, 100])
def test_native_key_exchange_matches_the_model(sm2api_path, length):
    a, b = sm2.SM2PrivateKey.generate(), sm2.SM2PrivateKey.generate()
    ra, rb = sm2.SM2PrivateKey.generate(), sm2.SM2PrivateKey.generate()
    uid_a, uid_b = b"alice@example", secrets.token_bytes(secrets.randbelow(40))
    got_a = sm2.key_exchange(a, ra, b.public_key(), rb.public_key(), length, initiator=True, uid=uid_a, peer_uid=uid_b)
    got_b = sm2.key_exchange(b, rb, a.public_key(), ra.public_key(), length, initiator=False, uid=uid_b, peer_uid=uid_a)
    curve, d = ref.SM2P256V1, lambda k: int.from_bytes(k.private_bytes_raw(), "big")
    za, zb = curve.z(uid_a, _pub_pair(a.public_key())), curve.z(uid_b, _pub_pair(b.public_key()))
    model_a = curve.key_exchange(
        d(a), d(ra), _pub_pair(b.public_key()), _pub_pair(rb.public_key()), za, zb, length, True
    )
    model_b = curve.key_exchange(
        d(b), d(rb), _pub_pair(a.public_key()), _pub_pair(ra.public_key()), za, zb, length, False
    )
    assert got_a == model_a and got_b == model_b
    assert got_a[0] == got_b[0] and got_a[1] == got_b[2] and got_a[2] == got_b[1]


def test_native_ecdh_matches_the_model(sm2api_path):
    a, b = sm2.SM2PrivateKey.generate(), sm2.SM2PrivateKey.generate()
    shared = ref.mul(int.from_bytes(a.private_bytes_raw(), "big"), _pub_pair(b.public_key()))
    assert a.exchange(b.public_key()) == b.exchange(a.public_key()) == shared[0].to_bytes(32, "big")


@pytest.mark.parametrize("k", [1, 2, 31, 2**255, ref.N - 6, ref.N - 2, ref.N - 1])
def test_signing_at_edge_nonces_matches_the_model(sm2api_path, k):
    key = sm2.SM2PrivateKey.generate()
    d = int.from_bytes(key.private_bytes_raw(), "big")
    digest = secrets.token_bytes(32)
    r, s = ref.SM2P256V1.sign(d, digest, k)
    raw = _testing.sm2_sign_digest_with_nonce(key, digest, k.to_bytes(32, "big"))
    assert raw == r.to_bytes(32, "big") + s.to_bytes(32, "big")
    assert ref.SM2P256V1.verify(_pub_pair(key.public_key()), digest, r, s)
    key.public_key().verify_digest(raw, digest, encoding="raw")


def test_verification_where_the_two_products_meet_or_cancel(sm2api_path):
    # With P = 2G, s = 10 and r = -5 mod n, t = r + s = 5 and s*G = t*P: the sum is a doubling. The digest
    # is chosen so that the signature is valid, which only a correct doubling branch confirms.
    s, r = 10, ref.N - 5
    x1 = ref.mul(20, ref.G)[0]
    digest = ((r - x1) % ref.N).to_bytes(32, "big")
    raw = r.to_bytes(32, "big") + s.to_bytes(32, "big")
    pub = sm2.SM2PrivateKey.from_private_bytes((2).to_bytes(32, "big")).public_key()
    assert ref.SM2P256V1.verify(ref.mul(2, ref.G), digest, r, s)
    pub.verify_digest(raw, digest, encoding="raw")
    with pytest.raises(InvalidSignature):
        pub.verify_digest(raw, bytes(32), encoding="raw")
    # With P = G and r = n - 2s, s*G + t*G is the point at infinity: refused.
    g = sm2.SM2PrivateKey.from_private_bytes((1).to_bytes(32, "big")).public_key()
    r = ref.N - 2 * s
    with pytest.raises(InvalidSignature):
        g.verify_digest(r.to_bytes(32, "big") + s.to_bytes(32, "big"), digest, encoding="raw")
