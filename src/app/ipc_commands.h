// The command routines behind the words of the IPC server and of the library's API: each runs
// one command against the windows and returns its result (ipc::kDone, ipc::kFailed). Both
// command tables call these; GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct IpcBlock;
namespace model {
enum class RunConfLFMode : int;
}

namespace ipc {

// A run that is active, starting or stopping uses the configuration: nothing may change it.
bool RunBusy();

// LOAD: StringIn1 is the path of the configuration file.
int Load(IpcBlock& b);
// RUN and its mode words: sets the LF mode first unless none is given (the mode the
// configuration has).
int Run(std::optional<model::RunConfLFMode> mode);
int IdFilter(IpcBlock& b);
int Stop();
int LfPower(IpcBlock& b);
int StopFrame();

// What SENDF and FEXISTS take from the block: the server takes the duration and the three
// parameter values too; the library only the name, the frame count and the interframe.
enum class FrameInputs { All, NameCountInterframe };
int SendFrame(IpcBlock& b, FrameInputs inputs);
int FrameExists(IpcBlock& b, FrameInputs inputs);
// FSENT's answer: the last manual sending has ended.
bool FrameSent();

std::vector<std::string>& ReadList1();
std::vector<std::string>& ReadList2();
// Removes the first n entries of both read lists together.
void DropEntries(std::size_t n);
// The entries waiting in read list 1, at most 255 (what one FREAD answers in ByteOut1).
std::uint8_t WaitingEntries();
// FREAD's first entry: StringOut1 and StringOut2 := entry 0 of each list (StringOut1 := ""
// when there is none). Removes nothing.
void WriteFirstEntry(IpcBlock& b);
int ClearBuffers();
int IdRead(IpcBlock& b);

}  // namespace ipc
