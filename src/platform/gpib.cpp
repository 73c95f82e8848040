// The GPIB binding: dlopen of the bus library and lookup by name of its five calls and its
// status variables.
#include "platform/gpib.h"

#include <dlfcn.h>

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

template <class T>
bool Bind(T& out, const char* name) {
  out = reinterpret_cast<T>(dlsym(g.handle, name));
  return out != nullptr;
}

}  // namespace

std::string GpibLibraryName() {
  const char* env = std::getenv("TELLAVIX_GPIB_LIBRARY");
  return env && *env ? env : "libgpib.so.0";
}

int GpibLoad() {
  if (g.handle) GpibUnload();
  g.handle = dlopen(GpibLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g.handle) return 1;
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
