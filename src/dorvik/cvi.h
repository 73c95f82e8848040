// Our stand-ins for the two CVI run-time calls the library uses.
#pragma once

namespace dorvik {

// "title: message" on standard error; never waits for anyone, so a test program without a
// console or a user keeps running.
void MessagePopup(const char* title, const char* message);

// Upper-cases ASCII letters in place; other bytes (Windows-1252 letters too) stay as they are.
void StringUpperCase(char* text);

}  // namespace dorvik
