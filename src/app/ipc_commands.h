// The command routines behind the words of the IPC server and of the library's API: each runs
// one command against the main window's configuration and run and returns its result
// (ipc::kDone, ipc::kFailed). Both command tables call these; GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct IpcBlock;
class TfrmMain;
namespace model {
enum class RunConfLFMode : int;
}

namespace ipc {

// A run that is active, starting or stopping uses the configuration: nothing may change it.
bool RunBusy(TfrmMain& main);

// LOAD: StringIn1 is the path of the configuration file.
int Load(TfrmMain& main, IpcBlock& b);
// RUN and its mode words: sets the LF mode first unless none is given (the mode the
// configuration has).
int Run(TfrmMain& main, std::optional<model::RunConfLFMode> mode);
int IdFilter(TfrmMain& main, IpcBlock& b);
int Stop(TfrmMain& main);
int LfPower(TfrmMain& main, IpcBlock& b);
int StopFrame(TfrmMain& main);

// What SENDF and FEXISTS take from the block: the server takes the duration and the three
// parameter values too; the library only the name, the frame count and the interframe.
enum class FrameInputs { All, NameCountInterframe };
int SendFrame(TfrmMain& main, IpcBlock& b, FrameInputs inputs);
int FrameExists(TfrmMain& main, IpcBlock& b, FrameInputs inputs);
// FSENT's answer: the last manual sending has ended.
bool FrameSent(TfrmMain& main);

std::vector<std::string>& ReadList1(TfrmMain& main);
std::vector<std::string>& ReadList2(TfrmMain& main);
// Removes the first n entries of both read lists together.
void DropEntries(TfrmMain& main, std::size_t n);
// The entries waiting in read list 1, at most 255 (what one FREAD answers in ByteOut1).
std::uint8_t WaitingEntries(TfrmMain& main);
// FREAD's first entry: StringOut1 and StringOut2 := entry 0 of each list (StringOut1 := ""
// when there is none). Removes nothing.
void WriteFirstEntry(TfrmMain& main, IpcBlock& b);
int ClearBuffers(TfrmMain& main);
int IdRead(TfrmMain& main, IpcBlock& b);

}  // namespace ipc
