// A tiny HTTP/1.0 server on 127.0.0.1 for the update tests: serves GET requests from an
// in-memory table of paths, answers 404 for the rest and records every request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Serve(const std::string& path, std::string body);
  void Remove(const std::string& path);
  // Answers path with a redirect to location (a path on this server).
  void Redirect(const std::string& path, const std::string& location);
  // Answers path only once Release is called (or after holdLimit, as a server that hangs
  // would time out), then as Serve would.
  void Hold(const std::string& path, std::chrono::milliseconds holdLimit);
  void Release();
  // True when the held answer went out because of Release.
  bool Released() const;
  // Answers path with body, one byte every perByte after the headers: a server that trickles.
  void Trickle(const std::string& path, std::string body, std::chrono::milliseconds perByte);
  // The request lines and headers received so far, one entry per request.
  std::vector<std::string> Requests() const;
  // The paths requested so far.
  std::vector<std::string> Paths() const;

 private:
  void Loop();
  void Answer(int client);

  int listen_ = -1;
  int port_ = 0;
  bool stop_ = false;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> redirects_;
  std::vector<std::string> requests_;
  std::map<std::string, std::chrono::milliseconds> held_;
  bool released_ = false;
  std::condition_variable release_;
  std::map<std::string, std::chrono::milliseconds> trickled_;
  std::thread thread_;
};
