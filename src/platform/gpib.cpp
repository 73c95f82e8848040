// The GPIB binding: dlopen of the bus library and lookup by name of its five calls and its
// status variables.
#include "platform/gpib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

using IbDev = int (*)(int, int, int, int, int, int);
using IbOne = int (*)(int);
using IbOnl = int (*)(int, int);
using IbRd = int (*)(int, void*, long);
using IbWrt = int (*)(int, const void*, long);

struct Binding {
  void* handle = nullptr;
  volatile int* sta = nullptr;
  volatile int* err = nullptr;
  volatile int* cnt = nullptr;
  IbOne clr = nullptr;
  IbDev dev = nullptr;
  IbOnl onl = nullptr;
  IbRd rd = nullptr;
  IbWrt wrt = nullptr;
};

Binding g;
GpibLoadFault g_fault;

std::string LoaderError() {
  const char* e = dlerror();
  return e ? e : "";
}

template <class T>
bool Bind(T& out, const char* name) {
  dlerror();
  out = reinterpret_cast<T>(dlsym(g.handle, name));
  if (out) return true;
  g_fault.missingName = name;
  g_fault.detail = LoaderError();
  return false;
}

}  // namespace

std::string GpibLibraryName() {
  const char* env = std::getenv("TELLAVIX_GPIB_LIBRARY");
  return env && *env ? env : "libgpib.so.0";
}

int GpibLoad() {
  if (g.handle) GpibUnload();
  g_fault = {};
  const std::string name = GpibLibraryName();
  g.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g.handle) {
    g_fault.detail = LoaderError();
    // A path is looked at as it stands; a bare name through the loader's search, whose words
    // are the only sign that no file was found.
    struct stat st {};
    g_fault.fileMissing = name.find('/') != std::string::npos
                              ? ::stat(name.c_str(), &st) != 0
                              : g_fault.detail.find("No such file") != std::string::npos;
    return 1;
  }
  // The library's names for the status word, error code and byte count of the last call.
  const bool bound = Bind(g.sta, "ibsta") && Bind(g.err, "iberr") && Bind(g.cnt, "ibcnt") &&
                     Bind(g.clr, "ibclr") && Bind(g.dev, "ibdev") && Bind(g.onl, "ibonl") &&
                     Bind(g.rd, "ibrd") && Bind(g.wrt, "ibwrt");
  if (!bound) {
    GpibUnload();
    return 2;
  }
  return 0;
}

void GpibUnload() {
  if (g.handle) dlclose(g.handle);
  g = Binding{};
}

const GpibLoadFault& LastGpibLoadFault() {
  return g_fault;
}

bool GpibLoaded() {
  return g.handle != nullptr;
}

int GpibStatus() {
  return g.sta ? *g.sta : kGpibError;
}

int ibdev(int board, int primary, int secondary, int timeout, int eoi, int eos) {
  if (!g.dev) return -1;
  return g.dev(board, primary, secondary, timeout, eoi, eos);
}

int ibclr(int device) {
  if (!g.clr) return kGpibError;
  g.clr(device);
  return GpibStatus();
}

int ibonl(int device, int online) {
  if (!g.onl) return kGpibError;
  g.onl(device, online);
  return GpibStatus();
}

int ibwrt(int device, const std::string& text) {
  if (!g.wrt) return kGpibError;
  g.wrt(device, text.data(), static_cast<long>(text.size()));
  return GpibStatus();
}

int ibrd(int device, std::string& reply) {
  reply.clear();
  if (!g.rd) return kGpibError;
  char buffer[kGpibReplyMax + 1] = {};
  g.rd(device, buffer, kGpibReplyMax);
  const int status = GpibStatus();
  // Only what arrived: never the rest of an earlier, longer reply.
  int count = *g.cnt;
  if (count < 0) count = 0;
  if (count > kGpibReplyMax) count = kGpibReplyMax;
  reply.assign(buffer, static_cast<std::size_t>(count));
  return status;
}

}  // namespace platform
