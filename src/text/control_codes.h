#pragma once

namespace perfora {

// The ASCII control characters the line protocols act on.
inline constexpr char kNul = 0;
inline constexpr char kStx = 2;
inline constexpr char kEtx = 3;
inline constexpr char kEot = 4;
inline constexpr char kLf = 10;
inline constexpr char kCr = 13;
inline constexpr char kDc1 = 17;  // XON; the control's "send me the program"
inline constexpr char kDc2 = 18;  // tape punch on
inline constexpr char kDc3 = 19;  // XOFF
inline constexpr char kDc4 = 20;  // tape punch off
inline constexpr char kEsc = 27;

}  // namespace perfora
