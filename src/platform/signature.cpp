/*
 * Computes a file's SHA-256 digest as lower-case hex, reading it in 64 KiB chunks, and checks
 * Ed25519 signatures against a base64 public key. The key may be 32 raw bytes or a DER
 * SubjectPublicKeyInfo. Both functions hand their OpenSSL objects to unique_ptr with the shared
 * CtxFree deleter, so every early return frees them.
 */
#include "platform/signature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace platform {

namespace {

// One deleter type with an overload per OpenSSL type, so that unique_ptr can use it for both the
// digest context and the key.
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// Bytes at or below 0x20 (spaces, tabs, line breaks) are dropped first, so a key wrapped over
// several lines still decodes.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x20) clean += c;
  // EVP_DecodeBlock takes only whole 4-character groups, so any other length is rejected here.
  if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(clean.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t size = static_cast<std::size_t>(n);
  // The padding is taken off here. A raw 32-byte key is 44 characters ending in one '='. It
  // decodes to n = 33, and 33 - 1 gives 32.
  if (clean.ends_with("=="))
    size -= 2;
  else if (clean.ends_with("="))
    size -= 1;
  out.resize(size);
  return out;
}

}  // namespace

std::optional<std::string> Sha256FileHex(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  unsigned char buf[65536];
  while (ok) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n > 0) ok = EVP_DigestUpdate(ctx.get(), buf, n) == 1;
    // A short read means end of file or an error, and ferror tells them apart. A file of exactly
    // 65536 bytes takes a second read of 0 bytes and stops there.
    if (n < sizeof buf) {
      ok = ok && !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The digest is only finished when every update succeeded. SHA-256 gives len = 32, so the result
  // is 64 hex characters.
  if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return std::nullopt;
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

bool VerifyEd25519(std::string_view publicKeyBase64, std::string_view message,
                   std::string_view signature) {
  const auto key = DecodeBase64(publicKeyBase64);
  if (!key) return false;
  std::unique_ptr<EVP_PKEY, CtxFree> pkey;
  // Exactly 32 decoded bytes are taken as a raw key. Any other length is parsed as DER, and a DER
  // key of another algorithm is dropped by the id check.
  if (key->size() == 32) {
    pkey.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
  } else {
    const unsigned char* p = key->data();
    pkey.reset(d2i_PUBKEY(nullptr, &p, static_cast<long>(key->size())));
    if (pkey && EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) pkey.reset();
  }
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 is used one-shot, with no separate digest, so the init takes nullptr for it. The
  // message and signature then go in a single EVP_DigestVerify call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace platform
