// Wave files played in the background, as the alert window sounds its warning and its alert:
// one sound at a time, a new one stops the one before, and a machine without a player stays
// silent without a word.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Starts playing the file and returns at once. A sound still playing is stopped first; a file
// that does not exist plays nothing.
void PlaySoundFile(const std::string& path);
// Stops the sound that is playing, if any.
void StopSound();

// The player the next sound would use (paplay while a PulseAudio server is reachable, pw-play
// while a PipeWire one is, aplay otherwise, each found in PATH), or "" when there is none.
std::string SoundPlayer();

// For tests: while a recorder is set, the requests go to it and nothing is played.
struct SoundRequest {
  bool play = false;  // false: a stop
  std::string path;   // the file of a play
};
using SoundRecorder = std::function<void(const SoundRequest&)>;
// An empty recorder plays again.
void SetSoundRecorder(SoundRecorder recorder);

}  // namespace platform
