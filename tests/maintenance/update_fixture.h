// Fixture of the update tests: a program folder with an "old" program, a local HTTP server, an
// Ed25519 key pair made here, and a release (version file, program, digest, signature) on it.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/hang_limit.h"
#include "local_http_server.h"
#include "maintenance/tfrm_auto_update.h"
#include "platform/signature.h"
#include "toolkit/core/ini_file.h"

namespace update_test {

namespace fs = std::filesystem;

// The whole file is read as bytes. A file that cannot be opened yields an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of the statement, and write errors are
  // not reported.
  std::ofstream(path, std::ios::binary) << bytes;
}

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

inline Key NewKey() {
  return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
}

inline std::string Base64(const unsigned char* data, int size) {
  // The buffer holds 4 characters per 3 input bytes, rounded up, plus the NUL that EVP_EncodeBlock
  // writes. For 32 bytes that is 45, and the resize keeps n, here 44.
  std::string out(static_cast<std::size_t>(4 * ((size + 2) / 3)) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, size);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The public key as "openssl pkey -pubout -outform DER | base64" gives it.
inline std::string PublicKeyDer(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the DER encoding itself and returns its length, and the
  // buffer is freed once encoded.
  const int n = i2d_PUBKEY(key, &der);
  std::string b64 = Base64(der, n);
  OPENSSL_free(der);
  return b64;
}

inline std::string PublicKeyRaw(EVP_PKEY* key) {
  unsigned char raw[32];
  std::size_t len = sizeof raw;
  // This is the bare 32-byte Ed25519 public key, without the DER wrapper, so the result is 44
  // Base64 characters.
  EVP_PKEY_get_raw_public_key(key, raw, &len);
  return Base64(raw, static_cast<int>(len));
}

// Ed25519 signs the message in one call, with no separate digest, so the digest argument is null
// and the signature is 64 bytes.
inline std::string Sign(EVP_PKEY* key, const std::string& message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
  std::size_t len = 64;
  std::string sig(len, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(message.data()), message.size());
  EVP_MD_CTX_free(ctx);
  sig.resize(len);
  return sig;
}

inline std::string Sha256Hex(const std::string& bytes, const std::string& scratch) {
  // The digest is computed by way of a file, because platform::Sha256FileHex reads from a path. A
  // failure gives an empty string.
  WriteFile(scratch, bytes);
  const auto hex = platform::Sha256FileHex(scratch);
  fs::remove(scratch);
  return hex.value_or("");
}

class UpdateFixture {
 public:
  UpdateFixture() {
    char tmpl[] = "/tmp/tellavix-update-XXXXXX";
    // mkdtemp replaces the X's in place, so each fixture gets its own new folder, removed whole by
    // the destructor.
    dir = mkdtemp(tmpl);
    program = dir + "/tellavix";
    WriteFile(program, "old build");
    fs::permissions(program, fs::perms::owner_all);
    key = NewKey();
    otherKey = NewKey();
    // The release's program is the built fake_new_copy binary, so starting it leaves ran.txt in
    // dir.
    newBuild = ReadFile(FAKE_NEW_COPY);
    // Date and version "?" with mode "1" make a check due at once, as the tests' own comments call
    // it: daily, never checked.
    WriteSettings("?", "1", "?");
    // The version file has CRLF lines: program name, version, byte size of the new build, then the
    // notes shown for it.
    Publish("tellavix\r\nv1605.02\r\n" + std::to_string(newBuild.size()) +
            "\r\n\xA4New in v1605.02\r\n - faster\r\n");
  }
  ~UpdateFixture() { fs::remove_all(dir); }

  void WriteSettings(const std::string& dateVerif, const std::string& mode,
                     const std::string& version, bool withKey = true) {
    toolkit::IniFile ini;
    // Release files sit under Path plus the program name, for example BaseUrl() +
    // "/tellavix/tellavix.txt".
    ini.WriteString("PARAMETERS", "Path", server.BaseUrl() + "/");
    ini.WriteString("PARAMETERS", "Mode", mode);
    ini.WriteString("PARAMETERS", "DateVerif", dateVerif);
    ini.WriteString("PARAMETERS", "Version", version);
    // With withKey false, no PublicKey entry is written at all.
    if (withKey) ini.WriteString("PARAMETERS", "PublicKey", PublicKeyDer(key.get()));
    ini.SaveToFile(dir + "/tellavix.upd");
  }
  std::string Setting(const std::string& key) const {
    toolkit::IniFile ini;
    ini.LoadFromFile(dir + "/tellavix.upd");
    return ini.ReadString("PARAMETERS", key, "<none>");
  }

  // Puts a release on the server: the version file, the program, its digest and signature.
  void Publish(const std::string& versionFile) {
    server.Serve("/tellavix/tellavix.txt", versionFile);
    server.Serve("/tellavix/tellavix", newBuild);
    // The digest file has the sha256sum layout, hex, two spaces and the name. The signature covers
    // this text, not the program itself.
    digestFile = Sha256Hex(newBuild, dir + "/scratch") + "  tellavix\n";
    server.Serve("/tellavix/tellavix.sha256", digestFile);
    server.Serve("/tellavix/tellavix.sha256.sig", Sign(key.get(), digestFile));
  }

  // The files of the folder, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Waits for the new copy's report of its arguments, up to the hang limit.
  std::string WaitForRun() const {
    const std::string ran = dir + "/ran.txt";
    // This polls every 50 ms up to the hang limit. fake_new_copy renames ran.txt into place whole,
    // so once it exists its content is complete.
    testwait::Eventually([&] { return fs::exists(ran); },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    return ReadFile(ran);
  }

  static std::tm Date(int y, int m, int d, int h, int min) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0. All fields not set here stay zero.
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = min;
    return t;
  }

  // The server is declared first, so it is built before dir and the other members and destroyed
  // after the destructor body removes dir.
  LocalHttpServer server;
  std::string dir;
  std::string program;
  std::string newBuild;
  std::string digestFile;
  Key key;
  Key otherKey;
  // A fixed time that the tests give to the updater as its clock.
  std::tm now = Date(2026, 3, 2, 9, 30);
};

}  // namespace update_test
