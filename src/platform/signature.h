// SHA-256 digests and Ed25519 signatures, through OpenSSL libcrypto.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The SHA-256 digest of a file's bytes, 64 lower-case hexadecimal characters; nullopt when the
// file cannot be read.
std::optional<std::string> Sha256FileHex(const std::string& path);

// True when signature is a valid Ed25519 signature of message under the public key given in
// base64, either as the 32 raw key bytes or as a DER SubjectPublicKeyInfo (what
// "openssl pkey -pubout -outform DER" writes). A key that does not decode gives false.
bool VerifyEd25519(std::string_view publicKeyBase64, std::string_view message,
                   std::string_view signature);

}  // namespace platform
