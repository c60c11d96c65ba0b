#pragma once

#include <cstdint>

namespace perfora {

// The codes of the operator's boxes. The engines ask their questions
// through their hosts with these codes and compare the answers against them; every front end
// draws its boxes from them.

// Answer codes of a message box; callers compare against them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Kinds of message box: the icon and the buttons offered.
inline constexpr int kBoxWarningOk = 0;         // warning; OK
inline constexpr int kBoxYesNo = 1;             // confirmation; Yes, No
inline constexpr int kBoxYesNoCancel = 2;       // confirmation; Yes, No, Cancel
inline constexpr int kBoxErrorYesNoCancel = 3;  // error; Yes, No, Cancel
inline constexpr int kBoxErrorYesNoCancel2 = 4;
inline constexpr int kBoxConfirmYesNoCancel = 5;
// A question whose Yes can destroy something or move the machine where the operator may not
// mean it to (overwrite, delete, send from the middle): Yes, No, with No the default, so that
// a tap on Enter or a second tap where Yes was never does it.
inline constexpr int kBoxYesNoSafe = 6;

}  // namespace perfora
