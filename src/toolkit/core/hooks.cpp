#include "toolkit/core/hooks.h"

#include <atomic>
#include <iostream>
#include <utility>

namespace toolkit {
namespace {
LogSink* logSink = nullptr;
std::atomic<MessageLoop*> messageLoop{nullptr};
std::function<void()>& ModifiedHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetLogSink(LogSink* sink) {
  logSink = sink;
}

LogSink* InstalledLogSink() {
  return logSink;
}

void SetModifiedHook(std::function<void()> hook) {
  ModifiedHook() = std::move(hook);
}

void SetModified() {
  if (ModifiedHook()) ModifiedHook()();
}

void SetMessageLoop(MessageLoop* loop) {
  messageLoop.store(loop);
}

void LetMessagesRun() {
  if (MessageLoop* loop = messageLoop.load()) loop->ProcessMessages();
}

bool PostToMessageLoop(std::function<void()> call) {
  MessageLoop* loop = messageLoop.load();
  if (!loop) return false;
  loop->Post(std::move(call));
  return true;
}

}  // namespace toolkit

void LogAdd(std::string_view text) {
  if (toolkit::LogSink* sink = toolkit::InstalledLogSink())
    sink->Add(text);
  else
    std::cerr << text << '\n';
}

void LogClear() {
  if (toolkit::LogSink* sink = toolkit::InstalledLogSink()) sink->Clear();
}

int LogShow() {
  toolkit::LogSink* sink = toolkit::InstalledLogSink();
  return sink ? sink->Show() : 0;
}
