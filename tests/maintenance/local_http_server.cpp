/*
 * Runs a loopback HTTP server on a background thread for tests. The constructor binds a free port
 * and starts Loop, which accepts one client at a time and passes it to Answer. Answer reads the
 * request head, records it, and then picks a reply from the shared maps: a redirect first, then a
 * file, and otherwise 404. Serve, Redirect, Hold and Trickle change those maps from the test
 * thread under mutex_, so each change applies from the next request on. Hold and Release
 * coordinate through released_ and release_, and the destructor uses the same pair to wake a held
 * answer before joining.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

LocalHttpServer::LocalHttpServer() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port stays 0, so the kernel chooses a free port, and getsockname reads it back into addr.
  // A failure at any step throws.
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_, 16) != 0 ||
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("no local HTTP server");
  port_ = ntohs(addr.sin_port);
  // The thread starts last, once listen_ and port_ are set, because Loop reads listen_ straight
  // away.
  thread_ = std::thread([this] { Loop(); });
}

LocalHttpServer::~LocalHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // This wakes an Answer that is waiting on a held path, so join does not have to wait out its
  // holdLimit. Loop notices stop_ within one 50 ms poll.
  release_.notify_all();
  thread_.join();
  ::close(listen_);
}

void LocalHttpServer::Serve(const std::string& path, std::string body) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Serve and Redirect each erase the path from the other map, so a path has only one kind of
  // answer.
  redirects_.erase(path);
  files_[path] = std::move(body);
}

void LocalHttpServer::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(path);
  redirects_.erase(path);
}

void LocalHttpServer::Redirect(const std::string& path, const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(path);
  redirects_[path] = location;
}

void LocalHttpServer::Hold(const std::string& path, std::chrono::milliseconds holdLimit) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries in held_ are never erased. Once Release has set released_, later requests to a held
  // path go out at once until Hold is called again.
  held_[path] = holdLimit;
  released_ = false;
}

void LocalHttpServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  release_.notify_all();
}

bool LocalHttpServer::Released() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return released_;
}

void LocalHttpServer::Trickle(const std::string& path, std::string body,
                              std::chrono::milliseconds perByte) {
  Serve(path, std::move(body));
  // The lock is taken only after Serve returns, because Serve locks the same non-recursive mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  trickled_[path] = perByte;
}

std::vector<std::string> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> LocalHttpServer::Paths() const {
  std::vector<std::string> paths;
  for (const std::string& r : Requests()) {
    const auto a = r.find(' ');
    const auto b = r.find(' ', a + 1);
    // The path lies between the first two spaces of the request line. For "GET /a/b HTTP/1.1", a
    // is 3, b is 8, and the path is "/a/b".
    paths.push_back(r.substr(a + 1, b - a - 1));
  }
  return paths;
}

void LocalHttpServer::Loop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    pollfd p{listen_, POLLIN, 0};
    // A poll timeout or error goes back to the stop check, so stop_ is seen within 50 ms.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Clients are served one after another, so a held or trickled answer delays every request
    // queued behind it.
    Answer(client);
    ::close(client);
  }
}

void LocalHttpServer::Answer(int client) {
  std::string request;
  char buf[4096];
  // The loop reads only the request head, up to 64 KiB. A client silent for 2 s, or one that
  // closes, is dropped unrecorded.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = ::read(client, buf, sizeof buf);
    if (n <= 0) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  std::string response;
  std::chrono::milliseconds perByte{0};
  std::size_t body = 0;  // where the body begins in response
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The request is recorded before any hold, so a test can see it while its answer is still
    // held.
    requests_.push_back(request);
    const auto a = request.find(' ');
    const auto b = request.find(' ', a + 1);
    const std::string path = request.substr(a + 1, b - a - 1);
    if (const auto h = held_.find(path); h != held_.end())
      release_.wait_for(lock, h->second, [this] { return released_ || stop_; });
    if (const auto t = trickled_.find(path); t != trickled_.end()) perByte = t->second;
    const auto it = files_.find(path);
    if (const auto r = redirects_.find(path); r != redirects_.end()) {
      response = "HTTP/1.0 302 Found\r\nLocation: " + r->second +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (it == files_.end()) {
      response =
          "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
    } else {
      response = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                 "\r\nConnection: close\r\n\r\n";
      // Only a 200 answer sets body, so 302 and 404 replies are never trickled.
      body = response.size();
      response += it->second;
    }
  }
  for (std::size_t done = 0; done < response.size();) {
    // A trickled body goes one byte at a time, until the client gives up or the server stops.
    const bool trickle = perByte.count() > 0 && body > 0 && done >= body;
    if (trickle) {
      std::this_thread::sleep_for(perByte);
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    const std::size_t n =
        trickle ? 1 : (body > 0 && perByte.count() > 0 ? body : response.size()) - done;
    const ssize_t w = ::send(client, response.data() + done, n, MSG_NOSIGNAL);
    // A closed client ends the answer, and MSG_NOSIGNAL keeps that from raising SIGPIPE.
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}
